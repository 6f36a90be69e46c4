#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compilation/compilation_errors.h"
#include "compilation/compilation_store.h"
#include "compilation/cue_sheet_parser.h"
#include "compilation/disc_units.h"
#include "source_files_fixture.h"
#include "support/temp_folder.h"
#include "support/wave_file_writer.h"

namespace corvane {
namespace {

using test::MakeWave;
using test::TempFolder;

struct LogLine {
  std::string message;
  std::uint8_t type;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  return out << int{line.type} << " " << line.message;
}

// Puts the process in another folder for one scope.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

class CueSheetParserTest : public test::SourceFilesFixture {
 protected:
  bool Load(const std::string& text) { return parser.Load(folder.WriteFile("disc.cue", text)); }

  const TFiles* File(int n) const {
    const TFiles* file = store->Compilation.FirstFile();
    while (file && n-- > 0) file = file->Next.get();
    return file;
  }
  static int TrackCount(const TFiles& file) {
    int count = 0;
    for (const TTrack* t = file.FirstTrack.get(); t; t = t->Next.get()) ++count;
    return count;
  }

  std::unique_ptr<TCompilationStore> store = std::make_unique<TCompilationStore>();
  TCueLoadStatus status;
  std::vector<LogLine> log;
  TCueSheetParser parser{*store, status, [this](const std::string& message, std::uint8_t type) {
                           log.push_back({message, type});
                         }};
};

TEST_F(CueSheetParserTest, SixLineSheetGivesOneFileWithTwoTracks) {
  Binary("image.bin", 30000);
  ASSERT_TRUE(
      Load("FILE \"image.bin\" BINARY\n"
           "  TRACK 01 AUDIO\n"
           "    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n"
           "    INDEX 00 03:00:00\n"
           "    INDEX 01 03:02:00\n"));
  EXPECT_EQ(status.LineNumber, 6);
  EXPECT_EQ(status.LastError, "");
  const TFiles* file = File(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Next, nullptr);
  EXPECT_EQ(file->FileName, (folder / "image.bin").string());
  EXPECT_EQ(file->Kind, kSourceBinary);
  EXPECT_EQ(file->Sectors, 30000);
  ASSERT_EQ(TrackCount(*file), 2);
  EXPECT_EQ(file->FirstTrack->IndexCount, 1);
  EXPECT_EQ(file->FirstTrack->Next->IndexCount, 2);
  ASSERT_EQ(file->IndexCount, 3);
  EXPECT_EQ(file->IndexStart[1], 13500u);
  EXPECT_EQ(file->IndexStart[2], 13650u);
  EXPECT_EQ(file->IndexLength[0], 13500);
  EXPECT_EQ(file->IndexLength[1], 150);
  EXPECT_EQ(file->IndexLength[2], 30000 - 13650);
  EXPECT_TRUE(log.empty());
}

TEST_F(CueSheetParserTest, WordsAreAcceptedInAnyCaseAndTheTrackNumberIsIgnored) {
  Binary("a.bin", 1000);
  Wave("b.wav", 2352 * 10);
  ASSERT_TRUE(
      Load("file a.bin binary\n"
           "track 05 mode1/2352\n"
           "index 01 00:00:00\n"
           "Flags dcp pre\n"
           "pregap 00:02:00\n"
           "postgap 00:00:30\n"
           "FILE b.wav wave\n"
           "Track 07 Audio\n"
           "iNDEX 1 00:00:00\n"));
  ASSERT_NE(File(1), nullptr);
  const TTrack& first = *File(0)->FirstTrack;
  EXPECT_EQ(first.Mode, ttMode1_2352);
  EXPECT_TRUE(first.CopyPermitted);
  EXPECT_TRUE(first.PreEmphasis);
  EXPECT_FALSE(first.FourChannel);
  EXPECT_EQ(first.Pregap, 150);
  EXPECT_EQ(first.Postgap, 30);
  EXPECT_EQ(File(1)->Kind, kSourceWave);
  EXPECT_EQ(File(1)->DataOffset, 44);
  EXPECT_EQ(File(1)->FirstTrack->Mode, ttAudio);
}

TEST_F(CueSheetParserTest, EveryModeWordSelectsItsCode) {
  Binary("a.bin", 100);
  const std::pair<const char*, TTrackMode> words[] = {
      {"AUDIO", ttAudio},           {"CDG", ttCDG},
      {"MODE1/2048", ttMode1_2048}, {"MODE1/2352", ttMode1_2352},
      {"MODE2/2048", ttMode2_2352}, {"MODE2/2352", ttMode2_2352},
      {"CDI/2336", ttCDI2336},      {"CDI/2352", ttCDI2352},
      {"AUDIO;comment", ttAudio},
  };
  for (const auto& [word, mode] : words) {
    ASSERT_TRUE(Load("FILE a.bin BINARY\nTRACK 01 " + std::string(word) + "\n")) << word;
    EXPECT_EQ(File(0)->FirstTrack->Mode, mode) << word;
  }
}

TEST_F(CueSheetParserTest, FailingLinesLeaveTheirTextAndLineNumber) {
  Binary("a.bin", 100);
  const std::string head = "FILE a.bin BINARY\nTRACK 01 AUDIO\n";
  struct Case {
    std::string sheet;
    std::int32_t line;
    std::string error;
  };
  const Case cases[] = {
      {"REM COMMENT here\n", 1, "INVALID COMMAND \"REM\""},
      {head + "catalog 1234567890123\n", 3, "INVALID COMMAND \"CATALOG\""},
      {head + "CDTEXTFILE x.cdt\n", 3, "INVALID COMMAND \"CDTEXTFILE\""},
      {head + "TRACK 02 video\n", 3, "INVALID FIELD \"VIDEO\" IN PARAMETER LIST"},
      {head + "TRACK\n", 3, "INVALID FIELD \"\" IN PARAMETER LIST"},
      {head + "TRACK 02\tAUDIO\n", 3,
       "INVALID FIELD \"02\tAUDIO\" IN PARAMETER LIST"},  // a tab is no separator
      {"FILE \"a.bin BINARY\n", 1, "UNEXPECTED END OF LINE"},
      {"FILE a.bin\n", 1, "UNEXPECTED END OF LINE"},
      {head + "TITLE \"Never closed\n", 3, "UNEXPECTED END OF LINE"},
      {"FILE missing.bin BINARY\n", 1, "FILE NOT FOUND"},
      {"INDEX 01 00:00:00\n", 1, "NO CURRENT TRACK FOR COMMAND \"INDEX\""},
      {"TRACK 01 AUDIO\nPREGAP 00:02:00\n", 2, "NO CURRENT TRACK FOR COMMAND \"PREGAP\""},
      {"FILE a.bin BINARY\nPOSTGAP 00:02:00\n", 2, "NO CURRENT TRACK FOR COMMAND \"POSTGAP\""},
      {"FILE a.bin BINARY\nflags DCP\n", 2, "NO CURRENT TRACK FOR COMMAND \"FLAGS\""},
      {"FILE a.bin BINARY\n\nREM\n", 3, "INVALID COMMAND \"REM\""},  // the blank line counts
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.sheet)) << c.sheet;
    EXPECT_EQ(status.LastError, c.error) << c.sheet;
    EXPECT_EQ(status.LineNumber, c.line) << c.sheet;
  }
}

TEST_F(CueSheetParserTest, FilesThatCannotBeUsedAreLoggedWithoutAText) {
  Binary("a.bin", 100);
  test::WaveLayout mono;
  mono.format.channels = 1;
  Wave("mono.wav", 4704, mono);
  struct Case {
    std::string line;
    std::string path;
  };
  const Case cases[] = {
      {"FILE \"a.bin\" binary", "a.bin"},  // after a quoted name the type counts only as written
      {"FILE a.bin MP3", "a.bin"},
      {"FILE \"a.bin\"", "a.bin"},
      {"FILE mono.wav WAVE", "mono.wav"},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_FALSE(Load("TITLE x\n" + c.line + "\n")) << c.line;
    EXPECT_EQ(status.LastError, "") << c.line;
    EXPECT_EQ(status.LineNumber, 2) << c.line;
    ASSERT_EQ(log.size(), 2u) << c.line;
    EXPECT_EQ(log[1], (LogLine{">>> ERROR: GETTING FILE INFO \"" + (folder / c.path).string() + "\"", 4}));
  }
}

TEST_F(CueSheetParserTest, TextCommandsAreLoggedAndSkipped) {
  Binary("a.bin", 100);
  ASSERT_TRUE(
      Load("TITLE \"An album\"\n"
           "PERFORMER Somebody\n"
           "FILE a.bin BINARY\n"
           "TRACK 01 AUDIO\n"
           "songwriter \"\"\n"
           "ISRC ABCDE1234567\n"));
  EXPECT_EQ(log, (std::vector<LogLine>{{">>>  \"TITLE\" COMMAND NOT SUPPORTED YET", 0},
                                       {">>>  \"PERFORMER\" COMMAND NOT SUPPORTED YET", 0},
                                       {">>>  \"SONGWRITER\" COMMAND NOT SUPPORTED YET", 0},
                                       {">>>  \"ISRC\" COMMAND NOT SUPPORTED YET", 0}}));
}

TEST_F(CueSheetParserTest, FlagsLookAtTheFirstThreeWordsOnly) {
  Binary("a.bin", 100);
  struct Case {
    const char* line;
    bool copyPermitted, preEmphasis, fourChannel;
  };
  const Case cases[] = {
      {"FLAGS DCP PRE", true, true, false},
      {"FLAGS 4ch", false, false, true},
      {"FLAGS SCMS DCP PRE 4CH", true, true, false},
      {"FLAGS  PRE 4CH", false, true, true},
      {"FLAGS", false, false, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(std::string("FILE a.bin BINARY\nTRACK 01 AUDIO\nFLAGS DCP PRE 4CH\n") + c.line + "\n"));
    const TTrack& track = *File(0)->FirstTrack;
    EXPECT_EQ(track.CopyPermitted, c.copyPermitted) << c.line;
    EXPECT_EQ(track.PreEmphasis, c.preEmphasis) << c.line;
    EXPECT_EQ(track.FourChannel, c.fourChannel) << c.line;
  }
}

TEST_F(CueSheetParserTest, BadTimesRaiseAConversionErrorAtTheirLine) {
  Binary("a.bin", 100);
  const std::pair<const char*, const char*> cases[] = {
      {"INDEX 01 0:02:00", "'0:' is not a valid integer value"},
      {"INDEX 01  00:02:00", "'' is not a valid integer value"},  // the time follows the first space
      {"INDEX 01", "'' is not a valid integer value"},
      {"PREGAP 00:xx:00", "'xx' is not a valid integer value"},
      {"POSTGAP 1", "'' is not a valid integer value"},
  };
  for (const auto& [line, message] : cases) {
    try {
      Load(std::string("FILE a.bin BINARY\nTRACK 01 AUDIO\n") + line + "\nREM never read\n");
      ADD_FAILURE() << "no error for " << line;
    } catch (const TConversionError& error) {
      EXPECT_STREQ(error.what(), message) << line;
      EXPECT_EQ(status.LineNumber, 3) << line;
    }
  }
}

TEST_F(CueSheetParserTest, IndexTimesEndAtASpaceOrSemicolonAndRefusedIndexesAreIgnored) {
  Binary("a.bin", 1000);
  ASSERT_TRUE(
      Load("FILE a.bin BINARY\nTRACK 01 AUDIO\n"
           "INDEX 01 00:00:10;comment\n"
           "INDEX 02 00:00:20 trailing words\n"
           "INDEX 03 00:00:20\n"     // not after the previous one
           "INDEX 04 10:00:00\n"));  // beyond the file
  const TFiles& file = *File(0);
  ASSERT_EQ(file.IndexCount, 2);
  EXPECT_EQ(file.IndexStart[0], 10u);
  EXPECT_EQ(file.IndexStart[1], 20u);
  EXPECT_EQ(status.LineNumber, 6);
}

TEST_F(CueSheetParserTest, SourceFilesAreFoundAsWrittenFirstThenBesideTheCueSheet) {
  Wave("a.wav", 2352);
  ASSERT_TRUE(Load("FILE \"C:\\elsewhere\\a.wav\" WAVE\n"));
  EXPECT_EQ(File(0)->FileName, (folder / "a.wav").string());
  ASSERT_TRUE(Load("FILE /no/such/folder/a.wav WAVE\n"));
  EXPECT_EQ(File(0)->FileName, (folder / "a.wav").string());

  // A relative name that exists in the current folder wins over the cue folder's file.
  TempFolder elsewhere;
  elsewhere.WriteFile("a.wav", MakeWave(std::vector<std::byte>(2352 * 3)));
  const CurrentFolder inside(elsewhere.Path());
  ASSERT_TRUE(Load("FILE a.wav WAVE\n"));
  EXPECT_EQ(File(0)->FileName, "a.wav");
  EXPECT_EQ(File(0)->Sectors, 3);
  // A folder is not a file.
  std::filesystem::create_directory(folder / "sub");
  EXPECT_FALSE(Load("FILE sub BINARY\n"));
  EXPECT_EQ(status.LastError, "FILE NOT FOUND");
}

TEST_F(CueSheetParserTest, LineEndingsOfEveryKindAreCounted) {
  Binary("a.bin", 100);
  for (const std::string eol : {"\n", "\r\n", "\r"}) {
    EXPECT_FALSE(Load("FILE a.bin BINARY" + eol + eol + "TRACK 01 AUDIO" + eol + "BOGUS" + eol))
        << eol.size();
    EXPECT_EQ(status.LineNumber, 4);
    EXPECT_EQ(status.LastError, "INVALID COMMAND \"BOGUS\"");
  }
  // The last line needs no line end, and blanks and control characters around a line are cut.
  ASSERT_TRUE(Load("\t FILE a.bin BINARY \x01\n  \n\tTRACK 01 AUDIO"));
  EXPECT_EQ(status.LineNumber, 3);
  EXPECT_EQ(TrackCount(*File(0)), 1);
}

TEST_F(CueSheetParserTest, ALoadStartsAfreshAndAFailureKeepsWhatCameBefore) {
  Binary("a.bin", 100);
  Binary("b.bin", 100);
  ASSERT_FALSE(Load("FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.bin BINARY\nREM x\n"));
  ASSERT_NE(File(1), nullptr);
  EXPECT_EQ(TrackCount(*File(0)), 1);
  EXPECT_EQ(File(0)->IndexCount, 1);
  EXPECT_EQ(File(1)->FirstTrack, nullptr);

  store->Layout.FileQueueCount = 3;
  store->Layout.CueSheetCount = 5;
  ASSERT_TRUE(Load(""));
  EXPECT_EQ(status.LastError, "");
  EXPECT_EQ(status.LineNumber, 0);
  EXPECT_EQ(store->Compilation.FirstFile(), nullptr);
  EXPECT_EQ(store->Compilation.CurrentTrack(), nullptr);
  EXPECT_EQ(store->Layout.FileQueueCount, 0);
  EXPECT_EQ(store->Layout.CueSheetCount, 0);
}

TEST_F(CueSheetParserTest, TrackBeforeAnyFileCreatesNothing) {
  Binary("a.bin", 100);
  ASSERT_TRUE(Load("TRACK 01 AUDIO\nFILE a.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"));
  EXPECT_EQ(TrackCount(*File(0)), 1);
}

TEST_F(CueSheetParserTest, AMissingCueSheetRaisesAnIOError) {
  EXPECT_THROW(parser.Load(folder / "missing.cue"), TFileIOError);
  EXPECT_THROW(parser.Load(folder.Path()), TFileIOError);
}

}  // namespace
}  // namespace corvane
