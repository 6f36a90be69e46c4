// What a running burn shows beside the bar: the track from the stream position, and the texts
// both front ends use.
#include <gtest/gtest.h>

#include "burner/burn_monitor.h"
#include "burner/burn_progress_text.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Bytes a second at 1x: 75 sectors of 2352 bytes.
constexpr std::int64_t kOneX = 176400;
const TBurnMonitor::Clock::time_point kStart{};

TEST(BurnMonitor, TrackEndsComeFromTheReadJobsThatEndATrack) {
  TLayoutTables layout;
  // Track 1: its pregap's silence and a file; track 2: one file; track 3: a file and a postgap.
  const std::pair<std::int64_t, bool> jobs[] = {{352800, false}, {1000, true}, {500, true}, {200, false}, {100, true}};
  for (const auto& [size, trackEnd] : jobs) {
    ASSERT_TRUE(layout.AddQueueEntry("f", 0, 0, size));
    layout.FileQueue[layout.FileQueueCount - 1].TrackEnd = trackEnd;
  }
  // An end is the running byte total after a marked job: 352800 + 1000 = 353800, + 500 = 354300, +
  // 200 + 100 = 354600. Unmarked jobs add their size but no end.
  EXPECT_EQ(TBurnMonitor::TrackEnds(layout), (std::vector<std::int64_t>{353800, 354300, 354600}));
}

TEST(BurnMonitor, TheTrackIsFoundFromTheStreamPosition) {
  struct Case {
    std::int64_t position;
    int track;
  };
  // An end is exclusive: position 99 is still track 1, 100 is already track 2. Position 300, the
  // whole stream, stays on track 3.
  for (const Case& c : {Case{0, 1}, Case{99, 1}, Case{100, 2}, Case{249, 2}, Case{250, 3}, Case{300, 3}}) {
    TBurnMonitor monitor(300, wmSAO, {100, 250, 300});
    const TBurnProgress progress = monitor.Look(kStart, c.position);
    EXPECT_EQ(progress.Track, c.track) << c.position;
    EXPECT_EQ(progress.TrackCount, 3);
  }
  // Without track ends the track is 0, for which TrackText gives an empty text.
  TBurnMonitor none(300, wmSAO, {});
  EXPECT_EQ(none.Look(kStart, 10).Track, 0);
}

TEST(BurnMonitor, ShowsPercentSpeedTimeLeftAndThenTheClosing) {
  TBurnMonitor monitor(100 * kOneX, wmSAO, {50 * kOneX, 100 * kOneX});
  monitor.Look(kStart, 0);
  // The looks carry their own times, so nothing waits; 10 * kOneX more each second is a steady
  // 10x.
  for (int second = 1; second <= 5; ++second) monitor.Look(kStart + std::chrono::seconds(second), second * 10 * kOneX);
  const TBurnProgress midway = monitor.Look(kStart + 6s, 60 * kOneX);
  EXPECT_EQ(midway.Percent, 60);
  EXPECT_EQ(midway.Track, 2);
  ASSERT_TRUE(midway.SpeedFactor);
  EXPECT_NEAR(*midway.SpeedFactor, 10.0, 0.01);
  ASSERT_TRUE(midway.SecondsLeft);
  EXPECT_FALSE(midway.Closing);
  // 40 * kOneX in 4 seconds is still 10x, yet once the last byte is reached Closing replaces the
  // speed.
  const TBurnProgress written = monitor.Look(kStart + 10s, 100 * kOneX);
  EXPECT_EQ(written.Percent, 100);
  EXPECT_TRUE(written.Closing);
  EXPECT_FALSE(written.SpeedFactor);
}

TEST(BurnProgressText, TimesSpeedsAndTracks) {
  EXPECT_EQ(ClockText(0), "0:00");
  EXPECT_EQ(ClockText(105), "1:45");
  EXPECT_EQ(ClockText(3723), "1:02:03");
  EXPECT_EQ(ClockText(-5), "0:00");
  // 16 * 176400 = 2822400 bytes a second, which rounds to 2.7 with a MB of 1048576 bytes.
  EXPECT_EQ(SpeedText(16.0), "16.0x, 2.7 MB/s");
  EXPECT_EQ(SpeedText(1.0), "1.0x, 0.2 MB/s");
  EXPECT_EQ(TrackText(3, 12), "Track 3 of 12");
  EXPECT_EQ(TrackText(0, 12), "");
  EXPECT_EQ(TrackText(1, 0), "");
}

}  // namespace
}  // namespace corvane
