// Where --virtual looks for the virtual recorder's provider library.
#include <gtest/gtest.h>

#include "transport/virtual_recorder_library.h"

namespace corvane {
namespace {

TEST(VirtualRecorderSearchOrder, SettingAloneElseBesideTheProgramInstallTreeAndBuildTree) {
  EXPECT_EQ(VirtualRecorderSearchOrder("/opt/vr.so", "/usr/bin"), std::vector<std::string>{"/opt/vr.so"});
  const std::vector<std::string> fromInstall = {
      "/usr/local/bin/libcorvane-virtual-recorder.so",
      "/usr/local/lib/libcorvane-virtual-recorder.so",
      "/usr/tools/virtual-recorder/libcorvane-virtual-recorder.so",
  };
  EXPECT_EQ(VirtualRecorderSearchOrder("", "/usr/local/bin"), fromInstall);
  EXPECT_EQ(VirtualRecorderSearchOrder(nullptr, "/home/me/corvane/build/src/cli").back(),
            "/home/me/corvane/build/tools/virtual-recorder/libcorvane-virtual-recorder.so");
  // A relative folder would be resolved against the current directory: nothing is tried.
  EXPECT_TRUE(VirtualRecorderSearchOrder(nullptr, "build/src/cli").empty());
}

}  // namespace
}  // namespace corvane
