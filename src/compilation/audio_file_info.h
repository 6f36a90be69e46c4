#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// What a probe found out about an audio file, and what its CD-audio stream will be.
struct TAudioFileInfo {
  std::string FormatName;  // "FLAC", "WAV", "AIFF", "OGG VORBIS", "OPUS", "MP3", "CAF", ...
  std::int32_t Channels = 0;
  std::int32_t SampleRate = 0;
  std::int32_t BitsPerSample = 0;  // 0 when the format has none (lossy)
  bool FloatingPoint = false;
  std::int64_t SourceFrames = 0;  // at the source's own rate
  std::int64_t Frames = 0;        // CD frames the stream will deliver
  // Empty for audio that is used as it stands (44.1 kHz, 16-bit integer, stereo); otherwise what
  // is done to it, upper case, e.g. "RESAMPLED FROM 48000 HZ, MONO TO STEREO, 24 TO 16 BITS WITH DITHER".
  std::string Conversion;
  std::string Title;  // from the file's tags (UTF-8), empty when none
  std::string Performer;
  // A WAVE file of 44.1 kHz 16-bit stereo integer PCM: its bytes are CD audio as they stand
  // (then DataOffset/DataBytes locate them and the caller may read them raw).
  bool IsPlainCdWave = false;
  std::int64_t DataOffset = 0;
  std::int64_t DataBytes = 0;
};

}  // namespace corvane
