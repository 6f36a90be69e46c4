#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// Decoded audio at the source's own rate and channel count, before it is made CD audio.
class TAudioSampleSource {
 public:
  virtual ~TAudioSampleSource() = default;
  virtual std::int32_t Channels() const = 0;
  virtual std::int32_t SampleRate() const = 0;
  // Length in frames; the source delivers exactly this many or fails.
  virtual std::int64_t Frames() const = 0;
  // Positions at a frame, sample-exactly: what follows reads as it would after reading up to it.
  virtual bool Seek(std::int64_t frame) = 0;
  // Interleaved samples; exact for integer sources of at most 16 bits. Both return the frames
  // read, fewer than asked only at the end, or -1 on an error (ErrorText says why).
  virtual std::int64_t ReadInt16(std::int16_t* samples, std::int64_t frames) = 0;
  // Interleaved samples, a 16-bit sample s reading as s / 32768.
  virtual std::int64_t ReadFloat(float* samples, std::int64_t frames) = 0;
  virtual std::string ErrorText() const = 0;
};

}  // namespace corvane
