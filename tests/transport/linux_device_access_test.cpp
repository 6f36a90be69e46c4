/*
 * Runs LinuxDeviceAccess against temporary folders that stand for the sysfs listing and /dev, so
 * that listing, opening and command errors can be checked without a drive. The two-argument
 * constructor takes the folder to list and the folder that prefixes device names; the default one
 * uses the real system. The later tests put SptiEmulation and AspiProvider on top and expect an
 * empty result.
 */
#include "platform/linux_device_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "transport/aspi_provider.h"
#include "transport/provider_search_order.h"
#include "transport/spti_emulation.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(LinuxDeviceAccessTest, ListsTheSrDevicesInNumericOrder) {
  test::TempFolder sysfs;
  // Only sr followed by nothing but digits counts, so sr, srx and sr1a drop out with sda and
  // loop0. Creation order is mixed and sr10 would sort before sr2 as text, which shows that the
  // number decides.
  for (const char* name : {"sr10", "sda", "sr2", "srx", "sr", "sr0", "loop0", "sr1a"}) {
    fs::create_directory(sysfs / name);
  }
  LinuxDeviceAccess system(sysfs.Path(), "/dev");
  EXPECT_EQ(system.ListDevices(), (std::vector<std::string>{"/dev/sr0", "/dev/sr2", "/dev/sr10"}));

  LinuxDeviceAccess missing(sysfs / "absent", "/dev");
  EXPECT_TRUE(missing.ListDevices().empty());
}

TEST(LinuxDeviceAccessTest, AFileThatIsNoDriveOpensButTakesNoCommand) {
  test::TempFolder dev;
  const std::string file = dev.WriteFile("sr0", "not a drive").string();
  LinuxDeviceAccess system;

  for (const DeviceOpenMode mode : {DeviceOpenMode::kReadWrite, DeviceOpenMode::kReadOnly}) {
    int error = 0;
    EXPECT_EQ(system.Open((dev / "sr9").string(), mode, error), DeviceAccess::kNoHandle);
    EXPECT_EQ(error, ENOENT);
  }

  int error = 0;
  const int handle = system.Open(file, DeviceOpenMode::kReadOnly, error);
  ASSERT_NE(handle, DeviceAccess::kNoHandle);
  PassThroughCommand command;
  // With a CDB length set the command gets as far as the kernel, which answers ENOTTY; the
  // default-constructed one below ends in EINVAL.
  command.CdbLength = 6;
  command.SenseLength = 32;
  EXPECT_FALSE(system.SendCommand(handle, command));
  EXPECT_EQ(command.SystemError, ENOTTY);  // SG_IO is no request a plain file knows
  PassThroughCommand empty;
  EXPECT_FALSE(system.SendCommand(handle, empty));  // refused before the kernel is asked
  EXPECT_EQ(empty.SystemError, EINVAL);
  EXPECT_FALSE(system.GetAddress(handle).has_value());
  EXPECT_TRUE(system.Close(handle));
}

TEST(LinuxDeviceAccessTest, ScanOverDevicesThatAreNoDrivesFindsNone) {
  test::TempFolder sysfs;
  test::TempFolder dev;
  fs::create_directory(sysfs / "sr0");
  dev.WriteFile("sr0", "not a drive");

  LinuxDeviceAccess system(sysfs.Path(), dev.Path());
  SptiEmulation emulation(system);
  EXPECT_EQ(emulation.ScanDrives(), 0u);
}

// The real system: where it has no CD/DVD device, nothing is found and nothing fails.
TEST(LinuxDeviceAccessTest, ThisMachineWithoutDrives) {
  LinuxDeviceAccess system;
  if (!system.ListDevices().empty()) GTEST_SKIP() << "this machine has CD/DVD devices";

  SptiEmulation emulation(system);
  EXPECT_EQ(emulation.ScanDrives(), 0u);

  AspiProvider provider(SptiEmulation::Instance(), [] { return ProviderSearchOrder(nullptr, {}); });
  EXPECT_FALSE(provider.SelectProvider(true));
  EXPECT_FALSE(provider.ProviderLoaded());
  EXPECT_EQ(provider.ProviderName(), "");
  // Instance() is shared by the whole process, so drives entered here must not stay behind for
  // other tests.
  SptiEmulation::Instance().CloseDrives();
}

}  // namespace
}  // namespace corvane
