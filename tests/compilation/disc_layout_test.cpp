#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "compilation/compilation_store.h"
#include "compilation/cue_sheet_parser.h"
#include "compilation/disc_limits.h"
#include "compilation/disc_layout.h"
#include "compilation/disc_units.h"
#include "source_files_fixture.h"
#include "support/temp_folder.h"
#include "support/wave_file_writer.h"

namespace corvane {

// Hexadecimal bytes, decimal address, as drives' documentation writes cue sheets.
void PrintTo(const TCueSheetEntry& e, std::ostream* out) {
  *out << std::hex << int{e.CtlAdr} << " " << int{e.Tno} << " " << int{e.Index} << " " << int{e.DataForm}
       << " " << int{e.Scms} << std::dec << " " << int{e.Minutes} << ":" << int{e.Seconds} << ":"
       << int{e.Frames};
}

namespace {

using test::MakeWave;
using test::TempFolder;

// Job sizes add up to zero or more, so a negative start value shows whether a layout wrote the
// total at all.
constexpr std::int64_t kUntouched = -12345;

// The fixed 0 fills the Scms field, so a comparison with an expected entry also demands that this
// field is zero.
TCueSheetEntry Entry(std::uint8_t ctl, std::uint8_t tno, std::uint8_t index, std::uint8_t form,
                     std::uint8_t m, std::uint8_t s, std::uint8_t f) {
  return TCueSheetEntry{ctl, tno, index, form, 0, m, s, f};
}

// The part of a queue entry that most tests compare, all five fields at once. DataEnd is left out;
// WaveJobsStopAtTheEndOfTheAudio reads it from the queue itself.
struct Job {
  std::string fileName;
  std::uint8_t kind;
  std::int64_t offset;
  std::int64_t size;
  bool trackEnd;
  friend bool operator==(const Job&, const Job&) = default;
};

// Used by GoogleTest in failure messages. The kind is widened to int because a std::uint8_t would
// be streamed as a character.
std::ostream& operator<<(std::ostream& out, const Job& job) {
  return out << "{\"" << job.fileName << "\", kind " << int{job.kind} << ", " << job.offset << ", "
             << job.size << (job.trackEnd ? ", end" : "") << "}";
}

// GoogleTest builds a new fixture object for each test, so a test starts with its own store and an
// untouched total. Within one test the store keeps its content until LoadCue or Clear replaces it.
class DiscLayoutTest : public test::SourceFilesFixture {
 protected:
  // A failed ASSERT here leaves this helper but not the calling test, which then goes on to its
  // own check of Layout. Loading a second sheet replaces the compilation of the first, which
  // several tests rely on.
  void LoadCue(const std::string& text) {
    TCueLoadStatus status;
    TCueSheetParser parser(*store, status, nullptr);
    ASSERT_TRUE(parser.Load(folder.WriteFile("disc.cue", text))) << status.LastError;
  }
  // The main window's way: one track per WAV file, two seconds of pregap each.
  void AddWaveTracks(const std::vector<std::string>& paths) {
    // The order matters: a track goes to the file added last, and index and pregap go to the track
    // added last. 150 frames are two seconds.
    for (const std::string& path : paths) {
      ASSERT_TRUE(store->Compilation.AddFile(path, kSourceWave));
      store->Compilation.AddTrack(ttAudio);
      ASSERT_TRUE(store->Compilation.AddIndex(0, 0, 0));
      ASSERT_TRUE(store->Compilation.SetPregap(150));
    }
  }
  // False lays out for session at once, true for track at once. The tables land in store->Layout,
  // and totalBytes is written when the layout succeeds; a refusal leaves it as it was.
  TLayoutResult Layout(bool trackAtOnce) {
    return BuildLayout(store->Compilation, trackAtOnce, store->Layout, totalBytes);
  }
  // The table has a fixed size, so the count decides which entries belong to the result. The copy
  // stays valid when a later Layout call rewrites the table.
  std::vector<TCueSheetEntry> CueSheet() const {
    return {store->Layout.CueSheet.begin(), store->Layout.CueSheet.begin() + store->Layout.CueSheetCount};
  }
  // Copies the counted entries in queue order, so a comparison checks the order of the jobs as
  // well as their content.
  std::vector<Job> Queue() const {
    std::vector<Job> jobs;
    for (int i = 0; i < store->Layout.FileQueueCount; ++i) {
      const TFilesQue& e = store->Layout.FileQueue[i];
      jobs.push_back({e.FileName, e.Kind, e.Offset, e.Size, e.TrackEnd});
    }
    return jobs;
  }
  // In session at once this sum equals totalBytes, because silence is queued as jobs too. In track
  // at once the total is 352800 bytes higher: 150 sectors are counted without a job.
  std::int64_t QueueBytes() const {
    std::int64_t sum = 0;
    for (const Job& job : Queue()) sum += job.size;
    return sum;
  }

  std::unique_ptr<TCompilationStore> store = std::make_unique<TCompilationStore>();
  std::int64_t totalBytes = kUntouched;
};

// With a 30000-sector image, track 1 has 13500 sectors up to INDEX 00 of track 2, the gap has 150,
// and track 2 has the remaining 16350.
const char kSixLineSheet[] =
    "FILE image.bin BINARY\n"
    "TRACK 01 AUDIO\n"
    "INDEX 01 00:00:00\n"
    "TRACK 02 AUDIO\n"
    "INDEX 00 03:00:00\n"
    "INDEX 01 03:02:00\n";

TEST_F(DiscLayoutTest, TwoWaveFilesSessionAtOnce) {
  const std::string a = Wave("a.wav", 100 * 2352);
  const std::string b = Wave("b.wav", 200 * 2352);
  AddWaveTracks({a, b});

  ASSERT_EQ(Layout(false), lrDone);
  // The first track starts after 150 sectors of lead silence and 150 of its own pregap, at
  // 0:04:00. Adding 100 sectors of audio gives 400, or 0:05:25; the second pregap leads to 550, or
  // 0:07:25; 200 more give the lead-out at 750, or 0:10:00.
  EXPECT_EQ(CueSheet(), (std::vector<TCueSheetEntry>{
                            Entry(0x01, 0x00, 0, 0x01, 0, 0, 0),
                            Entry(0x01, 0x01, 0, 0x00, 0, 0, 0),
                            Entry(0x01, 0x01, 1, 0x00, 0, 4, 0),
                            Entry(0x01, 0x02, 0, 0x00, 0, 5, 25),
                            Entry(0x01, 0x02, 1, 0x00, 0, 7, 25),
                            Entry(0x01, 0xAA, 1, 0x01, 0, 10, 0),
                        }));
  // Jobs without a file name are silence: kind 7 for the block that opens the disc, kind 5 for a
  // pregap. Offset 44 skips the WAV header, and the end flag sits on the last job of a track.
  EXPECT_EQ(Queue(), (std::vector<Job>{
                         {"", 7, 0, 352800, false},
                         {"", 5, 0, 352800, false},
                         {a, 7, 44, 235200, true},
                         {"", 5, 0, 352800, false},
                         {b, 7, 44, 470400, true},
                     }));
  EXPECT_EQ(totalBytes, 1764000);
  EXPECT_EQ(totalBytes, QueueBytes());
}

TEST_F(DiscLayoutTest, TwoWaveFilesTrackAtOnceQueueBothFilesWhole) {
  const std::string a = Wave("a.wav", 100 * 2352);
  const std::string b = Wave("b.wav", 200 * 2352);
  AddWaveTracks({a, b});

  ASSERT_EQ(Layout(true), lrDone);
  EXPECT_EQ(Queue(), (std::vector<Job>{{a, 0, 44, 235200, true}, {b, 0, 44, 470400, true}}));
  // Neither pregap is queued here, and the extra 352800 bytes are counted once, not once for each
  // track.
  EXPECT_EQ(totalBytes, 352800 + 235200 + 470400);
  EXPECT_EQ(CueSheet().size(), 6u);
}

TEST_F(DiscLayoutTest, SixLineSheetSessionAtOnce) {
  const std::string image = Binary("image.bin", 30000);
  LoadCue(kSixLineSheet);

  ASSERT_EQ(Layout(false), lrDone);
  // INDEX 00 of track 2 lies at 150 + 13500 = 13650 sectors, or 3:02:00, and its INDEX 01 150
  // sectors later. The lead-out is at 150 + 30000 = 30150, or 6:42:00.
  EXPECT_EQ(CueSheet(), (std::vector<TCueSheetEntry>{
                            Entry(0x01, 0x00, 0, 0x01, 0, 0, 0),
                            Entry(0x01, 0x01, 0, 0x00, 0, 0, 0),
                            Entry(0x01, 0x01, 1, 0x00, 0, 2, 0),
                            Entry(0x01, 0x02, 0, 0x00, 3, 2, 0),
                            Entry(0x01, 0x02, 1, 0x00, 3, 4, 0),
                            Entry(0x01, 0xAA, 1, 0x01, 6, 42, 0),
                        }));
  // The gap is read from the image, not replaced by silence, and it opens track 2. The end flag of
  // track 1 therefore stands on the job before it.
  EXPECT_EQ(Queue(), (std::vector<Job>{
                         {"", 7, 0, 352800, false},
                         {image, 7, 0, 31752000, true},
                         {image, 7, 31752000, 352800, false},
                         {image, 7, 32104800, 38455200, true},
                     }));
  EXPECT_EQ(totalBytes, 70912800);
}

TEST_F(DiscLayoutTest, SixLineSheetTrackAtOnceEndsTrackOneWithTheNextTracksGap) {
  const std::string image = Binary("image.bin", 30000);
  LoadCue(kSixLineSheet);

  // The drive writes the two seconds before track 2 itself; the audio of its INDEX 00 would be
  // lost there, so it closes track 1.
  ASSERT_EQ(Layout(true), lrDone);
  // The same three byte ranges as in session at once, but the end flag of track 1 has moved from
  // the first job to the gap's job.
  EXPECT_EQ(Queue(), (std::vector<Job>{{image, 2, 0, 31752000, false},
                                       {image, 2, 31752000, 352800, true},
                                       {image, 2, 32104800, 38455200, true}}));
  ASSERT_EQ(store->Layout.MovedGaps.size(), 1u);
  EXPECT_EQ(store->Layout.MovedGaps[0].Track, 2);
  EXPECT_EQ(store->Layout.MovedGaps[0].Sectors, 150);
  EXPECT_EQ(totalBytes, 352800 + QueueBytes());
}

TEST_F(DiscLayoutTest, GapsAreSilenceThatAdvancesTheAddresses) {
  const std::string image = Binary("image.bin", 1000);
  LoadCue(
      "FILE image.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPOSTGAP 00:00:30\n"
      "TRACK 02 AUDIO\nPREGAP 00:01:00\nINDEX 01 00:06:00\n");

  ASSERT_EQ(Layout(false), lrDone);
  // The postgap gets no entry of its own but pushes track 2 back: 150 + 450 + 30 = 630 sectors, or
  // 0:08:30. The pregap adds 75, giving 0:09:30, and the last 550 sectors lead to 1255, or
  // 0:16:55.
  EXPECT_EQ(CueSheet(), (std::vector<TCueSheetEntry>{
                            Entry(0x01, 0x00, 0, 0x01, 0, 0, 0),
                            Entry(0x01, 0x01, 0, 0x00, 0, 0, 0),
                            Entry(0x01, 0x01, 1, 0x00, 0, 2, 0),
                            Entry(0x01, 0x02, 0, 0x00, 0, 8, 30),
                            Entry(0x01, 0x02, 1, 0x00, 0, 9, 30),
                            Entry(0x01, 0xAA, 1, 0x01, 0, 16, 55),
                        }));
  // Kind 6 is the postgap. It carries the end flag of track 1, while the pregap after it already
  // belongs to track 2. The image is read without a break in its offsets, since neither gap takes
  // anything from the file.
  EXPECT_EQ(Queue(), (std::vector<Job>{
                         {"", 7, 0, 352800, false},
                         {image, 7, 0, 450 * 2352, false},
                         {"", 6, 0, 30 * 2352, true},
                         {"", 5, 0, 75 * 2352, false},
                         {image, 7, 450 * 2352, 550 * 2352, true},
                     }));
  EXPECT_EQ(totalBytes, QueueBytes());

  // Track at once leaves the pregap to the drive and ends a track with its postgap.
  ASSERT_EQ(Layout(true), lrDone);
  EXPECT_EQ(Queue(), (std::vector<Job>{{image, 2, 0, 450 * 2352, false},
                                       {"", 6, 0, 30 * 2352, true},
                                       {image, 2, 450 * 2352, 550 * 2352, true}}));
  // 1030 is the 1000 sectors of the image plus 30 of postgap; the 75 of pregap are not counted.
  EXPECT_EQ(totalBytes, 352800 + 1030 * 2352);
  // A moved gap is reported for audio under INDEX 00, not for silence asked for by PREGAP.
  EXPECT_TRUE(store->Layout.MovedGaps.empty());
}

TEST_F(DiscLayoutTest, FlagsMakeTheControlByte) {
  Binary("image.bin", 1000);
  LoadCue(
      "FILE image.bin BINARY\nTRACK 01 AUDIO\nFLAGS DCP PRE\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nFLAGS 4CH\nINDEX 01 00:05:00\n");
  ASSERT_EQ(Layout(false), lrDone);
  const std::vector<TCueSheetEntry> cue = CueSheet();
  // Five entries, because track 2 has neither an INDEX 00 nor a pregap and so gets no index 0
  // line. The assertion also guards the subscripts below.
  ASSERT_EQ(cue.size(), 5u);
  // DCP and PRE together raise the plain audio value 0x01 to 0x31, and 4CH raises it to 0x81. The
  // lead-in takes the value of the first track.
  EXPECT_EQ(cue[0].CtlAdr, 0x31);
  EXPECT_EQ(cue[2].CtlAdr, 0x31);
  EXPECT_EQ(cue[3].CtlAdr, 0x81);
  EXPECT_EQ(cue[4].CtlAdr, 0x81);  // the lead-out takes the last track's
}

TEST_F(DiscLayoutTest, IndexZeroIsThePregapInEveryKindOfFile) {
  Binary("image.bin", 1000);
  Wave("song.wav", 1000 * 2352);
  // INDEX 05 follows INDEX 01 directly, so the expected sheet shows that the numbers written in
  // the text are not passed through. Track 3 has no INDEX 00 and gets no index 0 entry.
  const char* body =
      "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nINDEX 00 00:05:00\nINDEX 01 00:06:00\nINDEX 05 00:07:00\n"
      "TRACK 03 AUDIO\nINDEX 01 00:08:00\nINDEX 02 00:09:00\n";
  // Both files hold 1000 sectors of audio, so one table of addresses has to fit both kinds, with
  // the lead-out at 150 + 1000 = 1150, or 0:15:25.
  for (const char* file : {"FILE song.wav WAVE\n", "FILE image.bin BINARY\n"}) {
    LoadCue(std::string(file) + body);
    ASSERT_EQ(Layout(false), lrDone);
    EXPECT_EQ(CueSheet(), (std::vector<TCueSheetEntry>{
                              Entry(0x01, 0x00, 0, 0x01, 0, 0, 0),
                              Entry(0x01, 0x01, 0, 0x00, 0, 0, 0),
                              Entry(0x01, 0x01, 1, 0x00, 0, 2, 0),
                              Entry(0x01, 0x02, 0, 0x00, 0, 7, 0),
                              Entry(0x01, 0x02, 1, 0x00, 0, 8, 0),
                              Entry(0x01, 0x02, 2, 0x00, 0, 9, 0),  // further indexes count on from 2
                              Entry(0x01, 0x03, 1, 0x00, 0, 10, 0),
                              Entry(0x01, 0x03, 2, 0x00, 0, 11, 0),
                              Entry(0x01, 0xAA, 1, 0x01, 0, 15, 25),
                          }))
        << file;
  }
}

// Track 1's INDEX 00 audio plays before its INDEX 01, from the disc's first block on.
TEST_F(DiscLayoutTest, AHiddenFirstTrackStaysInTrackOnesPregap) {
  const std::string image = Binary("image.bin", 1000);
  const std::string hidden = Binary("hidden.bin", 750);
  const std::string rest = Binary("rest.bin", 250);
  // Hidden audio counts as pregap: INDEX 01 of track 1 comes at 150 + 750 = 900 sectors, or
  // 0:12:00, while index 0 stays at zero.
  const std::vector<TCueSheetEntry> expected{
      Entry(0x01, 0x00, 0, 0x01, 0, 0, 0),   Entry(0x01, 0x01, 0, 0x00, 0, 0, 0),
      Entry(0x01, 0x01, 1, 0x00, 0, 12, 0),  Entry(0x01, 0x02, 1, 0x00, 0, 13, 0),
      Entry(0x01, 0xAA, 1, 0x01, 0, 15, 25),
  };
  struct Case {
    const char* sheet;
    std::vector<Job> trackAtOnce;
  };
  // The hidden audio lies once in the same file as INDEX 01 and once in a file of its own. The
  // sizes 750 + 250 match the single image of 1000 sectors, so both sheets must give the same
  // addresses.
  const Case cases[] = {
      {"FILE image.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:10:00\n"
       "TRACK 02 AUDIO\nINDEX 01 00:11:00\n",
       {{image, 2, 0, 750 * 2352, false},
        {image, 2, 750 * 2352, 75 * 2352, true},
        {image, 2, 825 * 2352, 175 * 2352, true}}},
      {"FILE hidden.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n"
       "FILE rest.bin BINARY\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n",
       {{hidden, 2, 0, 750 * 2352, false},
        {rest, 2, 0, 75 * 2352, true},
        {rest, 2, 75 * 2352, 175 * 2352, true}}},
  };
  for (const Case& c : cases) {
    LoadCue(c.sheet);
    ASSERT_EQ(Layout(false), lrDone) << c.sheet;
    EXPECT_EQ(CueSheet(), expected) << c.sheet;
    EXPECT_EQ(totalBytes, (150 + 1000) * 2352) << c.sheet;
    EXPECT_EQ(totalBytes, QueueBytes()) << c.sheet;
    // Track at once writes the hidden audio as the start of track 1, and says so.
    ASSERT_EQ(Layout(true), lrDone) << c.sheet;
    // Two jobs make up track 1, and the end flag waits for the second, even when the first one
    // reads from another file.
    EXPECT_EQ(Queue(), c.trackAtOnce) << c.sheet;
    ASSERT_EQ(store->Layout.MovedGaps.size(), 1u) << c.sheet;
    // The entry names the track that owned the INDEX 00. Here the audio stays in that same track,
    // whereas the gap of a later track ends up in the track before it.
    EXPECT_EQ(store->Layout.MovedGaps[0].Track, 1) << c.sheet;
    EXPECT_EQ(store->Layout.MovedGaps[0].Sectors, 750) << c.sheet;
  }
}

// Rippers append each gap to the file before: INDEX 01 then stands in the next file.
TEST_F(DiscLayoutTest, ATrackGoesOnIntoTheNextFileAsIfTheFilesWereOne) {
  // The three small files add up to the whole one, and the gaps start at the same places: 00:12:00
  // is sector 900, 00:13:25 is 1000, 00:25:25 is 1900 and 00:26:50 is 2000.
  const std::string whole = Binary("whole.bin", 3000);
  const std::string a = Binary("a.bin", 1000);
  const std::string b = Binary("b.bin", 1000);
  const std::string c = Binary("c.bin", 1000);
  LoadCue(
      "FILE whole.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nINDEX 00 00:12:00\nINDEX 01 00:13:25\n"
      "TRACK 03 AUDIO\nINDEX 00 00:25:25\nINDEX 01 00:26:50\n");
  ASSERT_EQ(Layout(false), lrDone);
  // Kept before the second LoadCue, because the next layout overwrites both the table and the
  // total. The queues are not compared, since their file names and cuts differ.
  const std::vector<TCueSheetEntry> oneFile = CueSheet();
  const std::int64_t oneFileBytes = totalBytes;

  LoadCue(
      "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:12:00\n"
      "FILE b.bin BINARY\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 00 00:12:00\n"
      "FILE c.bin BINARY\nINDEX 01 00:00:00\n");
  ASSERT_EQ(Layout(false), lrDone);
  EXPECT_EQ(CueSheet(), oneFile);
  EXPECT_EQ(totalBytes, oneFileBytes);
  // The last 100 sectors of a.bin belong to track 2, so their job has no end flag and the track
  // ends in b.bin.
  EXPECT_EQ(Queue(), (std::vector<Job>{
                         {"", 7, 0, 352800, false},
                         {a, 7, 0, 900 * 2352, true},
                         {a, 7, 900 * 2352, 100 * 2352, false},
                         {b, 7, 0, 900 * 2352, true},
                         {b, 7, 900 * 2352, 100 * 2352, false},
                         {c, 7, 0, 1000 * 2352, true},
                     }));

  ASSERT_EQ(Layout(true), lrDone);
  // With the gaps moved to the track before, each track now ends where its file ends.
  EXPECT_EQ(Queue(), (std::vector<Job>{
                         {a, 2, 0, 900 * 2352, false},
                         {a, 2, 900 * 2352, 100 * 2352, true},
                         {b, 2, 0, 900 * 2352, false},
                         {b, 2, 900 * 2352, 100 * 2352, true},
                         {c, 2, 0, 1000 * 2352, true},
                     }));
  // Entry 0 belongs to track 2 and entry 1 to track 3; track 1 has no INDEX 00 and adds none.
  ASSERT_EQ(store->Layout.MovedGaps.size(), 2u);
  EXPECT_EQ(store->Layout.MovedGaps[1].Track, 3);
  EXPECT_EQ(store->Layout.MovedGaps[1].Sectors, 100);
}

// The lead-in and the lead-out take the first track's data form; each track is sent in its own,
// so that the drive writes audio as audio and data as data on a disc that holds both.
TEST_F(DiscLayoutTest, EachTrackHasItsOwnDataFormAndTheLeadInAndOutTheFirstTracks) {
  Binary("image.bin", 1000);
  LoadCue(
      "FILE image.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nINDEX 01 00:05:00\n");
  ASSERT_EQ(Layout(true), lrDone);
  EXPECT_EQ(CueSheet(), (std::vector<TCueSheetEntry>{
                            Entry(0x41, 0x00, 0, 0x14, 0, 0, 0),
                            Entry(0x41, 0x01, 0, 0x10, 0, 0, 0),
                            Entry(0x41, 0x01, 1, 0x10, 0, 2, 0),
                            Entry(0x01, 0x02, 1, 0x00, 0, 7, 0),
                            Entry(0x01, 0xAA, 1, 0x14, 0, 15, 25),
                        }));
  EXPECT_EQ(Queue()[0].size, 375 * 2048);

  LoadCue(
      "FILE image.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
      "TRACK 02 MODE2/2352\nINDEX 01 00:05:00\n");
  ASSERT_EQ(Layout(false), lrDone);
  for (const TCueSheetEntry& entry : CueSheet()) {
    const std::uint8_t expected = entry.Tno == 0 || entry.Tno == 0xAA ? 0x14 : entry.Tno == 1 ? 0x11 : 0x21;
    EXPECT_EQ(entry.DataForm, expected) << ::testing::PrintToString(entry);
    EXPECT_EQ(entry.CtlAdr, 0x41) << ::testing::PrintToString(entry);
  }
}

TEST_F(DiscLayoutTest, APartBeforeTheFirstIndexIsNeitherBurnedNorAddressed) {
  const std::string a = Binary("a.bin", 1000);
  const std::string b = Binary("b.bin", 1000);
  const std::string w = Wave("w.wav", 1000 * 2352);
  LoadCue(
      "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:10\n"
      "FILE b.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:20\n"
      "FILE w.wav WAVE\nTRACK 03 AUDIO\nINDEX 01 00:01:00\n");

  ASSERT_EQ(Layout(false), lrDone);
  // Each job starts at the track's INDEX 01, and its size shrinks by the part skipped: 10 sectors
  // of the first file leave 990. In the WAV file the skipped second is added to the 44 header
  // bytes.
  EXPECT_EQ(Queue(), (std::vector<Job>{
                         {"", 7, 0, 352800, false},
                         {a, 7, 10 * 2352, 990 * 2352, true},
                         {b, 7, 20 * 2352, 980 * 2352, true},
                         {w, 7, 44 + 75 * 2352, 925 * 2352, true},
                     }));
  const std::vector<TCueSheetEntry> cue = CueSheet();
  ASSERT_EQ(cue.size(), 6u);
  EXPECT_EQ(cue[3], Entry(0x01, 2, 1, 0x00, 0, 15, 15));     // 150 + 990
  EXPECT_EQ(cue[4], Entry(0x01, 3, 1, 0x00, 0, 28, 20));     // + 980
  EXPECT_EQ(cue[5], Entry(0x01, 0xAA, 1, 0x01, 0, 40, 45));  // + 925
  EXPECT_EQ(totalBytes, QueueBytes());

  ASSERT_EQ(Layout(true), lrDone);
  // Without an INDEX 00 the skipped parts are not taken into the track before either. The kind
  // follows the file here: 2 for BINARY, 0 for WAVE.
  EXPECT_EQ(Queue(), (std::vector<Job>{
                         {a, 2, 10 * 2352, 990 * 2352, true},
                         {b, 2, 20 * 2352, 980 * 2352, true},
                         {w, 0, 44 + 75 * 2352, 925 * 2352, true},
                     }));
}

TEST_F(DiscLayoutTest, WaveJobsStopAtTheEndOfTheAudio) {
  test::WaveLayout trailing;
  // The chunk puts bytes that are not sound right behind the audio, where a reader filling up the
  // last sector would run into them.
  trailing.chunksAfterData = {test::ExtraChunk{"LIST", std::vector<std::byte>(500, std::byte{0x7F})}};
  // 2360 bytes are one sector and 8 bytes, so the job is rounded up to two sectors, 4704 bytes.
  const std::string w = Wave("w.wav", 2360, trailing);
  AddWaveTracks({w});
  for (const bool trackAtOnce : {false, true}) {
    ASSERT_EQ(Layout(trackAtOnce), lrDone);
    // The job for the file is the last one in both modes; session at once puts silence before it.
    const TFilesQue& job = store->Layout.FileQueue[store->Layout.FileQueueCount - 1];
    EXPECT_EQ(job.FileName, w);
    EXPECT_EQ(job.Size, 2 * 2352);
    // DataEnd is a position in the file, not a length: 44 + 2360 = 2404, well before the end of
    // the job at 44 + 4704.
    EXPECT_EQ(job.DataEnd, 44 + 2360);  // the rest of the last sector is silence
    if (!trackAtOnce) {
      EXPECT_EQ(store->Layout.FileQueue[0].DataEnd, std::numeric_limits<std::int64_t>::max());  // silence
    }
  }
}

TEST_F(DiscLayoutTest, ASecondLayoutGivesTheSameTables) {
  Binary("image.bin", 30000);
  LoadCue(kSixLineSheet);
  for (const bool trackAtOnce : {false, true}) {
    // The compilation is not touched between the two runs, so a count that did not start again
    // from zero would show up as a longer table.
    ASSERT_EQ(Layout(trackAtOnce), lrDone);
    const auto cue = CueSheet();
    const auto queue = Queue();
    const std::int64_t total = totalBytes;
    ASSERT_EQ(Layout(trackAtOnce), lrDone);
    EXPECT_EQ(CueSheet(), cue);
    EXPECT_EQ(Queue(), queue);
    EXPECT_EQ(totalBytes, total);
  }
}

TEST_F(DiscLayoutTest, LayoutsThatCannotBeBurnedAreRefusedEachWithItsOwnResult) {
  const std::string image = Binary("image.bin", 1000);
  // Stays valid through store->Clear(), since the store object itself is not replaced.
  TCompilation& c = store->Compilation;
  // The build step is a function so that it runs after the store has been cleared, not when the
  // table of cases is set up.
  struct Case {
    const char* name;
    bool trackAtOnce;
    std::function<void()> build;
    TLayoutResult result;
  };
  const Case cases[] = {
      {"empty compilation", false, [] {}, lrNoFiles},
      {"file without tracks", false,
       [&] {
         c.AddFile(image, kSourceBinary);
         c.AddTrack(ttAudio);
         c.AddIndexAt(0);
         // The second file gets no track, while the first one is complete.
         c.AddFile(image, kSourceBinary);
       },
       lrFileWithoutTracks},
      {"more than 256 cue sheet entries", true,
       [&] {
         c.AddFile(image, kSourceBinary);
         // Three tracks of 100 indexes each ask for more than 300 entries, well past the limit of
         // 256.
         for (std::uint32_t i = 0; i < 300; ++i) {
           if (i % 100 == 0) c.AddTrack(ttAudio);
           c.AddIndexAt(i);
         }
       },
       lrCueSheetFull},
      {"more than 256 read jobs", false,
       [&] {
         c.AddFile(image, kSourceBinary);
         // Each track needs one job for its audio and one for its postgap, 400 in all. The cue
         // sheet stays within its limit with 203 entries: 200 indexes, track 1's index 0, lead-in
         // and lead-out.
         for (std::uint32_t i = 0; i < 200; ++i) {
           c.AddTrack(ttAudio);
           c.AddIndexAt(i);
           c.SetPostgap(1);
         }
       },
       lrFileQueueFull},
      {"2048-byte sectors session at once", false,
       [&] {
         c.AddFile(image, kSourceBinary);
         c.AddTrack(ttAudio);
         c.AddIndexAt(0);
         // One such track is enough for a refusal, even after an audio track.
         // DataFormsFollowTheFirstTrack lays out the same mode in track at once.
         c.AddTrack(ttMode1_2048);
         c.AddIndexAt(10);
       },
       lrSectorSizeNot2352},
      {"2336-byte sectors session at once", false,
       [&] {
         c.AddFile(image, kSourceBinary);
         c.AddTrack(ttCDI2336);
         c.AddIndexAt(0);
       },
       lrSectorSizeNot2352},
      {"track without an accepted index", true,
       [&] {
         c.AddFile(image, kSourceBinary);
         c.AddTrack(ttAudio);
         c.AddIndexAt(10);
         c.AddTrack(ttAudio);
         c.AddIndexAt(5);  // refused: not after the previous index
         c.AddTrack(ttAudio);
         c.AddIndexAt(20);
       },
       lrTrackWithoutIndex},
      {"first track of mode 4", true,
       [&] {
         c.AddFile(image, kSourceBinary);
         c.AddTrack(ttMode2_2336);
         c.AddIndexAt(0);
       },
       lrUnsupportedTrackMode},
      {"later track of an unknown mode", false,
       [&] {
         c.AddFile(image, kSourceBinary);
         c.AddTrack(ttAudio);
         c.AddIndexAt(0);
         // Expects the unknown mode to be reported as such, and not as a wrong sector size,
         // although this is session at once.
         c.AddTrack(static_cast<TTrackMode>(200));
         c.AddIndexAt(10);
       },
       lrUnsupportedTrackMode},
  };
  for (const Case& t : cases) {
    // The build steps add to whatever the compilation holds, so each case needs an empty one.
    store->Clear();
    t.build();
    // Set again for each case, so that a total written by one case cannot affect the check of the
    // next.
    totalBytes = kUntouched;
    EXPECT_EQ(Layout(t.trackAtOnce), t.result) << t.name;
    EXPECT_EQ(totalBytes, kUntouched) << t.name;
    EXPECT_LE(store->Layout.CueSheetCount, kLayoutTableSize) << t.name;
    EXPECT_LE(store->Layout.FileQueueCount, kLayoutTableSize) << t.name;
    if (t.result == lrCueSheetFull) {
      // A full table is filled to its last slot before the refusal, and the count never passes the
      // size.
      EXPECT_EQ(store->Layout.CueSheetCount, kLayoutTableSize);
    }
    if (t.result == lrFileQueueFull) {
      EXPECT_EQ(store->Layout.FileQueueCount, kLayoutTableSize);
    }
  }
}

// What fits the layout tables can still be more than a CD holds: the limits are checked on what
// the layout measured, with the numbers in the refusal.
TEST_F(DiscLayoutTest, CdLimitsAreMeasuredAndRefusedWithTheirNumbers) {
  const std::string image = Binary("image.bin", 1000);
  TCompilation& c = store->Compilation;
  struct Case {
    const char* name;
    std::function<void()> build;
    std::string refusal;
  };
  const auto tracks = [&](int count) {
    c.AddFile(image, kSourceBinary);
    for (int i = 0; i < count; ++i) {
      c.AddTrack(ttAudio);
      c.AddIndexAt(static_cast<std::uint32_t>(i * 10));
    }
  };
  const Case cases[] = {
      {"99 tracks", [&] { tracks(99); }, ""},
      {"100 tracks", [&] { tracks(100); }, "CAN'T BURN: 100 TRACKS, A CD HOLDS AT MOST 99"},
      {"99 indexes",
       [&] {
         tracks(1);
         for (std::uint32_t i = 1; i < 99; ++i) c.AddIndexAt(i);
         ASSERT_EQ(c.CurrentTrack()->LastIndexNumber, 99);
       },
       ""},
      {"ending at 99:59:74",
       [&] {
         c.AddFile(Binary("long.bin", kLastCdAddress - 150), kSourceBinary);
         c.AddTrack(ttAudio);
         c.AddIndexAt(0);
       },
       ""},
      {"ending a sector later",
       [&] {
         c.AddFile(Binary("long.bin", kLastCdAddress - 149), kSourceBinary);
         c.AddTrack(ttAudio);
         c.AddIndexAt(0);
       },
       "CAN'T BURN: THE COMPILATION ENDS AT 100:00:00, PAST 99:59:74, THE LAST ADDRESS ON A CD"},
      {"304 minutes, past where an address byte wraps",
       [&] {
         c.AddFile(Binary("long.bin", 304 * 4500), kSourceBinary);
         c.AddTrack(ttAudio);
         c.AddIndexAt(0);
       },
       "CAN'T BURN: THE COMPILATION ENDS AT 304:02:00, PAST 99:59:74, THE LAST ADDRESS ON A CD"},
  };
  for (const Case& t : cases) {
    for (const bool trackAtOnce : {false, true}) {
      store->Clear();
      t.build();
      ASSERT_EQ(Layout(trackAtOnce), lrDone) << t.name;
      EXPECT_EQ(CdLimitRefusal(store->Layout), t.refusal) << t.name << (trackAtOnce ? ", TAO" : ", SAO");
    }
  }
  // The compilation numbers no index past 99 itself; a layout that counted more says where.
  TLayoutTables many;
  many.TrackCount = 3;
  many.MostIndexes = 100;
  many.MostIndexesTrack = 2;
  EXPECT_EQ(CdLimitRefusal(many), "CAN'T BURN: TRACK 02 HAS 100 INDEXES, A TRACK HOLDS AT MOST 99");
}

TEST_F(DiscLayoutTest, TheDiscSpaceABurnTakesCountsTheDrivesPregapsByTrackAtOnce) {
  LoadCue(std::string("FILE image.bin BINARY\n") + (Binary("image.bin", 30000), "") +
          "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 03:00:00\nINDEX 01 03:02:00\n"
          "TRACK 03 AUDIO\nINDEX 01 05:00:00\n");
  ASSERT_EQ(Layout(false), lrDone);
  EXPECT_EQ(store->Layout.LeadOut, 150 + 30000);
  ASSERT_EQ(Layout(true), lrDone);
  // The audio once, and the two seconds the drive writes before tracks 2 and 3.
  EXPECT_EQ(store->Layout.TrackAtOnceSectors, 30000 + 2 * 150);
  EXPECT_EQ(store->Layout.TrackCount, 3);
  EXPECT_EQ(CapacityRefusal(30300, 30300), "");
  EXPECT_EQ(CapacityRefusal(30300, 30299),
            "CAN'T BURN: THE COMPILATION NEEDS 06:44:00 (30300 SECTORS), THE DISC HAS 06:43:74 (30299) FREE");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The catalog number comes as two ADR 2 entries before the lead-in, each ISRC as two ADR 3
// entries right before its track's first entry, characters in ASCII; track at once sends no
// cue sheet and gets none of them.
TEST_F(DiscLayoutTest, CatalogNumberAndIsrcsStandWhereTheDriveExpectsThem) {
  Binary("image.bin", 30000);
  LoadCue(
      "CATALOG 0724384260927\nFILE image.bin BINARY\n"
      "TRACK 01 AUDIO\nISRC GBAYE9900001\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nISRC USRC17607839\nINDEX 00 03:00:00\nINDEX 01 03:02:00\n");

  ASSERT_EQ(Layout(false), lrDone);
  EXPECT_EQ(CueSheet(), (std::vector<TCueSheetEntry>{
                            {0x02, '0', '7', '2', '4', '3', '8', '4'},
                            {0x02, '2', '6', '0', '9', '2', '7', 0},
                            Entry(0x01, 0x00, 0, 0x01, 0, 0, 0),
                            {0x03, 1, 'G', 'B', 'A', 'Y', 'E', '9'},
                            {0x03, 1, '9', '0', '0', '0', '0', '1'},
                            Entry(0x01, 0x01, 0, 0x00, 0, 0, 0),
                            Entry(0x01, 0x01, 1, 0x00, 0, 2, 0),
                            {0x03, 2, 'U', 'S', 'R', 'C', '1', '7'},
                            {0x03, 2, '6', '0', '7', '8', '3', '9'},
                            Entry(0x01, 0x02, 0, 0x00, 3, 2, 0),
                            Entry(0x01, 0x02, 1, 0x00, 3, 4, 0),
                            Entry(0x01, 0xAA, 1, 0x01, 6, 42, 0),
                        }));
  ASSERT_EQ(Layout(true), lrDone);
  for (const TCueSheetEntry& entry : CueSheet()) EXPECT_EQ(entry.CtlAdr & 0x0F, 1);

  // A catalog number given apart replaces the sheet's; one that is not 13 digits is left out.
  ASSERT_EQ(BuildLayout(store->Compilation, "12345678901X3", false, store->Layout, totalBytes), lrDone);
  EXPECT_EQ(CueSheet().front(), Entry(0x01, 0x00, 0, 0x01, 0, 0, 0));
}

}  // namespace
}  // namespace corvane
