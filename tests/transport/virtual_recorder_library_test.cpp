// Where --virtual looks for the virtual recorder's provider library.
#include <gtest/gtest.h>

#include "transport/virtual_recorder_library.h"

namespace corvane {
namespace {

TEST(VirtualRecorderSearchOrder, SettingAloneElseBesideTheProgramInstallTreeAndBuildTree) {
  EXPECT_EQ(VirtualRecorderSearchOrder("/opt/vr.so", "/usr/bin"), std::vector<std::string>{"/opt/vr.so"});
  const std::vector<std::string> fromInstall = {
      "/usr/local/bin/libcorvane-virtual-recorder.so",
      ("/usr/local/bin" / VirtualRecorderInstallFolder() / kVirtualRecorderLibraryName).lexically_normal().string(),
      "/usr/tools/virtual-recorder/libcorvane-virtual-recorder.so",
  };
  EXPECT_EQ(VirtualRecorderSearchOrder("", "/usr/local/bin"), fromInstall);
  // The install tree's plugin folder lies below the prefix, beside bin.
  EXPECT_TRUE(fromInstall[1].starts_with("/usr/local/lib")) << fromInstall[1];
  EXPECT_EQ(VirtualRecorderSearchOrder(nullptr, "/home/me/corvane/build/src/cli").back(),
            "/home/me/corvane/build/tools/virtual-recorder/libcorvane-virtual-recorder.so");
  // A relative folder would be resolved against the current directory: nothing is tried.
  EXPECT_TRUE(VirtualRecorderSearchOrder(nullptr, "build/src/cli").empty());
}

}  // namespace
}  // namespace corvane
