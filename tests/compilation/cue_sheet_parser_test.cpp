/*
 * Loads small cue sheets from a temporary folder and checks what the parser leaves in the
 * compilation store, the load status and the log. Source files are created before the sheet is
 * loaded, because a FILE line is looked up on the disk while it is parsed. One parser, store and
 * status serve all the loads of a test, so the tests with loops also depend on each load starting
 * afresh. A sheet can fail in two ways: most errors make the load return false with a text and
 * line number in the status, while a malformed time or an unreadable sheet raises an exception.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Equality covers both fields, so a test can compare the whole log with one expected vector.
struct LogLine {
  std::string message;
  std::uint8_t type;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// GoogleTest prints a failed comparison through this. The type is widened to int because a
// std::uint8_t would be streamed as a character, and type 4 would show as a control code.
std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  return out << int{line.type} << " " << line.message;
}

// Puts the process in another folder for one scope.
class CurrentFolder {
 public:
  // The old folder is read in the initializer, before the body changes it; the other way round the
  // destructor would return to the wrong place.
  explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Each test gets a new parser wired to the store, status and log below, and reads the results from
// those members rather than from the parser.
class CueSheetParserTest : public test::SourceFilesFixture {
 protected:
  // Overwrites the same disc.cue each time. The sheet sits beside the files the tests create, so
  // its FILE lines can name them without a path.
  bool Load(const std::string& text) { return parser.Load(folder.WriteFile("disc.cue", text)); }

  // Counts from zero and gives nullptr when the list is shorter, so File(1) also tells whether a
  // second file exists. Pointers from it should not be kept over another Load, which starts the
  // list afresh.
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
  // Declared last because members are built in order: the parser takes the store and status, and
  // its callback appends to the log, so all three have to exist first.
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
  // The number of the last line read, which after a complete load is the number of lines in the
  // sheet.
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
  // Indexes are stored by file, across its tracks: entry 0 is the first track's INDEX 01, entries
  // 1 and 2 are the second track's INDEX 00 and 01.
  ASSERT_EQ(file->IndexCount, 3);
  // 03:00:00 is 3 * 60 * 75 = 13500 sectors, and 03:02:00 is 150 more.
  EXPECT_EQ(file->IndexStart[1], 13500u);
  EXPECT_EQ(file->IndexStart[2], 13650u);
  // A length runs to the next index of the file, even when that belongs to the next track. The
  // last one runs to the end of the file: 30000 - 13650 = 16350.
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
  // The sheet calls this track 05, yet it is simply the file's first; position decides, not the
  // number.
  EXPECT_EQ(first.Mode, ttMode1_2352);
  EXPECT_TRUE(first.CopyPermitted);
  EXPECT_TRUE(first.PreEmphasis);
  EXPECT_FALSE(first.FourChannel);
  // PREGAP and POSTGAP are held in sectors: 00:02:00 is 2 * 75 = 150, and 00:00:30 is 30.
  EXPECT_EQ(first.Pregap, 150);
  EXPECT_EQ(first.Postgap, 30);
  EXPECT_EQ(File(1)->Kind, kSourceWave);
  // The samples begin after the 44 bytes of header in the WAVE file.
  EXPECT_EQ(File(1)->DataOffset, 44);
  EXPECT_EQ(File(1)->FirstTrack->Mode, ttAudio);
}

TEST_F(CueSheetParserTest, EveryModeWordSelectsItsCode) {
  Binary("a.bin", 100);
  // MODE2/2048 is expected to give the same code as MODE2/2352, and a semicolon ends the word, so
  // what follows it is dropped.
  const std::pair<const char*, TTrackMode> words[] = {
      {"AUDIO", ttAudio},           {"CDG", ttCDG},
      {"MODE1/2048", ttMode1_2048}, {"MODE1/2352", ttMode1_2352},
      {"MODE2/2048", ttMode2_2352}, {"MODE2/2352", ttMode2_2352},
      {"CDI/2336", ttCDI2336},      {"CDI/2352", ttCDI2352},
      {"AUDIO;comment", ttAudio},
  };
  for (const auto& [word, mode] : words) {
    // The sheet has no INDEX line: a FILE and a TRACK are enough for a load to succeed.
    ASSERT_TRUE(Load("FILE a.bin BINARY\nTRACK 01 " + std::string(word) + "\n")) << word;
    EXPECT_EQ(File(0)->FirstTrack->Mode, mode) << word;
  }
}

TEST_F(CueSheetParserTest, FailingLinesLeaveTheirTextAndLineNumber) {
  // 100 sectors end at 00:01:25, since 75 + 25 = 100. The case with an index at exactly that time
  // shows that the end itself already counts as past the file.
  Binary("a.bin", 100);
  const std::string head = "FILE a.bin BINARY\nTRACK 01 AUDIO\n";
  struct Case {
    std::string sheet;
    std::int32_t line;
    std::string error;
  };
  const Case cases[] = {
      {head + "BOGUS x\n", 3, "INVALID COMMAND \"BOGUS\""},
      {head + "CATALOG 123456789012\n", 3, "INVALID CATALOG NUMBER \"123456789012\": 13 DIGITS EXPECTED"},
      {head + "CATALOG 123456789012X\n", 3, "INVALID CATALOG NUMBER \"123456789012X\": 13 DIGITS EXPECTED"},
      {head + "ISRC US-S1Z-99-00001\n", 3,
       "INVALID ISRC \"US-S1Z-99-00001\": 12 CHARACTERS EXPECTED, COUNTRY (2 LETTERS), REGISTRANT (3 LETTERS "
       "OR "
       "DIGITS), YEAR AND NUMBER (7 DIGITS)"},
      {head + "ISRC 1SS1Z9900001\n", 3,
       "INVALID ISRC \"1SS1Z9900001\": 12 CHARACTERS EXPECTED, COUNTRY (2 LETTERS), REGISTRANT (3 LETTERS OR "
       "DIGITS), YEAR AND NUMBER (7 DIGITS)"},
      {"ISRC USS1Z9900001\n", 1, "NO CURRENT TRACK FOR COMMAND \"ISRC\""},
      {head + "INDEX 01 00:00:00\nINDEX 01 00:00:10\n", 4, "INDEX 01 REPEATED"},
      {head + "INDEX 00 00:00:00\nINDEX 02 00:00:10\n", 4, "INDEX 02 BEFORE INDEX 01"},
      {head + "INDEX 01 00:00:00\nINDEX 03 00:00:10\nINDEX 02 00:00:20\n", 5,
       "INDEX 02 OUT OF ORDER: IT FOLLOWS INDEX 03"},
      {head + "INDEX 01 00:00:10\nINDEX 02 00:00:10\n", 4,
       "INDEX 02 AT 00:00:10 IS NOT AFTER THE PREVIOUS INDEX OF ITS FILE"},
      {head + "INDEX 01 00:01:25\n", 3,
       "INDEX 01 AT 00:01:25 IS PAST THE END OF \"" + (folder / "a.bin").string() + "\" (00:01:25)"},
      {head + "INDEX 1a 00:00:00\n", 3, "INVALID INDEX NUMBER \"1a\""},
      {head + "TRACK 02 video\n", 3, "INVALID FIELD \"VIDEO\" IN PARAMETER LIST"},
      {head + "TRACK\n", 3, "INVALID FIELD \"\" IN PARAMETER LIST"},
      {head + "TRACK 02\tAUDIO\n", 3,
       "INVALID FIELD \"02\tAUDIO\" IN PARAMETER LIST"},  // a tab is no separator
      {"FILE \"a.bin BINARY\n", 1, "UNEXPECTED END OF LINE"},
      {"FILE a.bin\n", 1, "UNEXPECTED END OF LINE"},
      {head + "TITLE \"Never closed\n", 3, "UNEXPECTED END OF LINE"},
      {"FILE missing.bin BINARY\n", 1, "FILE NOT FOUND: \"missing.bin\""},
      {"INDEX 01 00:00:00\n", 1, "NO CURRENT TRACK FOR COMMAND \"INDEX\""},
      {"TRACK 01 AUDIO\nPREGAP 00:02:00\n", 2, "NO CURRENT TRACK FOR COMMAND \"PREGAP\""},
      {"FILE a.bin BINARY\nPOSTGAP 00:02:00\n", 2, "NO CURRENT TRACK FOR COMMAND \"POSTGAP\""},
      {"FILE a.bin BINARY\nflags DCP\n", 2, "NO CURRENT TRACK FOR COMMAND \"FLAGS\""},
      {"FILE a.bin BINARY\n\nBOGUS\n", 3, "INVALID COMMAND \"BOGUS\""},  // the blank line counts
  };
  // The cases run on one parser, so each one also shows that the error text and line number of the
  // case before are replaced.
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.sheet)) << c.sheet;
    EXPECT_EQ(status.LastError, c.error) << c.sheet;
    EXPECT_EQ(status.LineNumber, c.line) << c.sheet;
  }
}

TEST_F(CueSheetParserTest, FilesThatCannotBeUsedAreLoggedAndTheReasonGiven) {
  Binary("a.bin", 100);
  struct Case {
    std::string line;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      // After a quoted name the type counts only as written.
      {"FILE \"a.bin\" binary", "a.bin", "UNKNOWN FILE TYPE \"binary\""},
      {"FILE \"a.bin\"", "a.bin", "UNKNOWN FILE TYPE \"\""},
      {"FILE a.bin OGG", "a.bin", "UNKNOWN FILE TYPE \"OGG\""},
      // An audio file's content decides, whatever the word.
      {"FILE a.bin MP3", "a.bin", "NOT AN AUDIO FILE"},
  };
  for (const Case& c : cases) {
    // The log belongs to the test and Load does not empty it; without this the comparison below
    // would see the lines of earlier cases too.
    log.clear();
    EXPECT_FALSE(Load("TITLE x\n" + c.line + "\n")) << c.line;
    const std::string path = (folder / c.path).string();
    // The message gives the path the file was found at, not the name written in the sheet.
    EXPECT_EQ(status.LastError, "CAN'T USE FILE \"" + path + "\": " + c.reason) << c.line;
    EXPECT_EQ(status.LineNumber, 2) << c.line;
    EXPECT_EQ(log, (std::vector<LogLine>{{">>> ERROR: GETTING FILE INFO \"" + path + "\"", 4}})) << c.line;
  }
}

TEST_F(CueSheetParserTest, RipperLinesAreKeptForTheDiscAndItsTracks) {
  Binary("a.bin", 1000);
  ASSERT_TRUE(
      Load("REM GENRE Rock\n"
           "REM DATE 1999\n"
           "rem COMMENT \"ExactAudioCopy v1.6\"\n"
           "CATALOG 0724384260927\n"
           "PERFORMER \"The Band\"\n"
           "TITLE \"An \"Album\" Title\"\n"
           "SONGWRITER Somebody Else\n"
           "CDTEXTFILE \"disc.cdt\"\n"
           "FILE a.bin BINARY\n"
           "  TRACK 01 AUDIO\n"
           "    TITLE \"First\"\n"
           "    PERFORMER \"\"\n"
           "    ISRC usabc9912345\n"
           "    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n"
           "    title Second song\n"
           "    SONGWRITER \"Writer\"\n"
           "    INDEX 01 00:05:00\n"));
  // Neither the REM lines nor the CDTEXTFILE that does not exist leave anything in the log.
  EXPECT_EQ(log, std::vector<LogLine>{});
  const TDiscText& disc = store->Compilation.DiscText();
  // Inner quotes are kept: the text ends at the last quote of the line, not at the next one after
  // the opening quote.
  EXPECT_EQ(disc.Title, "An \"Album\" Title");
  // The same command sets the disc's text before the first TRACK and that track's text after it,
  // so "The Band" stays here.
  EXPECT_EQ(disc.Performer, "The Band");
  EXPECT_EQ(disc.SongWriter, "Somebody Else");
  EXPECT_EQ(disc.Catalog, "0724384260927");
  EXPECT_EQ(disc.CdTextFile, "disc.cdt");  // not there: kept as written
  const TTrack& first = *File(0)->FirstTrack;
  EXPECT_EQ(first.Title, "First");
  // An empty quoted text is accepted and stays empty; the disc's performer is not copied into the
  // track.
  EXPECT_EQ(first.Performer, "");
  // Written in lower case in the sheet and stored in capitals.
  EXPECT_EQ(first.Isrc, "USABC9912345");
  const TTrack& second = *first.Next;
  EXPECT_EQ(second.Title, "Second song");
  EXPECT_EQ(second.SongWriter, "Writer");
  EXPECT_EQ(second.Isrc, "");
}

// UTF-8 with or without a byte-order mark, or Windows-1252 as Windows programs save it.
TEST_F(CueSheetParserTest, SheetsInEveryEncodingFindTheirFiles) {
  Binary("Caf\xC3\xA9 \xE2\x80\x93 1.bin", 100);  // "Café – 1.bin", named in UTF-8
  // A lone EF byte is not valid UTF-8, so this file can only be found by the bytes as they stand
  // in the sheet, not by their conversion to UTF-8.
  Binary("Na\xEFve.bin", 100);                    // a name in Latin-1 bytes
  struct Case {
    const char* name;
    std::string sheet;
    std::string title;
    std::string file;
  };
  // In Windows-1252 the byte E9 is é and 96 is the en dash, so the third sheet has to become C3 A9
  // and E2 80 93 to match the file on the disk. In the last case the title is converted while the
  // file name keeps its original byte.
  const Case cases[] = {
      {"UTF-8", "TITLE \"Caf\xC3\xA9\"\nFILE \"Caf\xC3\xA9 \xE2\x80\x93 1.bin\" BINARY\n", "Caf\xC3\xA9",
       "Caf\xC3\xA9 \xE2\x80\x93 1.bin"},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBFPERFORMER x\r\nTITLE \"Caf\xC3\xA9\"\r\nFILE \"Caf\xC3\xA9 \xE2\x80\x93 1.bin\" "
       "BINARY\r\n",
       "Caf\xC3\xA9", "Caf\xC3\xA9 \xE2\x80\x93 1.bin"},
      {"Windows-1252 with CR LF", "TITLE \"Caf\xE9\"\r\nFILE \"Caf\xE9 \x96 1.bin\" BINARY\r\n",
       "Caf\xC3\xA9", "Caf\xC3\xA9 \xE2\x80\x93 1.bin"},
      {"Latin-1 name on the disk", "TITLE \"Caf\xE9\"\nFILE \"Na\xEFve.bin\" BINARY\n", "Caf\xC3\xA9",
       "Na\xEFve.bin"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(c.sheet)) << c.name << ": " << status.LastError;
    EXPECT_EQ(store->Compilation.DiscText().Title, c.title) << c.name;
    EXPECT_EQ(File(0)->FileName, (folder / c.file).string()) << c.name;
  }
}

TEST_F(CueSheetParserTest, FlagsLookAtTheFirstThreeWordsOnly) {
  Binary("a.bin", 100);
  struct Case {
    const char* line;
    bool copyPermitted, preEmphasis, fourChannel;
  };
  // In the third case SCMS, DCP and PRE use up the three words, so 4CH is not looked at. SCMS sets
  // none of these flags but still takes a place.
  const Case cases[] = {
      {"FLAGS DCP PRE", true, true, false},
      {"FLAGS 4ch", false, false, true},
      {"FLAGS SCMS DCP PRE 4CH", true, true, false},
      {"FLAGS  PRE 4CH", false, true, true},
      {"FLAGS", false, false, false},
  };
  for (const Case& c : cases) {
    // The first FLAGS line sets all three flags, so each false in the table shows that a later
    // FLAGS line replaces the earlier one instead of adding to it; a bare FLAGS clears them all.
    ASSERT_TRUE(Load(std::string("FILE a.bin BINARY\nTRACK 01 AUDIO\nFLAGS DCP PRE 4CH\n") + c.line + "\n"));
    const TTrack& track = *File(0)->FirstTrack;
    EXPECT_EQ(track.CopyPermitted, c.copyPermitted) << c.line;
    EXPECT_EQ(track.PreEmphasis, c.preEmphasis) << c.line;
    EXPECT_EQ(track.FourChannel, c.fourChannel) << c.line;
  }
}

TEST_F(CueSheetParserTest, BadTimesRaiseAConversionErrorAtTheirLine) {
  Binary("a.bin", 100);
  // The fields have fixed places: the minutes are the first two characters, so "0:02:00" fails on
  // '0:' and is not read as zero minutes.
  const std::pair<const char*, const char*> cases[] = {
      {"INDEX 01 0:02:00", "'0:' is not a valid integer value"},
      {"INDEX 01  00:02:00", "'' is not a valid integer value"},  // the time follows the first space
      {"INDEX 01", "'' is not a valid integer value"},
      {"PREGAP 00:xx:00", "'xx' is not a valid integer value"},
      {"POSTGAP 1", "'' is not a valid integer value"},
  };
  for (const auto& [line, message] : cases) {
    try {
      // The error leaves Load as an exception, so reaching the next statement is itself the
      // failure.
      Load(std::string("FILE a.bin BINARY\nTRACK 01 AUDIO\n") + line + "\nREM never read\n");
      ADD_FAILURE() << "no error for " << line;
    } catch (const TConversionError& error) {
      EXPECT_STREQ(error.what(), message) << line;
      EXPECT_EQ(status.LineNumber, 3) << line;
    }
  }
}

TEST_F(CueSheetParserTest, IndexTimesEndAtASpaceOrSemicolon) {
  Binary("a.bin", 1000);
  ASSERT_TRUE(
      Load("FILE a.bin BINARY\nTRACK 01 AUDIO\n"
           "INDEX 01 00:00:10;comment\n"
           "INDEX 02 00:00:20 trailing words\n"));
  const TFiles& file = *File(0);
  ASSERT_EQ(file.IndexCount, 2);
  // Ten frames: the semicolon ends the time, and the comment after it is not taken as part of the
  // number.
  EXPECT_EQ(file.IndexStart[0], 10u);
  EXPECT_EQ(file.IndexStart[1], 20u);
  EXPECT_EQ(status.LineNumber, 4);
}

TEST_F(CueSheetParserTest, SourceFilesAreFoundInTheCueFolderFirst) {
  // 2352 bytes of samples are one sector; the file of the same name made further down has three,
  // so the sector count tells which of them was used.
  Wave("a.wav", 2352);
  // The folders in the sheet do not exist here, so the bare name is looked for beside the cue
  // sheet, with backslashes and slashes alike.
  ASSERT_TRUE(Load("FILE \"C:\\elsewhere\\a.wav\" WAVE\n"));
  EXPECT_EQ(File(0)->FileName, (folder / "a.wav").string());
  ASSERT_TRUE(Load("FILE /no/such/folder/a.wav WAVE\n"));
  EXPECT_EQ(File(0)->FileName, (folder / "a.wav").string());
  std::filesystem::create_directory(folder / "disc 1");
  Wave("disc 1/b.wav", 2352);
  // The backslash is read as a folder separator, and the subfolder is kept when the path does
  // exist under the cue folder.
  ASSERT_TRUE(Load("FILE \"disc 1\\b.wav\" WAVE\n"));
  EXPECT_EQ(File(0)->FileName, (folder / "disc 1/b.wav").string());

  // A file of the same name in the folder the user stands in is not the album's.
  TempFolder elsewhere;
  elsewhere.WriteFile("a.wav", MakeWave(std::vector<std::byte>(2352 * 3)));
  elsewhere.WriteFile("only-here.wav", MakeWave(std::vector<std::byte>(2352 * 3)));
  // Declared after `elsewhere`, so it is destroyed first and the process has left that folder by
  // the time the folder object goes.
  const CurrentFolder inside(elsewhere.Path());
  ASSERT_TRUE(Load("FILE a.wav WAVE\n"));
  EXPECT_EQ(File(0)->FileName, (folder / "a.wav").string());
  EXPECT_EQ(File(0)->Sectors, 1);
  // Where the cue folder has none, the current folder's is still found.
  ASSERT_TRUE(Load("FILE only-here.wav WAVE\n"));
  // A file found through the current folder keeps the name as written, without a folder in front.
  EXPECT_EQ(File(0)->FileName, "only-here.wav");
  // A folder is not the file; a FIFO is, and is refused without blocking the load.
  std::filesystem::create_directory(folder / "sub");
  EXPECT_FALSE(Load("FILE sub BINARY\n"));
  EXPECT_EQ(status.LastError, "FILE NOT FOUND: \"sub\"");
  // A pipe with no writer would block a plain open for reading, so the load has to see what kind
  // of file it is before opening it that way.
  ASSERT_EQ(mkfifo((folder / "pipe.wav").c_str(), 0600), 0);
  EXPECT_FALSE(Load("FILE pipe.wav WAVE\n"));
  EXPECT_EQ(status.LastError,
            "CAN'T USE FILE \"" + (folder / "pipe.wav").string() + "\": IT IS A PIPE (FIFO), NOT A FILE");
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
  // The middle line holds only blanks and still counts.
  EXPECT_EQ(status.LineNumber, 3);
  EXPECT_EQ(TrackCount(*File(0)), 1);
}

TEST_F(CueSheetParserTest, ALoadStartsAfreshAndAFailureKeepsWhatCameBefore) {
  Binary("a.bin", 100);
  Binary("b.bin", 100);
  ASSERT_FALSE(Load("FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.bin BINARY\nBOGUS x\n"));
  ASSERT_NE(File(1), nullptr);
  EXPECT_EQ(TrackCount(*File(0)), 1);
  EXPECT_EQ(File(0)->IndexCount, 1);
  EXPECT_EQ(File(1)->FirstTrack, nullptr);

  // Planted by hand, so that the zeros below show that a load resets the layout's counts as well
  // as the compilation.
  store->Layout.FileQueueCount = 3;
  store->Layout.CueSheetCount = 5;
  // An empty sheet is no error: it loads as a compilation without files, with no line read.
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
  // The first TRACK has no file to belong to and is passed over without failing the load; only
  // TRACK 02 is counted.
  ASSERT_TRUE(Load("TRACK 01 AUDIO\nFILE a.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"));
  EXPECT_EQ(TrackCount(*File(0)), 1);
}

TEST_F(CueSheetParserTest, AMissingCueSheetRaisesAnIOError) {
  // Calls the parser directly, because the fixture's Load would create the sheet first.
  EXPECT_THROW(parser.Load(folder / "missing.cue"), TFileIOError);
  // On Linux a folder can be opened for reading and fails only when read, so a check of the open
  // alone would not raise this error.
  EXPECT_THROW(parser.Load(folder.Path()), TFileIOError);
}

}  // namespace
}  // namespace corvane
