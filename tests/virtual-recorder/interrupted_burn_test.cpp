// A burn cut short: the recorder destroyed (the provider unloaded) or its process killed with a
// recording under way. The disc is then what a real one would be, in the layout a new recorder
// loads and in what the drive answers.
#include <signal.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "child_process.h"
#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using byte_order::ReadBE32;

constexpr std::size_t kSector = 2352;
constexpr std::int32_t kLeadInStart = -11634;

class InterruptedBurnTest : public RecorderFixture {
 protected:
  std::string LayoutText() const {
    std::ifstream in(folder_.Path() / "drive" / VirtualRecorder::kLayoutFileName);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::uint8_t DiscStatusByte() { return In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34).data[2]; }
  Exchange TrackInformation(std::uint8_t track) { return In({0x52, 0x01, 0, 0, 0, track, 0, 0, 36, 0}, 36); }

  // Track at once: track 1 of 27 sectors, flushed, then 54 sectors of track 2 from 177.
  void TrackAtOnceCutInTrackTwo() {
    ExpectGood(SelectWriteParameters(0x01, 0x00, 0x00));
    ExpectGood(WriteBlocks(0, 27, kSector, 1));
    ExpectGood(SynchronizeCache());
    ExpectGood(WriteBlocks(177, 27, kSector, 2));
    ExpectGood(WriteBlocks(204, 27, kSector, 3));
  }
  // Session at once, two tracks up to the lead-out at 180; `to` is where the stream stops.
  void SessionAtOnceUpTo(std::int32_t to) {
    ExpectGood(SelectWriteParameters(0x02, 0x04, 0x08));
    ExpectGood(SendCueSheet(TwoTrackCueSheet(10, 20)));
    for (std::int32_t lba = -150; lba < to; lba += 30) ExpectGood(WriteBlocks(lba, 30, kSector, 1));
  }
  // Raw with formatted P-Q sub-channel: the lead-in's first blocks.
  void RawCutInTheLeadIn() {
    ExpectGood(SelectWriteParameters(0x03, 0x00, 0x01));
    ExpectGood(WriteBlocks(kLeadInStart, 27, kSector + 16, 0));
  }
  void TestWriteCut() {
    ExpectGood(SelectWriteParameters(0x11, 0x00, 0x00));
    ExpectGood(WriteBlocks(0, 27, kSector, 1));
  }

  // How the burn was cut short.
  enum class Cut { kRecorderDestroyed, kProcessKilled };
  void Interrupt(Cut cut, const std::function<void()>& burn) {
    Make();
    if (cut == Cut::kRecorderDestroyed) {
      burn();
      recorder_.reset();
    } else {
      recorder_.reset();
      const auto child = RunInChild([&] {
        Reload();
        burn();
        ::raise(SIGKILL);  // no destructor runs
        return 0;
      });
      ASSERT_EQ(child.status, -SIGKILL) << child.standardError;
    }
    Reload();
  }
};

struct Outcome {
  std::vector<std::string> layoutLines;  // the layout holds each
  std::uint8_t discStatus;               // READ DISC INFORMATION byte 2
};

TEST_F(InterruptedBurnTest, TheDiscIsLeftAsARealOneWhateverCutTheBurn) {
  const struct {
    const char* name;
    std::function<void()> burn;
    Outcome destroyed;
    Outcome killed;
  } cases[] = {
      // The drive learns where a track at once ends from the flush alone: the sectors written
      // stay as a damaged track, the session incomplete, the disc appendable.
      {"track at once",
       [this] { TrackAtOnceCutInTrackTwo(); },
       {{"spoiled no", "session 1 open", "track 2 start 177 end 231 control 0 mode audio damaged"}, 0x05},
       {{"spoiled no", "session 1 open", "track 2 start 177 end 231 control 0 mode audio damaged"}, 0x05}},
      {"session at once",
       [this] { SessionAtOnceUpTo(-90); },
       {{"spoiled yes", "finalized no"}, 0x0E},
       {{"spoiled yes", "finalized no"}, 0x0E}},
      // With the whole program area in, a drive writes the lead-out itself; a killed process
      // leaves no record of the cue sheet to finish the session with.
      {"session at once, all but the flush",
       [this] { SessionAtOnceUpTo(180); },
       {{"spoiled no", "session 1 closed leadout 180", "track 2 start 160 end 180"}, 0x0E},
       {{"spoiled yes"}, 0x0E}},
      {"raw", [this] { RawCutInTheLeadIn(); }, {{"spoiled yes"}, 0x0E}, {{"spoiled yes"}, 0x0E}},
      {"test write", [this] { TestWriteCut(); }, {{"spoiled no"}, 0x00}, {{"spoiled no"}, 0x00}},
  };
  for (const auto& c : cases) {
    for (const Cut cut : {Cut::kRecorderDestroyed, Cut::kProcessKilled}) {
      SCOPED_TRACE(std::string(c.name) +
                   (cut == Cut::kProcessKilled ? ", process killed" : ", recorder destroyed"));
      const Outcome& expected = cut == Cut::kProcessKilled ? c.killed : c.destroyed;
      Interrupt(cut, c.burn);
      const std::string layout = LayoutText();
      for (const std::string& line : expected.layoutLines)
        EXPECT_NE(layout.find(line), std::string::npos) << line << '\n' << layout;
      EXPECT_EQ(layout.find("recording"), std::string::npos) << layout;
      EXPECT_EQ(DiscStatusByte(), expected.discStatus) << layout;
    }
  }
}

TEST_F(InterruptedBurnTest, ADamagedTrackSaysSoAndTheNextTrackFollowsIt) {
  Interrupt(Cut::kRecorderDestroyed, [this] { TrackAtOnceCutInTrackTwo(); });
  const auto damaged = TrackInformation(2);
  ExpectGood(damaged.result);
  EXPECT_EQ(damaged.data[5] & 0x20, 0x20);
  EXPECT_EQ(ReadBE32(&damaged.data[24]), 54u);
  EXPECT_EQ(TrackInformation(1).data[5] & 0x20, 0x00);

  ExpectGood(SelectWriteParameters(0x01, 0x00, 0x00));
  EXPECT_EQ(NextWritableAddress(), 231 + 150);
  ExpectGood(WriteBlocks(381, 27, kSector, 4));
  ExpectGood(SynchronizeCache());
  EXPECT_NE(LayoutText().find("track 3 start 381 end 408 control 0 mode audio  #"), std::string::npos)
      << LayoutText();
}

// Another recorder on the folder (the tool's `show` during a burn) finds the recording under
// way and leaves it to the recorder that writes it.
TEST_F(InterruptedBurnTest, ARecordingGoingOnElsewhereIsLeftAlone) {
  Make();
  TrackAtOnceCutInTrackTwo();
  EXPECT_NE(LayoutText().find("recording track-at-once track 2 start 177 control 0 mode audio"),
            std::string::npos)
      << LayoutText();
  {
    const VirtualRecorder onlooker(config_, folder_.Path() / "drive", MediumType::kNone, clock_);
    EXPECT_FALSE(onlooker.CurrentMedium().spoiled);
    EXPECT_EQ(onlooker.CurrentMedium().TrackCount(), 1);
  }
  ExpectGood(WriteBlocks(231, 27, kSector, 4));
  ExpectGood(SynchronizeCache());
  Reload();
  const std::string layout = LayoutText();
  EXPECT_NE(layout.find("track 2 start 177 end 258 control 0 mode audio  #"), std::string::npos) << layout;
  EXPECT_EQ(layout.find("recording"), std::string::npos) << layout;
}

}  // namespace
}  // namespace corvane::vr::test
