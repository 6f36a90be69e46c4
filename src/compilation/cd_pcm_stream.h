#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compilation/audio_sample_source.h"
#include "compilation/audio_stream.h"

namespace corvane {

// CD audio from a 44.1 kHz source whose samples are exact as 16-bit integers: taken as they
// are (no float round trip, no dither), mono doubled to both channels.
class TCdPcmStream final : public TAudioStream {
 public:
  // The source is mono or stereo at 44100 Hz.
  explicit TCdPcmStream(std::unique_ptr<TAudioSampleSource> source);

  std::int64_t Frames() const override { return source_->Frames(); }
  bool Seek(std::int64_t frame) override { return source_->Seek(frame); }
  std::int64_t Read(std::uint8_t* buffer, std::int64_t frames) override;
  std::string ErrorText() const override { return source_->ErrorText(); }

 private:
  std::unique_ptr<TAudioSampleSource> source_;
  std::vector<std::int16_t> samples_;
};

}  // namespace corvane
