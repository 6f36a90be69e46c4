// The speed and the time left a running burn shows.
#include <gtest/gtest.h>

#include "burner/burn_pace.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kOneX = 176400;  // bytes a second at 1x
const TBurnPace::Clock::time_point kStart{};

TEST(BurnPace, SpeedIsTheLastSecondsPaceAndShownOnlyWhileItMeansSomething) {
  TBurnPace pace(100 * kOneX, wmSAO);
  pace.Add(kStart, 0);
  pace.Add(kStart + 5s, 0);  // the drive writes its lead-in: no speed yet
  EXPECT_FALSE(pace.SpeedFactor());
  EXPECT_FALSE(pace.SecondsLeft());
  pace.Add(kStart + 5500ms, 4 * kOneX / 2);
  EXPECT_FALSE(pace.SpeedFactor()) << "half a second says little";
  for (int second = 6; second <= 10; ++second) pace.Add(kStart + std::chrono::seconds(second), (second - 5) * 4 * kOneX);
  ASSERT_TRUE(pace.SpeedFactor());
  EXPECT_NEAR(*pace.SpeedFactor(), 4.0, 0.01);

  // One slow look moves a speed taken over three seconds by a third, not to a standstill.
  pace.Add(kStart + 11s, 5 * 4 * kOneX);
  ASSERT_TRUE(pace.SpeedFactor());
  EXPECT_NEAR(*pace.SpeedFactor(), 8.0 / 3, 0.01);
}

TEST(BurnPace, TimeLeftCountsTheClosingAndThenCountsItDown) {
  for (const TWriteMethod method : {wmSAO, wmTAO}) {
    const std::int64_t closing = TBurnPace::ClosingSectors(method) * 2352;
    TBurnPace pace(100 * kOneX, method);
    pace.Add(kStart, 0);
    pace.Add(kStart + 1s, 10 * kOneX);  // 10x since the first look with data
    pace.Add(kStart + 2s, 20 * kOneX);
    ASSERT_TRUE(pace.SecondsLeft());
    EXPECT_EQ(*pace.SecondsLeft(), (80 * kOneX + closing) / (10 * kOneX));
    EXPECT_FALSE(pace.Closing());

    pace.Add(kStart + 10s, 100 * kOneX);
    EXPECT_TRUE(pace.Closing());
    EXPECT_FALSE(pace.SpeedFactor()) << "nothing streams while the disc is closed";
    const std::int64_t closingSeconds = closing / (10 * kOneX);
    ASSERT_TRUE(pace.SecondsLeft());
    EXPECT_EQ(*pace.SecondsLeft(), closingSeconds);
    pace.Add(kStart + 10s + std::chrono::seconds(closingSeconds + 30), 100 * kOneX);
    EXPECT_EQ(pace.SecondsLeft(), 0) << "a slow drive is not given negative time";
  }
  EXPECT_GT(TBurnPace::ClosingSectors(wmTAO), TBurnPace::ClosingSectors(wmSAO)) << "the lead-in comes on closing";
}

}  // namespace
}  // namespace corvane
