#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace corvane
