/*
 * Wraps one libsoxr stream that converts float audio from one sample rate to another. Create sets
 * it up, Process is called as long as there is input, and Drain then collects what the filter
 * still holds. Both report progress through their count arguments and leave the text of a failure
 * in error_.
 */
#include "compilation/soxr_resampler.h"

#include <cctype>

namespace corvane {
namespace {

// Needs a non-null error, as the loop reads it at once. The cast to unsigned char keeps toupper
// defined for bytes above 127.
std::string SoxrText(soxr_error_t error) {
  std::string text = "RESAMPLER ERROR: ";
  for (const char* c = error; *c != '\0'; ++c)
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  return text;
}

}  // namespace

std::unique_ptr<TSoxrResampler> TSoxrResampler::Create(std::int32_t inputRate, std::int32_t outputRate,
                                                       std::int32_t channels, std::string& reason) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ | SOXR_LINEAR_PHASE, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // the cache's thread is ours alone
  soxr_error_t error = nullptr;
  TSoxrPtr resampler(
      soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &error, &io, &quality, &runtime));
  if (!resampler || error != nullptr) {
    reason = SoxrText(error != nullptr ? error : "CANNOT CREATE");
    return nullptr;
  }
  return std::make_unique<TSoxrResampler>(std::move(resampler), channels);
}

// A call may take fewer frames than it was offered, so the caller goes on from inputUsed. Counts
// are in frames: a stereo frame is two floats.
bool TSoxrResampler::Process(const float* input, std::size_t inputFrames, std::size_t& inputUsed,
                             float* output, std::size_t outputFrames, std::size_t& outputMade) {
  inputUsed = 0;
  outputMade = 0;
  const soxr_error_t error =
      soxr_process(resampler_.get(), input, inputFrames, &inputUsed, output, outputFrames, &outputMade);
  if (error != nullptr) {
    error_ = SoxrText(error);
    return false;
  }
  return true;
}

// The null input tells libsoxr that the stream has ended. Repeat while the output comes back full,
// as more of the tail may be waiting.
bool TSoxrResampler::Drain(float* output, std::size_t outputFrames, std::size_t& outputMade) {
  outputMade = 0;
  const soxr_error_t error =
      soxr_process(resampler_.get(), nullptr, 0, nullptr, output, outputFrames, &outputMade);
  if (error != nullptr) {
    error_ = SoxrText(error);
    return false;
  }
  return true;
}

}  // namespace corvane
