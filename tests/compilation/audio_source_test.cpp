/*
 * Checks how WAVE headers are read, how file sizes turn into sector counts and how raw Mode 2
 * sectors are cut down in place. Most tests build a file image in memory, alter a few of its bytes
 * or its layout, write it to a temporary folder and question it through ReadWaveInfo, IsValidWave
 * and GetWaveInfo. For the same bad file these answer differently: an empty optional, false, and a
 * TFileIOError.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "compilation/audio_source.h"
#include "compilation/compilation_errors.h"
#include "support/temp_folder.h"
#include "support/wave_file_writer.h"

namespace corvane {
namespace {

using test::ExtraChunk;
using test::MakeWave;
using test::PatternBytes;
using test::TempFolder;
using test::WaveLayout;

// The value is arbitrary, since the tests using this filler look at sizes and offsets and not at
// the samples.
std::vector<std::byte> Bytes(std::size_t count) {
  return std::vector<std::byte>(count, std::byte{0x5A});
}

// A file of the given size whose content (beyond what was written) is a hole.
std::filesystem::path SparseFile(const TempFolder& folder, const std::string& name, std::uintmax_t size,
                                 const std::vector<std::byte>& head = {}) {
  const std::filesystem::path path = folder.WriteFile(name, head);
  // Growing the file by resizing writes no data, which keeps the tests with files of 3 and 5 GiB
  // quick and small on a file system that supports holes.
  std::filesystem::resize_file(path, size);
  return path;
}

TEST(AudioSource, CanonicalWaveSectorsRoundUpFromTheDataChunk) {
  struct Case {
    std::size_t sampleBytes;
    std::int64_t sectors;
  };
  // A started sector counts as a whole one: 2360 bytes are one sector of 2352 and 8 bytes more,
  // hence 2. The odd sizes also show that DataBytes is not rounded to whole sample frames.
  const Case cases[] = {{13, 1}, {2352, 1}, {2360, 2}, {2361, 2}, {4704, 2}, {4705, 3}};
  TempFolder folder;
  for (const Case& c : cases) {
    const auto path = folder.WriteFile("a.wav", MakeWave(Bytes(c.sampleBytes)));
    const std::optional<TWaveInfo> info = ReadWaveInfo(path);
    ASSERT_TRUE(info) << c.sampleBytes;
    EXPECT_TRUE(IsValidWave(path));
    // The canonical header is 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk
    // header.
    EXPECT_EQ(info->DataOffset, 44);
    EXPECT_EQ(info->DataBytes, static_cast<std::int64_t>(c.sampleBytes));
    EXPECT_EQ(info->Sectors, c.sectors) << c.sampleBytes;
    // An offset that no file can have proves that the call really sets it.
    std::int64_t offset = -1;
    EXPECT_EQ(GetWaveInfo(path, offset), c.sectors);
    EXPECT_EQ(offset, 44);
  }
}

TEST(AudioSource, DataIsFoundByWalkingTheChunks) {
  WaveLayout format18;
  format18.format.formatChunkSize = 18;
  WaveLayout extensible;
  extensible.format.formatChunkSize = 40;
  // This is the tag of WAVE_FORMAT_EXTENSIBLE; the file must still count as CD audio.
  extensible.format.formatTag = 0xFFFE;
  WaveLayout withList;
  withList.chunksBeforeData = {ExtraChunk{"LIST", Bytes(26)}};
  WaveLayout oddChunk;  // a 5-byte chunk is padded to 6
  oddChunk.chunksBeforeData = {ExtraChunk{"fact", Bytes(5)}};
  WaveLayout trailing;
  trailing.chunksAfterData = {ExtraChunk{"LIST", Bytes(300)}};

  struct Case {
    const char* name;
    WaveLayout layout;
    std::int64_t dataOffset;
  };
  // Offsets grow from 44 by whatever precedes the samples: a format chunk of 40 bytes instead of
  // 16 adds 24, giving 68, and an extra chunk adds its 8-byte header and its padded size.
  const Case cases[] = {
      {"format chunk of 18 bytes", format18, 46},
      {"extensible format chunk of 40 bytes", extensible, 68},
      {"LIST chunk before the data", withList, 44 + 8 + 26},
      {"odd-sized chunk before the data", oddChunk, 44 + 8 + 6},
      {"LIST chunk after the data", trailing, 44},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const auto path = folder.WriteFile("a.wav", MakeWave(Bytes(2360), c.layout));
    const std::optional<TWaveInfo> info = ReadWaveInfo(path);
    ASSERT_TRUE(info) << c.name;
    EXPECT_TRUE(info->IsCDAudio()) << c.name;
    EXPECT_EQ(info->DataOffset, c.dataOffset) << c.name;
    // Trailing chunks are not audio: the data ends where the data chunk does.
    EXPECT_EQ(info->DataEnd(), c.dataOffset + 2360) << c.name;
    EXPECT_EQ(info->Sectors, 2) << c.name;
  }
}

TEST(AudioSource, DataChunkLongerThanTheFileIsClampedBeyondFourGigabytes) {
  // A data chunk that claims almost 4 GiB in a file of 3 GiB: sizes must not wrap at 2 GiB.
  std::vector<std::byte> header = MakeWave({});
  const std::uint32_t claimed = 0xFFFFFFF0u;
  // In the canonical layout the data chunk's id is at offset 36 and its size field at 40.
  std::memcpy(header.data() + 40, &claimed, 4);  // little-endian host
  TempFolder folder;
  const std::uintmax_t size = 3ull << 30;
  const auto path = SparseFile(folder, "long.wav", size, header);
  const std::optional<TWaveInfo> info = ReadWaveInfo(path);
  ASSERT_TRUE(info);
  // The file's real length wins over the claimed one: 3221225428 bytes, which is more than a
  // signed 32-bit integer holds.
  EXPECT_EQ(info->DataBytes, static_cast<std::int64_t>(size) - 44);
  EXPECT_EQ(info->Sectors, (static_cast<std::int64_t>(size) - 44 + 2351) / 2352);
}

// Each layout departs from CD audio in a single property. Such a file can still be parsed, so
// ReadWaveInfo succeeds and only IsValidWave refuses it.
TEST(AudioSource, WavesThatAreNotCDAudioAreInvalid) {
  WaveLayout rate48k;
  rate48k.format.sampleRate = 48000;
  WaveLayout mono;
  mono.format.channels = 1;
  WaveLayout bits24;
  bits24.format.bitsPerSample = 24;
  TempFolder folder;
  for (const WaveLayout& layout : {rate48k, mono, bits24}) {
    const auto path = folder.WriteFile("a.wav", MakeWave(Bytes(4704), layout));
    EXPECT_TRUE(ReadWaveInfo(path));
    EXPECT_FALSE(IsValidWave(path));
  }
}

// Each image has one piece of a good canonical file damaged: the RIFF id at 0, the form type at 8,
// the format chunk's id at 12 or its size at 16, or the data chunk's id at 36. A renamed chunk is
// skipped like any unknown one, so the chunk it was is never found.
TEST(AudioSource, FilesWithoutReadableChunksAreNotWaves) {
  TempFolder folder;
  std::vector<std::byte> rifx = MakeWave(Bytes(2352));
  std::memcpy(rifx.data(), "RIFX", 4);
  std::vector<std::byte> avi = MakeWave(Bytes(2352));
  std::memcpy(avi.data() + 8, "AVI ", 4);
  std::vector<std::byte> noData = MakeWave(Bytes(2352));
  std::memcpy(noData.data() + 36, "junk", 4);
  std::vector<std::byte> noFormat = MakeWave(Bytes(2352));
  std::memcpy(noFormat.data() + 12, "junk", 4);
  std::vector<std::byte> shortFormat = MakeWave(Bytes(2352));
  shortFormat[16] = std::byte{12};  // a format chunk too short for its fields
  std::vector<std::byte> truncatedHeader = MakeWave(Bytes(2352));
  truncatedHeader.resize(56);  // the header of a good file, and 12 bytes of samples

  struct Case {
    const char* name;
    std::vector<std::byte> contents;
  };
  const Case cases[] = {
      {"RIFX", rifx},
      {"AVI form", avi},
      {"no data chunk", noData},
      {"no format chunk", noFormat},
      {"short format chunk", shortFormat},
      {"56 bytes", truncatedHeader},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    const auto path = folder.WriteFile("bad.wav", c.contents);
    EXPECT_FALSE(ReadWaveInfo(path)) << c.name;
    EXPECT_FALSE(IsValidWave(path)) << c.name;
    std::int64_t offset = 0;
    EXPECT_THROW(GetWaveInfo(path, offset), TFileIOError) << c.name;
  }
  // A missing file and a folder are plain negative answers for IsValidWave, while GetWaveInfo
  // throws.
  EXPECT_FALSE(IsValidWave(folder / "missing.wav"));
  EXPECT_FALSE(IsValidWave(folder.Path()));
  std::int64_t offset = 0;
  EXPECT_THROW(GetWaveInfo(folder / "missing.wav", offset), TFileIOError);
}

TEST(AudioSource, ReadOnlyWaveIsAccepted) {
  TempFolder folder;
  const auto path = folder.WriteFile("ro.wav", MakeWave(Bytes(2352)));
  // With write permission gone, opening the file for anything more than reading would fail for an
  // ordinary user.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  EXPECT_TRUE(IsValidWave(path));
}

TEST(AudioSource, FileSizeInUnitsRoundsUpAndKnowsMissingFiles) {
  TempFolder folder;
  EXPECT_EQ(FileSizeInUnits(SparseFile(folder, "a.bin", 23521), 2352), 11);
  EXPECT_EQ(FileSizeInUnits(SparseFile(folder, "b.bin", 23520), 2352), 10);
  EXPECT_EQ(FileSizeInUnits(SparseFile(folder, "c.bin", 0), 2352), 0);
  EXPECT_EQ(FileSizeInUnits(SparseFile(folder, "d.bin", 1), 2352), 1);
  EXPECT_EQ(FileSizeInUnits(SparseFile(folder, "big.bin", 5ull << 30), 2352), ((5ll << 30) + 2351) / 2352);
  // Missing gives -1, which callers can tell from the 0 of an empty file.
  EXPECT_EQ(FileSizeInUnits(folder / "missing.bin", 2352), -1);
  // It exists but cannot be read as a file.
  EXPECT_THROW(FileSizeInUnits(folder.Path(), 2352), TFileIOError);
}

// The buffer holds 27 sectors of 2352 bytes. From each, the first 16 and the last 4 bytes go and
// 2332 stay, so 27 * 2332 = 62964 remain, packed without gaps: sector 1 moves from offset 2368 to
// 2332. The untouched copy in raw is needed for comparison because the work is done in place.
TEST(AudioSource, CompactMode2SectorsKeepsTheUserDataOfEachSector) {
  const std::vector<std::byte> raw = PatternBytes(63504);
  std::vector<std::uint8_t> buffer(raw.size());
  std::memcpy(buffer.data(), raw.data(), raw.size());

  std::int64_t count = 63504;
  EXPECT_EQ(CompactMode2Sectors(buffer.data(), count), 62964);
  EXPECT_EQ(count, 62964);
  for (std::size_t i = 0; i < 27; ++i) {
    EXPECT_EQ(std::memcmp(buffer.data() + i * 2332, raw.data() + i * 2352 + 16, 2332), 0) << "sector " << i;
  }

  // The count is both input and output, so it is set anew before each call; less than one sector
  // leaves nothing.
  count = 2351;
  EXPECT_EQ(CompactMode2Sectors(buffer.data(), count), 0);
  EXPECT_EQ(count, 0);
  count = 2 * 2352 + 100;  // the partial sector is dropped
  EXPECT_EQ(CompactMode2Sectors(buffer.data(), count), 2 * 2332);
}

}  // namespace
}  // namespace corvane
