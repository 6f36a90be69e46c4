#pragma once

#include <soxr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace corvane {

// libsoxr at high quality, linear phase, on interleaved float frames. Its output frame 0 lines up
// with input frame 0 (the library drops its filter's delay itself).
class TSoxrResampler {
 public:
  // Null with `reason` when the library refuses the rates.
  static std::unique_ptr<TSoxrResampler> Create(std::int32_t inputRate, std::int32_t outputRate,
                                                std::int32_t channels, std::string& reason);
  struct TSoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
  };
  using TSoxrPtr = std::unique_ptr<std::remove_pointer_t<soxr_t>, TSoxrDeleter>;
  explicit TSoxrResampler(TSoxrPtr resampler, std::int32_t channels)
      : resampler_(std::move(resampler)), channels_(channels) {}

  // Takes up to inputFrames (none once the input has ended: then the filter's tail comes out)
  // and gives up to outputFrames. False with ErrorText on a failure of the library.
  bool Process(const float* input, std::size_t inputFrames, std::size_t& inputUsed, float* output,
               std::size_t outputFrames, std::size_t& outputMade);
  bool Drain(float* output, std::size_t outputFrames, std::size_t& outputMade);
  std::int32_t Channels() const { return channels_; }
  const std::string& ErrorText() const { return error_; }

 private:
  TSoxrPtr resampler_;
  std::int32_t channels_;
  std::string error_;
};

}  // namespace corvane
