#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// A source of CD audio: interleaved stereo frames of two 16-bit little-endian samples (left,
// right) at 44100 Hz, 4 bytes a frame, whatever the file holds.
class TAudioStream {
 public:
  virtual ~TAudioStream() = default;
  // Length in CD frames; the stream delivers exactly this many.
  virtual std::int64_t Frames() const = 0;
  // Positions at a CD frame, sample-exactly. False (ErrorText says why) when it cannot.
  virtual bool Seek(std::int64_t frame) = 0;
  // Reads up to `frames` frames into buffer (frames * 4 bytes). Returns the frames read: fewer
  // than asked only at the end of the stream; -1 on a decoding or read error (ErrorText says
  // why, upper case English like every text of the program, e.g. "FLAC DECODING ERROR: ...").
  virtual std::int64_t Read(std::uint8_t* buffer, std::int64_t frames) = 0;
  virtual std::string ErrorText() const = 0;
};

// Bytes of one CD frame: two 16-bit samples.
inline constexpr std::int64_t kCdFrameBytes = 4;
inline constexpr std::int32_t kCdSampleRate = 44100;

}  // namespace corvane
