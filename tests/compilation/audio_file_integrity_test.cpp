/*
 * Checks that audio files come out as 44.1 kHz 16-bit stereo with the right samples, or are
 * refused with a reason. The tests write files of several formats into a temporary folder, some of
 * them damaged or tagged byte by byte, then pass them to ProbeAudioFile for their description and
 * to OpenAudioStream or Open for their samples. Expected values come from outside the reader under
 * test: the flac program, the file's own bytes, a computed sine or tags built by hand. A decoded
 * frame takes four bytes throughout.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "compilation/audio_file_probe.h"
#include "compilation/audio_stream_reading.h"
#include "support/audio_file_writer.h"
#include "support/temp_folder.h"
#include "support/wave_file_writer.h"

namespace corvane {
namespace {

using test::AudioFixture;
using test::TempFolder;
using test::WriteAudioFile;

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file can
// be reopened at once.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(AudioFileIntegrity, FlacDecodesAsTheReferenceDecoderDoes) {
  TempFolder folder;
  const auto flac =
      WriteAudioFile(folder, "a.flac", Fixture(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 123457, 16));
  const auto raw = folder / "a.raw";
  // Raw little-endian signed output has no header and the same sample layout as the stream, so the
  // two can be compared byte by byte. The test needs the flac program on the path.
  const std::string command = "flac -s -d --force-raw-format --endian=little --sign=signed -o '" +
                              raw.string() + "' '" + flac.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto stream = Open(flac);
  ASSERT_TRUE(stream);
  const std::vector<std::uint8_t> reference = FileBytes(raw);
  // Two channels of two bytes make 4 bytes a frame, 493828 in all; checking the reference first
  // keeps a short one from being blamed on the stream.
  ASSERT_EQ(reference.size(), 123457U * 4);
  EXPECT_TRUE(ReadAll(*stream) == reference);
}

TEST(AudioFileIntegrity, PlainCdWaveIsLocatedForReadingRaw) {
  TempFolder folder;
  const auto canonical = folder.WriteFile("a.wav", test::MakeWave(test::PatternBytes(4 * 5000)));
  // The extensible form has a longer format chunk, so its samples cannot start right after the 44
  // bytes of a plain header; a fixed offset would fail here.
  const auto extensible =
      WriteAudioFile(folder, "b.wav", Fixture(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2, 7001, 16));
  for (const auto& path : {canonical, extensible}) {
    std::string reason;
    const std::optional<TAudioFileInfo> info = ProbeAudioFile(path, reason);
    ASSERT_TRUE(info) << reason;
    EXPECT_TRUE(info->IsPlainCdWave) << path;
    EXPECT_EQ(info->DataBytes, info->Frames * 4);
    const std::vector<std::uint8_t> file = FileBytes(path);
    ASSERT_LE(info->DataOffset + info->DataBytes, static_cast<std::int64_t>(file.size()));
    const auto stream = Open(path);
    ASSERT_TRUE(stream);
    // Cuts the located range out of the file; equality with the stream shows that it holds exactly
    // the samples.
    const std::vector<std::uint8_t> raw(file.begin() + info->DataOffset,
                                        file.begin() + info->DataOffset + info->DataBytes);
    EXPECT_TRUE(ReadAll(*stream) == raw) << path;
  }
  // CD audio in another container, or WAVE of another shape, is decoded instead.
  const auto flac =
      WriteAudioFile(folder, "c.flac", Fixture(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 100, 16));
  const auto mono =
      WriteAudioFile(folder, "d.wav", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 100, 16));
  const auto wide =
      WriteAudioFile(folder, "e.wav", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 100, 24));
  for (const auto& path : {flac, mono, wide}) {
    std::string reason;
    const std::optional<TAudioFileInfo> info = ProbeAudioFile(path, reason);
    ASSERT_TRUE(info) << reason;
    EXPECT_FALSE(info->IsPlainCdWave) << path;
  }
}

// A sine at full scale through each conversion: nothing wraps around, the level and the
// frequency stay, and output frame 0 lines up with the source's frame 0.
TEST(AudioFileIntegrity, FullScaleSineIsConvertedWithoutWrappingOrShifting) {
  struct Case {
    const char* name;
    AudioFixture fixture;
  };
  // Each source lasts one second, since its frame count equals its rate, so each must come out as
  // 44100 frames: 96000 at 96 kHz as well as 22050 at 22.05 kHz.
  const Case cases[] = {
      {"48 kHz 16-bit", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 48000, 16, 1.0)},
      {"44.1 kHz 24-bit", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 44100, 24, 1.0)},
      {"44.1 kHz float mono", Fixture(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 44100, 24, 1.0)},
      {"96 kHz 24-bit mono", Fixture(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 1, 96000, 24, 1.0)},
      {"22.05 kHz 16-bit mono", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 22050, 16, 1.0)},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = WriteAudioFile(folder, "sine", c.fixture);
    const auto stream = Open(path);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->Frames(), 44100);
    const std::vector<std::uint8_t> bytes = ReadAll(*stream);
    ASSERT_EQ(bytes.size(), 44100U * 4);
    for (int channel = 0; channel < 2; ++channel) {
      // A mono source feeds both output channels, so both are compared with its only channel.
      const int sourceChannel = c.fixture.channels == 2 ? channel : 0;
      int peak = 0;
      int largestStep = 0;
      double largestError = 0;
      for (std::int64_t frame = 0; frame < 44100; ++frame) {
        const int sample = SampleAt(bytes, frame, channel);
        peak = std::max(peak, std::abs(sample));
        if (frame > 0)
          largestStep = std::max(largestStep, std::abs(sample - SampleAt(bytes, frame - 1, channel)));
        // The resampler's filter rings at the very edges of the signal.
        if (frame < 200 || frame > 44100 - 200) continue;
        // The second channel runs a quarter period behind the first. Full scale is 32768, one more
        // than a sample can hold, so the ideal is clamped to 32767 before the comparison.
        const double ideal = 32768 * std::sin(2 * std::numbers::pi * c.fixture.frequency * frame / 44100.0 -
                                              sourceChannel * std::numbers::pi / 2);
        largestError = std::max(largestError, std::abs(sample - std::clamp(ideal, -32768.0, 32767.0)));
      }
      // A 1 kHz sine moves at most 4700 steps a frame (a little more where the resampler rings at
      // the abrupt start); a wrap-around jumps by 65535.
      EXPECT_LT(largestStep, 8000) << channel;
      EXPECT_GE(peak, 32700) << channel;
      // Tight enough to catch a shift: one frame late is an error of up to about 4700 where the
      // sine crosses zero.
      EXPECT_LT(largestError, 40) << channel;
      // 1000 periods cross zero twice each; the margin of 2 covers the edges.
      EXPECT_NEAR(static_cast<double>(ZeroCrossings(bytes, channel)), 2000, 2) << channel;
    }
    if (c.fixture.channels == 1) {
      for (std::int64_t frame = 0; frame < 44100; ++frame) {
        ASSERT_EQ(SampleAt(bytes, frame, 0), SampleAt(bytes, frame, 1)) << frame;
      }
    }
  }
}

TEST(AudioFileIntegrity, FilesThatCannotBeBurnedAreRefusedWithTheReason) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::filesystem::path path;
    const char* reason;  // the start of it
  };
  const Case cases[] = {
      {"six channels",
       WriteAudioFile(folder, "six.wav", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6, 100, 16)),
       "6 CHANNELS: ONLY MONO AND STEREO CAN BE BURNED"},
      {"three channels",
       WriteAudioFile(folder, "three.flac", Fixture(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 3, 100, 16)),
       "3 CHANNELS: ONLY MONO AND STEREO CAN BE BURNED"},
      {"text", folder.WriteFile("notes.wav", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\n"), "NOT AN AUDIO FILE"},
      {"no samples",
       WriteAudioFile(folder, "empty.wav", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0, 16)),
       "EMPTY AUDIO FILE"},
      {"missing", folder / "missing.flac", "CAN'T OPEN FILE"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(ProbeAudioFile(c.path, reason)) << c.name;
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(reason.rfind(c.reason, 0), 0U) << c.name << ": " << reason;
    // Without this the text left by the probe could satisfy the check on OpenAudioStream.
    reason.clear();
    EXPECT_FALSE(OpenAudioStream(c.path, reason)) << c.name;
    EXPECT_EQ(reason.rfind(c.reason, 0), 0U) << c.name << ": " << reason;
  }
}

TEST(AudioFileIntegrity, FormatIsTakenFromTheContentNotTheName) {
  TempFolder folder;
  const auto flac =
      WriteAudioFile(folder, "a.wav", Fixture(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 1000, 16));
  const auto wave =
      WriteAudioFile(folder, "b.mp3", Fixture(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 1000, 24));
  std::filesystem::rename(wave, folder / "noextension");
  std::string reason;
  const std::optional<TAudioFileInfo> flacInfo = ProbeAudioFile(flac, reason);
  ASSERT_TRUE(flacInfo) << reason;
  EXPECT_EQ(flacInfo->FormatName, "FLAC");
  const std::optional<TAudioFileInfo> waveInfo = ProbeAudioFile(folder / "noextension", reason);
  ASSERT_TRUE(waveInfo) << reason;
  EXPECT_EQ(waveInfo->FormatName, "WAV");
  EXPECT_EQ(waveInfo->BitsPerSample, 24);
}

// Damage in a FLAC file never reaches the disc as audio: reading fails at the damage.
TEST(AudioFileIntegrity, DamagedFlacFailsToReadInsteadOfDeliveringAudio) {
  TempFolder folder;
  const auto good =
      WriteAudioFile(folder, "good.flac", Fixture(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 200000, 16));
  const std::vector<std::uint8_t> bytes = FileBytes(good);
  // Three fifths into the file lies past the metadata at the front, so the damage hits audio
  // frames: in a file of 1000 bytes it would begin at byte 600.
  const std::size_t inFrames = bytes.size() * 3 / 5;

  std::vector<std::uint8_t> flipped = bytes;
  for (std::size_t i = inFrames; i < inFrames + 16; ++i) flipped[i] ^= 0xFF;
  std::vector<std::uint8_t> oneBit = bytes;
  // FLAC frames end in a checksum over their content, so even one changed bit can be detected.
  oneBit[inFrames] ^= 0x10;
  // The header still announces 200000 frames, which is how an early end can be told from a real
  // one.
  const std::vector<std::uint8_t> truncated(bytes.begin(),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(inFrames));

  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& content;
  };
  const Case cases[] = {{"flipped bytes", flipped}, {"one flipped bit", oneBit}, {"truncated", truncated}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / "damaged.flac";
    WriteBytes(path, c.content);
    std::string reason;
    const std::unique_ptr<TAudioStream> stream = OpenAudioStream(path, reason);
    // Damage may already show while opening; that counts as a refusal as long as a reason is
    // given.
    if (!stream) {
      EXPECT_FALSE(reason.empty());
      continue;
    }
    std::vector<std::uint8_t> buffer(4096 * 4);
    std::int64_t delivered = 0;
    std::int64_t read = 0;
    while ((read = stream->Read(buffer.data(), 4096)) > 0) delivered += read;
    // The loop stops at 0 as well as at a negative result, so the value tells an error from an
    // ordinary end. Sound frames before the damage may still be delivered, so only their total is
    // bounded.
    EXPECT_EQ(read, -1) << "delivered " << delivered << " of " << stream->Frames();
    EXPECT_LT(delivered, stream->Frames());
    EXPECT_EQ(stream->ErrorText().rfind("FLAC DECODING ERROR: ", 0), 0U) << stream->ErrorText();
  }
}

// Without its Xing/LAME header a variable bit rate MP3's length is a guess that libsndfile would
// stop reading at: such a file is refused rather than burned cut short.
TEST(AudioFileIntegrity, Mp3WhoseLengthCannotBeKnownIsRefused) {
  TempFolder folder;
  const auto path = WriteAudioFile(folder, "a.mp3",
                                   Fixture(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 132300, 16));
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  ASSERT_GE(bytes.size(), 4U);
  ASSERT_EQ(bytes[0], 0xFF);  // the first frame is the one that carries the header
  const int kilobitsPerSecond[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  // An MPEG-1 Layer III frame takes 144 times the bit rate over the sample rate, rounded down,
  // plus the padding bit. The upper four bits of the third byte index the table: index 9 is 128,
  // giving 144 * 128000 / 44100 = 417 bytes, or 418 with padding.
  const std::size_t headerFrame =
      144 * 1000 * kilobitsPerSecond[bytes[2] >> 4] / 44100 + ((bytes[2] >> 1) & 1);
  // Indices 0 and 15 have no rate in the table and would give 0 or 1, so they end the test here.
  ASSERT_GT(headerFrame, 4U);
  WriteBytes(folder / "b.mp3", std::vector<std::uint8_t>(
                                   bytes.begin() + static_cast<std::ptrdiff_t>(headerFrame), bytes.end()));
  std::string reason;
  EXPECT_FALSE(ProbeAudioFile(folder / "b.mp3", reason));
  EXPECT_EQ(reason.rfind("MP3 WITHOUT A USABLE LENGTH HEADER", 0), 0U) << reason;
  EXPECT_TRUE(ProbeAudioFile(path, reason)) << reason;
}

// An ID3v2.3 tag of a title in UTF-16 and a performer in Latin-1, as taggers write them.
std::vector<std::uint8_t> Id3v2Tag() {
  // Builds one frame: the four-letter id, the body's size with the high byte first, two zero flag
  // bytes, then the body. Version 2.3 stores this size as a plain number, unlike the tag's own
  // size.
  const auto frame = [](const char* id, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out(id, id + 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    out.insert(out.end(), {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                           static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size), 0, 0});
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  // "Été" in UTF-16 with a byte order mark
  const std::vector<std::uint8_t> title = {1, 0xFF, 0xFE, 0xC9, 0x00, 't', 0x00, 0xE9, 0x00, 0x00, 0x00};
  // The leading 0 marks Latin-1, as the 1 before the title marks UTF-16; F6 is the single byte for
  // ö.
  const std::vector<std::uint8_t> performer = {0, 'B', 'j', 0xF6, 'r', 'k'};
  std::vector<std::uint8_t> frames = frame("TIT2", title);
  const std::vector<std::uint8_t> second = frame("TPE1", performer);
  frames.insert(frames.end(), second.begin(), second.end());
  frames.resize(frames.size() + 32);  // padding
  // Counts the frames and the padding but not the tag's 10-byte header: 21 + 16 + 32 = 69.
  const auto size = static_cast<std::uint32_t>(frames.size());
  std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  // The tag's size is written in four groups of seven bits, so that no byte has its top bit set
  // and looks like MPEG sync. 69 becomes 0, 0, 0, 69; 200 would become 0, 0, 1, 72.
  tag.insert(tag.end(),
             {static_cast<std::uint8_t>((size >> 21) & 0x7F), static_cast<std::uint8_t>((size >> 14) & 0x7F),
              static_cast<std::uint8_t>((size >> 7) & 0x7F), static_cast<std::uint8_t>(size & 0x7F)});
  tag.insert(tag.end(), frames.begin(), frames.end());
  return tag;
}

TEST(AudioFileIntegrity, TitleAndPerformerComeFromTheTags) {
  TempFolder folder;
  struct Case {
    const char* name;
    int format;
    int rate;
  };
  // Opus has no 44100 rate, so its file is written at 48000.
  const Case cases[] = {
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
      {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
      {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100},
      {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
  };
  for (const Case& c : cases) {
    AudioFixture fixture = Fixture(c.format, c.rate, 2, 4800, 16);
    // The curly apostrophe is outside Latin-1, so the title survives only where the text is
    // carried as Unicode.
    fixture.title = "Chanson d’été";
    fixture.artist = "Ørjan";
    std::string reason;
    const std::optional<TAudioFileInfo> info =
        ProbeAudioFile(WriteAudioFile(folder, c.name, fixture), reason);
    ASSERT_TRUE(info) << c.name << ": " << reason;
    EXPECT_EQ(info->Title, fixture.title) << c.name;
    EXPECT_EQ(info->Performer, fixture.artist) << c.name;
  }

  // An MP3 as taggers leave it: ID3v2 in front of the audio, which still decodes to its length.
  const auto untagged = WriteAudioFile(
      folder, "plain.mp3", Fixture(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 10000, 16));
  std::vector<std::uint8_t> tagged = Id3v2Tag();
  const std::vector<std::uint8_t> audio = FileBytes(untagged);
  tagged.insert(tagged.end(), audio.begin(), audio.end());
  WriteBytes(folder / "tagged", tagged);
  std::string reason;
  const std::optional<TAudioFileInfo> mp3 = ProbeAudioFile(folder / "tagged", reason);
  ASSERT_TRUE(mp3) << reason;
  EXPECT_EQ(mp3->Title, "Été");
  EXPECT_EQ(mp3->Performer, "Björk");
  EXPECT_EQ(mp3->Frames, 10000);

  // RIFF INFO texts in Latin-1 come out as UTF-8.
  test::WaveLayout layout;
  // The list type, then one INAM entry with its size in little-endian order: 6 bytes, the four of
  // the name in Latin-1 and two zeros. The zeros are built as strings of a given length because a
  // literal would end at the first one.
  const std::string info =
      std::string("INFOINAM") + '\x06' + std::string(3, '\0') + "Caf\xE9" + std::string(2, '\0');
  std::vector<std::byte> payload(info.size());
  std::transform(info.begin(), info.end(), payload.begin(), [](char c) { return static_cast<std::byte>(c); });
  layout.chunksBeforeData = {test::ExtraChunk{"LIST", payload}};
  const auto wave = folder.WriteFile("info.wav", test::MakeWave(test::PatternBytes(400), layout));
  const std::optional<TAudioFileInfo> waveInfo = ProbeAudioFile(wave, reason);
  ASSERT_TRUE(waveInfo) << reason;
  EXPECT_EQ(waveInfo->Title, "Café");
}

}  // namespace
}  // namespace corvane
