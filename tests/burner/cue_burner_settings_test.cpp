/*
 * Checks the settings of a TCueBurner that has no drive: the defaults of a new one, and what its
 * setters keep of an assigned value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "burner/cue_burner.h"

namespace corvane {
namespace {

TEST(CueBurnerSettings, ANewBurnerWritesTrackAtOnceWithUnderrunProtectionAndLeavesTheDiscOpen) {
  const TCueBurner burner;
  EXPECT_EQ(burner.WriteMethod(), wmTAO);
  EXPECT_FALSE(burner.TestWrite());
  EXPECT_TRUE(burner.UnderrunProtection());
  EXPECT_FALSE(burner.FinalizeDisc());
  EXPECT_FALSE(burner.Erasing());
  EXPECT_EQ(burner.WriteParametersPage(), TWriteParametersPage{});
  EXPECT_FALSE(burner.PerformOPC());
  EXPECT_EQ(burner.CacheSize(), 0);
  EXPECT_EQ(burner.CacheFillPercent(), 0);
  EXPECT_EQ(burner.BytesWritten(), 0);
  EXPECT_EQ(burner.Version(), "1.0.0");
}

TEST(CueBurnerSettings, CacheSizeIsWholeMebibytesOfAtLeastTwo) {
  TCueBurner burner;
  // Sizes round down to a multiple of 1048576 and are then raised to 2097152 if smaller: 5000000
  // is 4.77 MiB and becomes 4194304, while 1000000, zero and negative values all end at the
  // minimum.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {1000000, 2097152}, {5000000, 4194304}, {67108864, 67108864}, {-1, 2097152}, {0, 2097152}};
  for (const auto& [assigned, kept] : cases) {
    burner.SetCacheSize(assigned);
    EXPECT_EQ(burner.CacheSize(), kept) << assigned;
  }
}

TEST(CueBurnerSettings, VersionIsTheProgramsWhateverIsAssigned) {
  TCueBurner burner;
  burner.SetVersion("2.0");
  EXPECT_EQ(burner.Version(), "1.0.0");
}

}  // namespace
}  // namespace corvane
