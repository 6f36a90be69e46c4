/*
 * Opens streams, drains them and measures the resulting bytes, all on the layout of 16-bit
 * little-endian stereo, where a frame is four bytes with channel 0 first.
 */
#pragma once

// Reading CD audio streams in the audio file tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compilation/audio_file_probe.h"
#include "support/audio_file_writer.h"

namespace corvane {

// Reads the stream to its end in pieces of an awkward size, as the cache's jobs do.
inline std::vector<std::uint8_t> ReadAll(TAudioStream& stream, std::int64_t piece = 4099) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(piece * 4));
  for (;;) {
    // The count is in frames. Negative means an error and 0 the end; a short read is neither, so
    // only the frames delivered are appended and the loop goes on.
    const std::int64_t read = stream.Read(buffer.data(), piece);
    if (read < 0) {
      ADD_FAILURE() << stream.ErrorText();
      break;
    }
    if (read == 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + read * 4);
  }
  return bytes;
}

inline std::int16_t SampleAt(const std::vector<std::uint8_t>& bytes, std::int64_t frame, int channel) {
  const auto at = static_cast<std::size_t>(frame * 4 + channel * 2);
  // The cast restores the sign: bytes FF FF combine to 65535 and become -1.
  return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline std::unique_ptr<TAudioStream> Open(const std::filesystem::path& path) {
  std::string reason;
  std::unique_ptr<TAudioStream> stream = OpenAudioStream(path, reason);
  // An ASSERT cannot be used in a function that returns a value, so callers must check for null
  // themselves.
  EXPECT_TRUE(stream) << reason;
  return stream;
}

// Sign changes of one channel.
inline std::int64_t ZeroCrossings(const std::vector<std::uint8_t>& bytes, int channel) {
  std::int64_t crossings = 0;
  const auto frames = static_cast<std::int64_t>(bytes.size() / 4);
  for (std::int64_t i = 1; i < frames; ++i) {
    // Zero counts as positive, so the run -1, 0, 1 is one crossing and not two.
    if ((SampleAt(bytes, i - 1, channel) < 0) != (SampleAt(bytes, i, channel) < 0)) ++crossings;
  }
  return crossings;
}

inline test::AudioFixture Fixture(int format, int rate, int channels, std::int64_t frames, int bits,
                                  double amplitude = 0.5) {
  test::AudioFixture fixture;
  fixture.format = format;
  fixture.sampleRate = rate;
  fixture.channels = channels;
  fixture.frames = frames;
  fixture.bits = bits;
  fixture.amplitude = amplitude;
  return fixture;
}

}  // namespace corvane
