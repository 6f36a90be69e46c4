/*
 * Builds compilations call by call and checks the linked files, tracks and index segments that
 * result. The order of calls matters: a track goes to the file added last, gaps and flags act on
 * the current track, and an index takes its position in the last file but its number from the
 * current track. Positions and lengths are in sectors, 75 to a second. Tests of refused calls also
 * check that the structure stays as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compilation/compilation.h"
#include "compilation/compilation_errors.h"
#include "compilation/disc_units.h"
#include "source_files_fixture.h"
#include "support/temp_folder.h"
#include "support/wave_file_writer.h"

namespace corvane {
namespace {

using test::ExtraChunk;
using test::MakeWave;
using test::TempFolder;

// GoogleTest makes a new fixture object for each test, so each starts with an empty compilation.
class CompilationTest : public test::SourceFilesFixture {
 protected:
  // Copying just the first IndexCount entries leaves out unused ones and gives a snapshot that
  // later calls cannot change.
  std::vector<std::uint32_t> Starts(const TFiles& file) const {
    return {file.IndexStart.begin(), file.IndexStart.begin() + file.IndexCount};
  }
  std::vector<std::int64_t> Lengths(const TFiles& file) const {
    return {file.IndexLength.begin(), file.IndexLength.begin() + file.IndexCount};
  }

  TCompilation compilation;
};

TEST_F(CompilationTest, FilesAreMeasuredAndAppendedInOrder) {
  // The 100 bytes after the samples must count neither towards Sectors nor towards DataEnd.
  test::WaveLayout trailing;
  trailing.chunksAfterData = {ExtraChunk{"LIST", std::vector<std::byte>(100)}};
  const auto wave = Wave("a.wav", 2360, trailing);
  const auto binary = Binary("b.bin", 30000);

  ASSERT_TRUE(compilation.AddFile(wave, kSourceWave));
  ASSERT_TRUE(compilation.AddFile(binary, kSourceBinary));

  const TFiles* first = compilation.FirstFile();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FileName, wave.string());
  EXPECT_EQ(first->Kind, kSourceWave);
  // The 2360 bytes of samples fill one sector of 2352 and start a second.
  EXPECT_EQ(first->Sectors, 2);
  EXPECT_EQ(first->DataOffset, 44);
  EXPECT_EQ(first->DataEnd, 44 + 2360);
  EXPECT_EQ(first->IndexCount, 0);
  EXPECT_EQ(first->FirstTrack, nullptr);

  const TFiles* second = first->Next.get();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Kind, kSourceBinary);
  EXPECT_EQ(second->Sectors, 30000);
  // A binary file has no header to skip, so its data starts at byte 0.
  EXPECT_EQ(second->DataOffset, 0);
  EXPECT_EQ(second->Next, nullptr);
}

// The error text is compared straight after its call, because the next refusal replaces it. One
// check of FirstFile at the end covers all the refusals before it.
TEST_F(CompilationTest, RefusedFilesAreNotAdded) {
  test::WaveLayout surround;
  surround.format.channels = 3;
  EXPECT_FALSE(compilation.AddFile(Wave("surround.wav", 4704 * 3, surround), kSourceWave));
  EXPECT_EQ(compilation.LastFileError(), "3 CHANNELS: ONLY MONO AND STEREO CAN BE BURNED");
  EXPECT_FALSE(compilation.AddFile(Binary("a.bin", 10), kSourceWave));
  EXPECT_EQ(compilation.LastFileError(), "NOT AN AUDIO FILE");
  EXPECT_FALSE(compilation.AddFile(folder / "missing.wav", kSourceWave));
  EXPECT_FALSE(compilation.AddFile(folder / "missing.bin", kSourceBinary));
  EXPECT_FALSE(compilation.AddFile(Binary("a.bin", 10), 5));  // only WAVE and BINARY are sources
  EXPECT_EQ(compilation.FirstFile(), nullptr);
  // A BINARY file that exists but cannot be read is an error, not a refusal.
  EXPECT_THROW(compilation.AddFile(folder.Path(), kSourceBinary), TFileIOError);
}

TEST_F(CompilationTest, TracksGoToTheLastFileAndAFileDoesNotChangeTheCurrentTrack) {
  compilation.AddTrack(ttAudio);  // no file yet: nothing happens
  EXPECT_EQ(compilation.CurrentTrack(), nullptr);

  ASSERT_TRUE(compilation.AddFile(Binary("a.bin", 100), kSourceBinary));
  compilation.AddTrack(ttAudio);
  compilation.AddTrack(ttMode1_2352);
  TTrack* second = compilation.CurrentTrack();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Mode, ttMode1_2352);
  EXPECT_EQ(compilation.FirstFile()->FirstTrack->Next.get(), second);

  ASSERT_TRUE(compilation.AddFile(Binary("b.bin", 100), kSourceBinary));
  // The old track stays current after a new file, which lets an index that follows continue that
  // track in the new file. Only the next AddTrack moves on.
  EXPECT_EQ(compilation.CurrentTrack(), second);
  EXPECT_EQ(compilation.CurrentTrackFile(), compilation.FirstFile());
  compilation.AddTrack(ttAudio);
  EXPECT_EQ(compilation.FirstFile()->Next->FirstTrack.get(), compilation.CurrentTrack());
  EXPECT_EQ(compilation.CurrentTrackFile(), compilation.FirstFile()->Next.get());
}

// A segment runs from its index to the next one or to the end of the file. Minute 3 is 180 * 75 =
// 13500 and two seconds more make 13650, so the first two lengths are 13500 and 150. Each new
// index cuts the segment before it short and takes the rest of the file.
TEST_F(CompilationTest, IndexesShareTheFileIntoSegments) {
  const std::int64_t n = 30000;
  ASSERT_TRUE(compilation.AddFile(Binary("a.bin", n), kSourceBinary));
  compilation.AddTrack(ttAudio);
  ASSERT_TRUE(compilation.AddIndex(0, 0, 0));
  compilation.AddTrack(ttAudio);
  ASSERT_TRUE(compilation.AddIndex(3, 0, 0));
  ASSERT_TRUE(compilation.AddIndex(3, 2, 0));

  const TFiles& file = *compilation.FirstFile();
  EXPECT_EQ(Starts(file), (std::vector<std::uint32_t>{0, 13500, 13650}));
  EXPECT_EQ(Lengths(file), (std::vector<std::int64_t>{13500, 150, n - 13650}));
  EXPECT_EQ(file.FirstTrack->IndexCount, 1);
  EXPECT_EQ(file.FirstTrack->Next->IndexCount, 2);
  EXPECT_EQ(compilation.LastIndexPosition(), 13650u);

  ASSERT_TRUE(compilation.AddFile(Binary("b.bin", 10), kSourceBinary));
  // The new file has no index yet, so the position starts again at 0.
  EXPECT_EQ(compilation.LastIndexPosition(), 0u);
}

// Each segment must keep at least one sector. With 100 sectors the last usable position is 99, and
// an index must lie after the one before it; the first has no predecessor and is bounded only by
// the file's end.
TEST_F(CompilationTest, IndexesThatWouldMakeAnEmptySegmentAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> accepted;
    std::uint32_t refused;
  };
  const Case cases[] = {
      {"second index at 0", {0}, 0},      {"same position", {0, 40}, 40},
      {"earlier position", {0, 40}, 39},  {"at the file's end", {0}, 100},
      {"beyond the file's end", {}, 250}, {"first index at the end of the file", {}, 100},
  };
  for (const Case& c : cases) {
    compilation.Clear();
    ASSERT_TRUE(compilation.AddFile(Binary("a.bin", 100), kSourceBinary));
    compilation.AddTrack(ttAudio);
    for (const std::uint32_t position : c.accepted) ASSERT_TRUE(compilation.AddIndexAt(position)) << c.name;
    // The reference is taken after Clear and AddFile, since Clear destroys the file of the
    // previous case.
    const TFiles& file = *compilation.FirstFile();
    const auto starts = Starts(file);
    const auto lengths = Lengths(file);

    EXPECT_FALSE(compilation.AddIndexAt(c.refused)) << c.name;
    EXPECT_EQ(Starts(file), starts) << c.name;
    EXPECT_EQ(Lengths(file), lengths) << c.name;
    // All indexes of the file belong to its one track, so the two counts must agree even after the
    // refusal.
    EXPECT_EQ(compilation.CurrentTrack()->IndexCount, file.IndexCount) << c.name;
    for (const std::int64_t length : lengths) EXPECT_GT(length, 0) << c.name;
  }
}

TEST_F(CompilationTest, IndexCountsAreCappedPerTrackAndPerFile) {
  ASSERT_TRUE(compilation.AddFile(Binary("a.bin", 20000), kSourceBinary));
  compilation.AddTrack(ttAudio);
  // Index numbers run from 00 to 99: 100 indexes with INDEX 00.
  ASSERT_EQ(compilation.PlaceIndex(0, 0), TIndexResult::kAdded);
  for (std::uint32_t i = 1; i < 100; ++i) ASSERT_TRUE(compilation.AddIndexAt(i));
  // Position 100 is well inside the file, so only the track's limit can refuse it.
  EXPECT_EQ(compilation.PlaceIndex(100), TIndexResult::kTooMany);  // the 101st on one track
  EXPECT_EQ(compilation.CurrentTrack()->IndexCount, 100);

  for (std::uint32_t position = 100; position < 10000; ++position) {
    // A track without INDEX 00 holds 99 indexes, 01 to 99, so a new one starts at 100, 199, 298
    // and so on. The 9900 positions of the loop fill exactly 100 such tracks and bring the file to
    // 10000.
    if (position % 99 == 1) compilation.AddTrack(ttAudio);
    ASSERT_TRUE(compilation.AddIndexAt(position)) << position;
  }
  // The fresh track makes sure that the file's limit is what refuses the next index, not the
  // track's.
  compilation.AddTrack(ttAudio);
  EXPECT_FALSE(compilation.AddIndexAt(10000));  // the 10001st in one file
  EXPECT_EQ(compilation.FirstFile()->IndexCount, 10000);
  EXPECT_EQ(compilation.FirstFile()->IndexLength[9999], 20000 - 9999);
}

TEST_F(CompilationTest, IndexNumbersMustRiseWithINDEX00OnlyFirst) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> accepted;
    std::int32_t refused;
    TIndexResult result;
  };
  // Index 01 must come before any higher number, and numbers must rise after that, but they may
  // leave gaps: 3 after 1 is accepted.
  const Case cases[] = {
      {"02 before 01", {0}, 2, TIndexResult::kBeforeIndexOne},
      {"a number left out", {0, 1}, 3, TIndexResult::kAdded},
      {"repeated 01", {1}, 1, TIndexResult::kNumberOutOfOrder},
      {"00 after 01", {1}, 0, TIndexResult::kNumberOutOfOrder},
      {"going back", {0, 1, 3}, 2, TIndexResult::kNumberOutOfOrder},
      {"past 99", {1}, 100, TIndexResult::kNumberTooLarge},
      {"without a track", {}, 1, TIndexResult::kNoTrack},
  };
  for (const Case& c : cases) {
    compilation.Clear();
    ASSERT_TRUE(compilation.AddFile(Binary("a.bin", 100), kSourceBinary));
    if (c.result != TIndexResult::kNoTrack) compilation.AddTrack(ttAudio);
    std::uint32_t position = 0;
    for (const std::int32_t number : c.accepted) {
      // Positions rise by one each time, so a refusal can only come from the number.
      ASSERT_EQ(compilation.PlaceIndex(position++, number), TIndexResult::kAdded) << c.name;
    }
    EXPECT_EQ(compilation.PlaceIndex(position, c.refused), c.result) << c.name;
    EXPECT_EQ(compilation.FirstFile()->IndexCount,
              static_cast<std::int32_t>(c.accepted.size()) + (c.result == TIndexResult::kAdded ? 1 : 0))
        << c.name;
  }
}

TEST_F(CompilationTest, AnIndexAfterANewFileContinuesTheCurrentTrackInIt) {
  ASSERT_TRUE(compilation.AddFile(Binary("a.bin", 100), kSourceBinary));
  compilation.AddTrack(ttAudio);
  ASSERT_EQ(compilation.PlaceIndex(0, 1), TIndexResult::kAdded);
  compilation.AddTrack(ttAudio);
  ASSERT_EQ(compilation.PlaceIndex(90, 0), TIndexResult::kAdded);
  ASSERT_TRUE(compilation.AddFile(Binary("b.bin", 100), kSourceBinary));
  // The position counts in the new file; the number goes on from the track's.
  ASSERT_EQ(compilation.PlaceIndex(0, 1), TIndexResult::kAdded);
  // Position 10 would fit in the new file; the number 01 is refused because the track already has
  // it.
  EXPECT_EQ(compilation.PlaceIndex(10, 1), TIndexResult::kNumberOutOfOrder);

  const TFiles& a = *compilation.FirstFile();
  const TFiles& b = *a.Next;
  EXPECT_EQ(a.IndexCount, 2);
  EXPECT_EQ(a.LeadingIndexCount, 0);
  EXPECT_EQ(b.IndexCount, 1);
  // Indexes placed before the file's first own track are counted here, as they belong to a track
  // begun in an earlier file.
  EXPECT_EQ(b.LeadingIndexCount, 1);
  EXPECT_EQ(b.FirstTrack, nullptr);
  EXPECT_TRUE(a.FirstTrack->Next->HasIndexZero);
  EXPECT_EQ(a.FirstTrack->Next->IndexCount, 1);  // the one in its own file
}

TEST_F(CompilationTest, WithoutACurrentTrackNothingIsTouched) {
  ASSERT_TRUE(compilation.AddFile(Binary("a.bin", 100), kSourceBinary));
  EXPECT_FALSE(compilation.AddIndexAt(0));
  EXPECT_FALSE(compilation.SetPregap(150));
  EXPECT_FALSE(compilation.SetPostgap(150));
  // There is no result to check, so the call only has to leave the file without a track or index.
  compilation.SetTrackFlags(true, true, true);
  EXPECT_EQ(compilation.FirstFile()->IndexCount, 0);
  EXPECT_EQ(compilation.FirstFile()->FirstTrack, nullptr);
}

TEST_F(CompilationTest, GapsAndFlagsActOnTheCurrentTrack) {
  ASSERT_TRUE(compilation.AddFile(Binary("a.bin", 100), kSourceBinary));
  compilation.AddTrack(ttAudio);
  TTrack& track = *compilation.CurrentTrack();
  EXPECT_TRUE(compilation.SetPregap(150));
  EXPECT_TRUE(compilation.SetPostgap(75));
  // The middle flag differs from its neighbours, so mixed-up arguments would show.
  compilation.SetTrackFlags(true, false, true);
  EXPECT_EQ(track.Pregap, 150);
  EXPECT_EQ(track.Postgap, 75);
  EXPECT_TRUE(track.CopyPermitted);
  EXPECT_FALSE(track.PreEmphasis);
  EXPECT_TRUE(track.FourChannel);

  // A negative gap would become a read job of negative size.
  EXPECT_FALSE(compilation.SetPregap(-1));
  EXPECT_FALSE(compilation.SetPostgap(-150));
  // The refused values must not have replaced the earlier ones.
  EXPECT_EQ(track.Pregap, 150);
  EXPECT_EQ(track.Postgap, 75);
}

// Nodes own their successors through smart pointers, so plain destruction would nest one call per
// node and 200000 tracks could exhaust the stack. Clear therefore has to take the lists apart step
// by step. The loop over files also shows that the same file may be added repeatedly.
TEST_F(CompilationTest, ClearForgetsEverythingEvenAVeryLongCompilation) {
  ASSERT_TRUE(compilation.AddFile(Binary("a.bin", 100), kSourceBinary));
  for (int i = 0; i < 200000; ++i) compilation.AddTrack(ttAudio);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(compilation.AddFile(folder / "a.bin", kSourceBinary));
  compilation.Clear();
  EXPECT_EQ(compilation.FirstFile(), nullptr);
  EXPECT_EQ(compilation.CurrentTrack(), nullptr);
  EXPECT_EQ(compilation.CurrentTrackFile(), nullptr);
  EXPECT_EQ(compilation.LastIndexPosition(), 0u);
  compilation.AddTrack(ttAudio);  // the old last file is gone too
  EXPECT_EQ(compilation.CurrentTrack(), nullptr);
}

}  // namespace
}  // namespace corvane
