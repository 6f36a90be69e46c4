#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compilation/audio_sample_source.h"
#include "compilation/audio_stream.h"
#include "compilation/soxr_resampler.h"

namespace corvane {

// CD audio from any mono or stereo source: resampled to 44.1 kHz when it has another rate, mono
// doubled, and quantised to 16 bits with TPDF dither. Exactly OutputFrames(...) frames come out
// (the resampler's tail cut or padded with silence).
class TConvertedAudioStream final : public TAudioStream {
 public:
  // Null with reason when the resampler cannot be made.
  static std::unique_ptr<TConvertedAudioStream> Create(std::unique_ptr<TAudioSampleSource> source,
                                                       std::string& reason);
  // round(sourceFrames * 44100 / sourceRate); sourceFrames * 88200 must fit 63 bits.
  static std::int64_t OutputFrames(std::int64_t sourceFrames, std::int32_t sourceRate);

  // Reached through Create; resampler is null for a source at 44100 Hz.
  TConvertedAudioStream(std::unique_ptr<TAudioSampleSource> source,
                        std::unique_ptr<TSoxrResampler> resampler);

  std::int64_t Frames() const override { return frames_; }
  // A resampled stream cannot jump: it goes on to a later frame by converting and dropping what
  // lies before it, and to an earlier one by starting again from the beginning.
  bool Seek(std::int64_t frame) override;
  std::int64_t Read(std::uint8_t* buffer, std::int64_t frames) override;
  std::string ErrorText() const override { return error_; }

 private:
  // Fills `stereo` with the next `frames` frames (interleaved left, right); false on an error.
  bool Produce(float* stereo, std::int64_t frames);
  bool Resample(float* samples, std::int64_t frames);
  bool Restart();
  bool Fail(const std::string& what);

  std::unique_ptr<TAudioSampleSource> source_;
  std::unique_ptr<TSoxrResampler> resampler_;
  const std::int32_t channels_;
  const std::int64_t frames_;
  std::int64_t position_ = 0;
  // Decoded input not yet taken by the resampler.
  std::vector<float> input_;
  std::int64_t inputOffset_ = 0;
  std::int64_t inputAvailable_ = 0;
  bool inputEnded_ = false;
  bool drained_ = false;
  std::vector<float> converted_;  // source channels, 44.1 kHz
  std::vector<float> stereo_;
  std::string error_;
};

}  // namespace corvane
