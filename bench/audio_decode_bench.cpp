// Decoding speed of the audio file stream per format: times real time and CPU seconds per hour
// of audio, beside what a 52x drive takes (52 * 176400 bytes a second of CD audio).
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "compilation/audio_file_probe.h"
#include "support/audio_file_writer.h"
#include "support/temp_folder.h"

namespace {

using corvane::test::AudioFixture;

constexpr int kSeconds = 180;
// 27 * 588 is 15876 frames, or 63504 bytes at the 4 bytes a frame used below.
constexpr std::int64_t kPieceFrames = 27 * 588;  // what one read job of the cache asks for

struct Format {
  const char* name;
  int format;
  int sampleRate;
  int bits;
};

}  // namespace

int main() {
  const Format formats[] = {
      {"WAV 16-bit 44.1 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 16},
      {"WAV 24-bit 44.1 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 24},
      {"WAV 16-bit 48 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 16},
      {"FLAC 16-bit 44.1 kHz", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 16},
      {"FLAC 24-bit 96 kHz", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 24},
      {"ALAC 16-bit 44.1 kHz", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 44100, 16},
      {"Ogg Vorbis 44.1 kHz", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 16},
      {"Opus 48 kHz", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 16},
      {"MP3 44.1 kHz", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 16},
  };
  const corvane::test::TempFolder folder;
  std::printf(
      "%d s of stereo audio per format (a sine with noise), read in pieces of %lld frames; median of 3\n",
      kSeconds, static_cast<long long>(kPieceFrames));
  std::printf("a 52x drive takes %.1f MB/s of CD audio\n\n", 52 * 176400 / 1e6);
  std::printf("%-22s %10s %12s %14s %12s\n", "format", "file MB", "x real time", "CPU s/hour", "CD MB/s");
  for (const Format& f : formats) {
    AudioFixture fixture;
    fixture.format = f.format;
    fixture.sampleRate = f.sampleRate;
    fixture.bits = f.bits;
    // The file's length follows its own rate: 180 * 44100 = 7938000 frames for the CD formats, 180
    // * 96000 = 17280000 for the 96 kHz one.
    fixture.frames = static_cast<std::int64_t>(kSeconds) * f.sampleRate;
    const auto path = corvane::test::WriteAudioFile(folder, "audio", fixture);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kPieceFrames * 4));
    std::vector<corvane::bench::Measure> runs;
    std::string error;
    for (int run = 0; run < 3; ++run) {
      // Opening the stream is part of the timed work, so its cost counts towards the speed of each
      // format.
      runs.push_back(corvane::bench::Time([&] {
        std::string reason;
        const auto stream = corvane::OpenAudioStream(path, reason);
        if (!stream) {
          error = reason;
          // The type is spelled out because all returns of the lambda must deduce to the same one.
          return std::int64_t{0};
        }
        std::int64_t bytes = 0;
        // Zero and negative results both end the loop, so the total is compared with Frames()
        // afterwards to tell a full read from a short one.
        for (std::int64_t read = 0; (read = stream->Read(buffer.data(), kPieceFrames)) > 0;)
          bytes += read * 4;
        if (bytes != stream->Frames() * 4) error = stream->ErrorText();
        return bytes;
      }));
    }
    // A format that fails gets its own line and the remaining ones still run.
    if (!error.empty()) {
      std::printf("%-22s failed: %s\n", f.name, error.c_str());
      continue;
    }
    const corvane::bench::Measure m = corvane::bench::Median(runs);
    // Bytes are turned into playing time at the CD rate, whatever the source's rate: 31752000
    // bytes are 180 s.
    const double audioSeconds = static_cast<double>(m.bytes) / 176400.0;
    // With 180 s of audio, a run of 0.5 s prints 360 times real time, and 0.9 s of CPU time prints
    // 18 s per hour.
    std::printf("%-22s %10.1f %12.0f %14.1f %12.1f\n", f.name,
                static_cast<double>(std::filesystem::file_size(path)) / 1e6, audioSeconds / m.seconds,
                m.cpuSeconds / audioSeconds * 3600.0, m.MBps());
  }
  return 0;
}
