/*
 * Writes a generated sine to a file in each of a table of formats, then checks what the probe says
 * about it and what the stream delivers. A row of kFormats drives both parameterised tests: one
 * compares the probe's fields and the decoded samples with the fixture, the other compares reads
 * after a seek with one sequential read. The stream's output is 16-bit stereo at 44100 Hz whatever
 * the source, so a frame is four bytes throughout. Each test writes its file into its own
 * temporary folder, so the rows share nothing but the table.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compilation/audio_file_probe.h"
#include "compilation/audio_stream_reading.h"
#include "support/audio_file_writer.h"
#include "support/temp_folder.h"

namespace corvane {
namespace {

using test::AudioFixture;
using test::FixtureSamples;
using test::TempFolder;
using test::WriteAudioFile;

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Pairs the fixture to write with the answers expected for it. A bitsPerSample of 0 goes with the
// lossy codecs, which store no sample width, and an empty conversion means the source already has
// the output format.
struct FormatCase {
  const char* name;
  AudioFixture fixture;
  const char* formatName;
  std::int32_t bitsPerSample;
  bool floatingPoint;
  // This is fixture.frames scaled by 44100 over the source rate and rounded to nearest: 96007
  // frames at 48000 Hz give 88206.4, so 88206, while 48100 give 44191.9, so 44192.
  std::int64_t frames;  // CD frames expected
  const char* conversion;
  // How output samples relate to the source's: exactly (bits as written, shifted to 16) or
  // within one step of 16 bits plus the dither; lossy ones only by their frequency.
  enum { kExact, kDithered, kLossy } fidelity;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure;
// without it the struct would be dumped as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

// Uneven frame counts keep a length error from hiding behind a codec's block size: 44655 is no
// multiple of the 1152 samples in an MP3 frame, so output still holding the padding would miss the
// expected count.
const FormatCase kFormats[] = {
    {"wav16", Fixture(kWav16, 44100, 2, 44100 + 17, 16), "WAV", 16, false, 44117, "", FormatCase::kExact},
    {"wavex16", Fixture(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2, 30001, 16), "WAV", 16, false, 30001, "",
     FormatCase::kExact},
    {"wav8", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 2, 20000, 8), "WAV", 8, false, 20000,
     "8 TO 16 BITS", FormatCase::kExact},
    {"wav24", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 25000, 24), "WAV", 24, false, 25000,
     "24 TO 16 BITS WITH DITHER", FormatCase::kDithered},
    {"wavex24", Fixture(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 44100, 2, 25000, 24), "WAV", 24, false, 25000,
     "24 TO 16 BITS WITH DITHER", FormatCase::kDithered},
    {"wavfloat", Fixture(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 25000, 24), "WAV", 32, true, 25000,
     "32-BIT FLOAT TO 16 BITS WITH DITHER", FormatCase::kDithered},
    {"wav32", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_32, 44100, 2, 25000, 32), "WAV", 32, false, 25000,
     "32 TO 16 BITS WITH DITHER", FormatCase::kDithered},
    {"wavmono", Fixture(kWav16, 44100, 1, 22050, 16), "WAV", 16, false, 22050, "MONO TO STEREO",
     FormatCase::kExact},
    {"wav48k", Fixture(kWav16, 48000, 2, 48000 * 2 + 7, 16), "WAV", 16, false, 88206,
     "RESAMPLED FROM 48000 HZ WITH DITHER", FormatCase::kLossy},
    {"aiff16", Fixture(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 30000, 16), "AIFF", 16, false, 30000, "",
     FormatCase::kExact},
    {"aifcfloat", Fixture(SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 44100, 2, 30000, 24), "AIFF", 32, true, 30000,
     "32-BIT FLOAT TO 16 BITS WITH DITHER", FormatCase::kDithered},
    {"flac16", Fixture(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 70001, 16), "FLAC", 16, false, 70001, "",
     FormatCase::kExact},
    {"flac24", Fixture(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 2, 30000, 24), "FLAC", 24, false, 30000,
     "24 TO 16 BITS WITH DITHER", FormatCase::kDithered},
    {"flac96kmono24", Fixture(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 1, 96001, 24), "FLAC", 24, false,
     44100, "RESAMPLED FROM 96000 HZ, MONO TO STEREO, 24 TO 16 BITS WITH DITHER", FormatCase::kLossy},
    {"alac", Fixture(SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 44100, 2, 30000, 16), "CAF", 16, false, 30000, "",
     FormatCase::kExact},
    {"vorbis", Fixture(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 44100 + 333, 16), "OGG VORBIS", 0, false,
     44433, "DECODED TO 16 BITS WITH DITHER", FormatCase::kLossy},
    {"opus", Fixture(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, 48000 + 100, 16), "OPUS", 0, false, 44192,
     "RESAMPLED FROM 48000 HZ, DECODED TO 16 BITS WITH DITHER", FormatCase::kLossy},
    // libsndfile's MP3 writer (LAME) records the encoder delay and padding in a LAME tag.
    {"mp3", Fixture(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 44100 + 555, 16), "MP3", 0, false,
     44655, "DECODED TO 16 BITS WITH DITHER", FormatCase::kLossy},
};

class AudioFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioFormats, ProbeDescribesAndTheStreamDeliversTheExactLength) {
  const FormatCase& c = GetParam();
  TempFolder folder;
  const auto path = WriteAudioFile(folder, std::string("a.") + c.name, c.fixture);
  std::string reason;
  const std::optional<TAudioFileInfo> info = ProbeAudioFile(path, reason);
  ASSERT_TRUE(info) << reason;
  EXPECT_EQ(info->FormatName, c.formatName);
  EXPECT_EQ(info->Channels, c.fixture.channels);
  EXPECT_EQ(info->SampleRate, c.fixture.sampleRate);
  EXPECT_EQ(info->BitsPerSample, c.bitsPerSample);
  EXPECT_EQ(info->FloatingPoint, c.floatingPoint);
  EXPECT_EQ(info->SourceFrames, c.fixture.frames);
  EXPECT_EQ(info->Frames, c.frames);
  EXPECT_EQ(info->Conversion, c.conversion);

  const auto stream = Open(path);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Frames(), c.frames);
  const std::vector<std::uint8_t> bytes = ReadAll(*stream);
  // This has to stop the test on failure, because the loops below index the bytes by frame up to
  // c.frames.
  ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), c.frames * 4);
  std::uint8_t spare[4];
  // At the end a further read must give 0, neither an error nor more data.
  EXPECT_EQ(stream->Read(spare, 1), 0);

  const std::vector<std::int32_t> source = FixtureSamples(c.fixture);
  const int channels = c.fixture.channels;
  // A sine changes sign twice per period, so one second of output should hold twice the fixture's
  // frequency in crossings; a stream played at the wrong rate would be far outside the tolerance
  // of 4.
  if (c.fidelity == FormatCase::kLossy) {
    // Frequency and timing kept: as many zero crossings as the source's sine has in that time.
    const double expected = 2.0 * c.fixture.frequency * static_cast<double>(c.frames) / 44100.0;
    for (int channel = 0; channel < 2; ++channel) {
      EXPECT_NEAR(static_cast<double>(ZeroCrossings(bytes, channel)), expected, 4) << channel;
    }
    return;
  }
  std::int64_t mismatches = 0;
  for (std::int64_t frame = 0; frame < c.frames; ++frame) {
    for (int channel = 0; channel < 2; ++channel) {
      // The fixture's samples fill 32 bits, so dividing by 65536 puts them on the 16-bit scale and
      // keeps the fraction that conversion loses. A mono source has one sample per frame, which
      // both output channels must repeat.
      const double wanted =
          source[static_cast<std::size_t>(frame * channels + (channels == 2 ? channel : 0))] / 65536.0;
      const double got = SampleAt(bytes, frame, channel);
      // Comparing doubles with == works for the exact rows because a 32-bit integer divided by a
      // power of two has an exact double value.
      const bool ok = c.fidelity == FormatCase::kExact ? got == wanted : std::abs(got - wanted) < 1.5;
      // The increment runs for each bad sample, but only the first three are reported, so a wholly
      // wrong decode does not flood the log.
      if (!ok && mismatches++ < 3)
        ADD_FAILURE() << "frame " << frame << " channel " << channel << ": " << got << " for " << wanted;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// For the dithered rows, equal bytes also mean that the dither at a frame cannot depend on how the
// stream got there.
TEST_P(AudioFormats, SeekingGivesTheBytesOfSequentialReading) {
  const FormatCase& c = GetParam();
  TempFolder folder;
  const auto path = WriteAudioFile(folder, std::string("a.") + c.name, c.fixture);
  const auto stream = Open(path);
  ASSERT_TRUE(stream);
  const std::vector<std::uint8_t> whole = ReadAll(*stream);
  ASSERT_EQ(static_cast<std::int64_t>(whole.size()), c.frames * 4);

  // Backwards from the end, then forwards past where the last read stopped.
  const std::int64_t starts[] = {c.frames / 2 + 1, 3, c.frames / 3, c.frames - 100};
  for (const std::int64_t start : starts) {
    ASSERT_TRUE(stream->Seek(start)) << stream->ErrorText();
    std::vector<std::uint8_t> piece(1000 * 4);
    const std::int64_t read = stream->Read(piece.data(), 1000);
    // The last start leaves 100 frames, so a request for 1000 must come back short instead of
    // failing.
    const std::int64_t expected = std::min<std::int64_t>(1000, c.frames - start);
    ASSERT_EQ(read, expected) << stream->ErrorText();
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + read * 4, whole.begin() + start * 4))
        << "from " << start;
  }
  // Where the last read ended: nothing to do, the stream goes on.
  const std::int64_t position = c.frames - 100 + std::min<std::int64_t>(1000, 100);
  EXPECT_TRUE(stream->Seek(position));
  EXPECT_FALSE(stream->Seek(c.frames + 1));
}

INSTANTIATE_TEST_SUITE_P(AudioFile, AudioFormats, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs unique results, which limits what a row may be called.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace corvane
