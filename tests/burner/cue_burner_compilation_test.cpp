/*
 * Drives a burner through the calls a main window makes and through cue sheets, and checks the
 * compilation that results. The compilation and its layout tables live in a store shared by the
 * whole process, so the tests read the tables there after calling the burner. Waves and sheets are
 * first written to a temporary folder; then files, tracks and indexes are added or loaded, and a
 * layout is built for a write method before its sizes are read. Log lines are gathered twice, by a
 * pane and by a callback.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "burner/cue_burner.h"
#include "compilation/compilation_errors.h"
#include "compilation/compilation_store.h"
#include "support/cd_audio_flac.h"
#include "support/temp_folder.h"
#include "support/wave_file_writer.h"

namespace corvane {
namespace {

using test::MakeWave;
using test::TempFolder;

class RecordingPane : public LogPane {
 public:
  void AppendLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

class CueBurnerCompilationTest : public ::testing::Test {
 protected:
  CueBurnerCompilationTest() {
    burner.SetDebugWindow(&pane);
    // The sender arrives as its base class, so comparing addresses shows that it is this very
    // burner.
    burner.OnDebugMessage = [this](TSCSIDevice& sender, const std::string& message, std::uint8_t type) {
      EXPECT_EQ(&sender, &burner);
      types.push_back(type);
      messages.push_back(message);
    };
  }
  std::string Wave(const std::string& name, std::size_t sectors) {
    return folder.WriteFile(name, MakeWave(std::vector<std::byte>(sectors * 2352))).string();
  }
  std::string Cue(const std::string& text) { return folder.WriteFile("disc.cue", text).string(); }

  TempFolder folder;
  TCueBurner burner;
  RecordingPane pane;
  std::vector<std::uint8_t> types;
  std::vector<std::string> messages;
  // A reference into the shared store: it shows the outcome of the latest BuildLayout or
  // ClearCompilation without being fetched again.
  const TLayoutTables& tables = TCompilationStore::Shared().Layout;
};

TEST_F(CueBurnerCompilationTest, StartsEmptyAndWritesTrackAtOnce) {
  EXPECT_EQ(burner.WriteMethod(), wmTAO);
  EXPECT_EQ(burner.TotalBytes(), 0);
  EXPECT_EQ(burner.LastError(), "");
  EXPECT_EQ(burner.LineNumber(), 0);
  EXPECT_EQ(burner.CurrentTrack(), nullptr);
  EXPECT_EQ(burner.LastIndexPosition(), 0u);

  // Another burner shares the one compilation of the process, and starts it afresh.
  ASSERT_TRUE(burner.AddFile(Wave("a.wav", 10), 0));
  burner.AddTrack(0);
  // Minutes, seconds and frames: the index lies five frames into a file of ten sectors.
  ASSERT_TRUE(burner.AddIndex(0, 0, 5));
  EXPECT_EQ(burner.LastIndexPosition(), 5u);
  const TCueBurner other;
  EXPECT_EQ(TCompilationStore::Shared().Compilation.FirstFile(), nullptr);
  EXPECT_EQ(burner.CurrentTrack(), nullptr);
}

TEST_F(CueBurnerCompilationTest, WaveListBuiltLikeTheMainWindowIsLaidOutForTheWriteMethod) {
  std::int64_t dataOffset = 0;
  const std::string a = Wave("a.wav", 100);
  const std::string b = Wave("b.wav", 200);
  EXPECT_TRUE(burner.IsValidWave(a));
  // 470400 bytes of audio over 2352 give 200 sectors; the audio starts at byte 44, behind the WAVE
  // header.
  EXPECT_EQ(burner.GetWaveInfo(b, dataOffset), 200);
  EXPECT_EQ(dataOffset, 44);

  EXPECT_TRUE(burner.ClearCompilation());
  for (const std::string& path : {a, b}) {
    // The order matters: the track belongs to the file just added, and the index and pregap to the
    // track just added.
    ASSERT_TRUE(burner.AddFile(path, 0));
    burner.AddTrack(0);
    ASSERT_TRUE(burner.AddIndex(0, 0, 0));
    ASSERT_TRUE(burner.SetPregap(150));
  }
  burner.SetTrackFlags(false, false, false);
  EXPECT_TRUE(burner.SetPostgap(0));

  burner.SetWriteMethod(wmSAO);
  ASSERT_EQ(burner.BuildLayout(), lrDone);
  // 750 sectors of 2352 bytes: 300 of audio, the two pregaps of 150, and 150 more.
  EXPECT_EQ(burner.TotalBytes(), 1764000);
  EXPECT_EQ(tables.CueSheetCount, 6);
  EXPECT_EQ(tables.FileQueueCount, 5);

  burner.SetWriteMethod(wmDAO);
  ASSERT_EQ(burner.BuildLayout(), lrDone);
  EXPECT_EQ(burner.TotalBytes(), 1764000);

  burner.SetWriteMethod(wmTAO);
  ASSERT_EQ(burner.BuildLayout(), lrDone);
  // Track at once counts 150 sectors (352800 bytes) a single time beside the two waves, and the
  // queue then holds just the two files.
  EXPECT_EQ(burner.TotalBytes(), 352800 + 235200 + 470400);
  ASSERT_EQ(tables.FileQueueCount, 2);
  EXPECT_EQ(tables.FileQueue[0].FileName, a);
  EXPECT_EQ(tables.FileQueue[1].Size, 470400);

  EXPECT_TRUE(burner.ClearCompilation());
  EXPECT_EQ(tables.FileQueueCount, 0);
  EXPECT_EQ(tables.CueSheetCount, 0);
  EXPECT_EQ(burner.BuildLayout(), lrNoFiles);
  EXPECT_EQ(burner.TotalBytes(), 352800 + 235200 + 470400);  // a refused layout leaves it
}

TEST_F(CueBurnerCompilationTest, TextsGoWithTheirCompilationAndGivenTextsStandOverTags) {
  const std::string a = Wave("a.wav", 10);
  const std::string b = (folder.Path() / "b.flac").string();
  test::WriteCdAudioFlac(b, std::vector<std::uint8_t>(10 * 2352), "Tagged", "Band");
  // The texts stand before the first FILE line, so they belong to the disc and not to a track.
  ASSERT_TRUE(burner.LoadCueFile(Cue("CATALOG 0724384260927\nTITLE \"Album\"\nPERFORMER \"P\"\nSONGWRITER \"S\"\n"
                                     "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n")));
  EXPECT_EQ(burner.CDCatalog(), "0724384260927");

  // A compilation of files is not the sheet's disc: none of its texts or its number stay.
  ASSERT_TRUE(burner.LoadWaveFiles({a, b}));
  EXPECT_EQ(burner.CDTitle() + burner.CDPerformer() + burner.CDSongWriter() + burner.CDCatalog(), "");
  ASSERT_EQ(burner.Tracks().size(), 2u);
  EXPECT_EQ(burner.Tracks()[1].Title, "Tagged");

  // Given texts stand, an empty one too: the tags do not fill it in.
  EXPECT_TRUE(burner.SetTrackTexts(1, "One", "Singer"));
  EXPECT_TRUE(burner.SetTrackTexts(2, "Two", ""));
  // Track numbers start at 1, so 3 is past the end of two tracks: it is refused and adds none.
  EXPECT_FALSE(burner.SetTrackTexts(3, "Three", ""));
  const std::vector<TTrackSummary> tracks = burner.Tracks();
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].Title + "/" + tracks[0].Performer, "One/Singer");
  EXPECT_EQ(tracks[1].Title + "/" + tracks[1].Performer, "Two/");
}

TEST_F(CueBurnerCompilationTest, FailedLoadLeavesTextAndLineUntilTheNextLoad) {
  Wave("a.wav", 10);
  EXPECT_FALSE(burner.LoadCueFile(Cue("FILE a.wav WAVE\nTRACK 01 AUDIO\n\nTRACK 02 VIDEO\n")));
  EXPECT_EQ(burner.LastError(), "INVALID FIELD \"VIDEO\" IN PARAMETER LIST");
  EXPECT_EQ(burner.LineNumber(), 4);
  ASSERT_NE(burner.CurrentTrack(), nullptr);  // the lines before the failure stay

  EXPECT_TRUE(burner.LoadCueFile(Cue("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n")));
  EXPECT_EQ(burner.LastError(), "");
  EXPECT_EQ(burner.LineNumber(), 3);
  EXPECT_EQ(burner.BuildLayout(), lrDone);
}

TEST_F(CueBurnerCompilationTest, ParserLinesGoThroughTheLogPath) {
  const std::string a = Wave("a.wav", 10);
  EXPECT_FALSE(burner.LoadCueFile(Cue("TITLE \"Album\"\nFILE a.wav BINARY\nFILE \"a.wav\" wave\n")));
  EXPECT_EQ(burner.LastError(), "CAN'T USE FILE \"" + a + "\": UNKNOWN FILE TYPE \"wave\"");
  EXPECT_EQ(burner.LineNumber(), 3);
  EXPECT_EQ(burner.CDTitle(), "Album");
  // The same line reaches the pane and the callback once each; the reason for the refusal is in
  // LastError alone.
  const std::vector<std::string> expected = {">>> ERROR: GETTING FILE INFO \"" + a + "\""};
  EXPECT_EQ(pane.lines, expected);
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(types, (std::vector<std::uint8_t>{4}));
}

TEST_F(CueBurnerCompilationTest, FileAndNumberErrorsReachTheCaller) {
  Wave("a.wav", 10);
  // A sheet that cannot be opened throws, whereas a bad field makes LoadCueFile return false.
  EXPECT_THROW(burner.LoadCueFile((folder / "missing.cue").string()), TFileIOError);
  try {
    burner.LoadCueFile(Cue("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 0:02:00\n"));
    ADD_FAILURE() << "no conversion error";
  } catch (const TConversionError& error) {
    // The minutes are cut out as two characters, so 0:02:00 yields "0:", which is no number.
    EXPECT_STREQ(error.what(), "'0:' is not a valid integer value");
  }
  // The exception leaves the line number behind but no error text, so LastError alone does not
  // tell a caller that the load failed.
  EXPECT_EQ(burner.LineNumber(), 3);
  EXPECT_EQ(burner.LastError(), "");
}

}  // namespace
}  // namespace corvane
