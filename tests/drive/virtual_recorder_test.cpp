// The drive layer against the virtual recorder's provider library, loaded by the transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "burner/cue_burner.h"
#include "drive/disc_type.h"
#include "platform/byte_order.h"
#include "platform/scoped_sleep_replacement.h"
#include "support/no_system_devices.h"
#include "support/temp_folder.h"
#include "transport/aspi_provider.h"
#include "transport/provider_search_order.h"

#ifdef CORVANE_VIRTUAL_RECORDER_LIBRARY
namespace corvane::test {
namespace {

// The library reads its settings when it is first called and forgets them when the transport
// releases it, so each load below serves the drives given to it.
class VirtualRecorderTest : public ::testing::Test {
 protected:
  // The system's own devices must not lend their names to the virtual drives.
  void SetUp() override { device.UseDeviceAccess(noDevices_); }
  // Unloading comes first so that the library has let go of its settings before the variable
  // naming them is removed. The search order, the environment and the disc type are process-wide
  // and would otherwise leak into later tests.
  void TearDown() override {
    Unload();
    AspiProvider::Instance().SetSearchOrder(DefaultProviderSearchOrder);
    unsetenv("CORVANE_VIRTUAL_RECORDER");
    SetDiscType(kDiscUnknown);
  }

  // Serves one drive per entry, targets 0, 1, ... of adapter 0, each with its own folder.
  void Load(const std::vector<std::string>& drives) {
    // Releases the previous library instance, since one that is still loaded would keep serving
    // its old drives.
    Unload();
    std::string settings = "async = yes\n";
    for (const std::string& keys : drives) {
      // The folder name joins the load number and the entry's index, found by subtracting the
      // vector's start from the element's address. The second drive of the first load gets
      // "drive0-1", so no two drives share a folder.
      settings +=
          "[drive]\nfolder = " +
          (folder_.Path() / ("drive" + std::to_string(loads_) + "-" + std::to_string(&keys - drives.data())))
              .string() +
          "\n" + keys;
    }
    // The load number is advanced here, after the folder names have used it, so the file and its
    // folders carry the same number.
    const auto file = folder_.WriteFile("drives" + std::to_string(loads_++) + ".conf", settings);
    ASSERT_EQ(setenv("CORVANE_VIRTUAL_RECORDER", file.c_str(), 1), 0);
    // The search order holds the virtual library alone, which keeps an installed ASPI provider
    // from being picked up instead.
    AspiProvider::Instance().SetSearchOrder(
        [] { return std::vector<std::string>{CORVANE_VIRTUAL_RECORDER_LIBRARY}; });
    ASSERT_TRUE(device.InitializeASPI(false));
    // Select relies on this: with one list entry per configured drive, a target number also serves
    // as an index into the list.
    ASSERT_EQ(device.DriveList().size(), drives.size());
  }

  void Unload() { AspiProvider::Instance().Reset(); }

  void Select(std::uint8_t target) {
    device.SelectDevice(device.DriveList().at(target));
    ASSERT_EQ(device.Target(), target);
  }

  TCueBurner device;

 private:
  NoSystemDevices noDevices_;
  TempFolder folder_;
  int loads_ = 0;
};

// 0x17 leaves bit 0x20 clear. The DVD-RAM drive in the selection test uses 0x37, which is the same
// value with that bit added.
const std::string kCdWriter = "write_capabilities = 0x17\n";  // CD-R, CD-RW, test write, DVD-R

TEST_F(VirtualRecorderTest, ScanListsEveryDrive) {
  Load({"", "medium = none\n", "vendor = PIONEER\nproduct = DVD-RW  DVR-104\nmedium = dvd-rw\n",
        "device_type = 0x04\n"});
  // No system device carries these addresses, and the provider's drive numbers name none.
  EXPECT_EQ(device.DriveList(), (std::vector<std::string>{
                                    "0:0:0,?: CORVANE VIRTUAL RECORDER1.00",
                                    "0:1:0,?: CORVANE VIRTUAL RECORDER1.00",
                                    "0:2:0,?: PIONEER DVD-RW  DVR-104 1.00",
                                    "0:3:0,?: CORVANE VIRTUAL RECORDER1.00 (not supported)",
                                }));
  // Scanning fills the list but selects nothing, so no adapter is set yet.
  EXPECT_EQ(device.HostAdapter(), TSCSIDevice::kNoDrive);
}

TEST_F(VirtualRecorderTest, SelectionReadsIdentityFlagsAndSpeeds) {
  // Each entry differs from the defaults in what its block below checks; the index passed to
  // Select is its position in this list.
  Load({kCdWriter, "product = CDRW321040X\nmedium = cd-rw\nwrite_types = tao, sao\n",
        "vendor = PIONEER\nproduct = DVD-RW  DVR-104\nmedium = dvd-rw\nbuf = no\n",
        "medium = dvd-ram\nwrite_capabilities = 0x37\n",
        kCdWriter + "write_speeds = 7056, 1411\nmax_read_speed = 7056\n", "product = CRX175E\n",
        "vendor = TDK\n"});
  Select(0);
  EXPECT_EQ(device.SelectedEntry(), device.DriveList()[0]);
  // One CD speed step is about 176.4 kB/s, so 8467 / 176.4 gives 48, and 7056 / 176.4 gives 40 for
  // drive 4.
  EXPECT_EQ(device.DeviceMaxWriteSpeed(), 48);  // 8467 kB/s
  EXPECT_EQ(device.DeviceMaxReadSpeed(), 48);
  EXPECT_EQ(device.CapabilityFlags(), 0x3F | 0x40 | 0x80 | 0x100 | 0x200 | kCapabilityUnderrunProtection);
  EXPECT_EQ(device.SupportedWriteMethods(), 0x07);
  EXPECT_TRUE(TSCSIDevice::CloseImmediate());
  EXPECT_FALSE(device.QuirkDvrModel());

  Select(1);
  // CloseImmediate and QuirkSlowReady are static and therefore shared by all devices; each
  // selection has to set them again, in both directions.
  EXPECT_FALSE(TSCSIDevice::CloseImmediate());
  EXPECT_EQ(device.SupportedWriteMethods(), 0x06);  // no raw writing: no disc at once

  Select(2);
  EXPECT_TRUE(device.QuirkDvrModel());
  EXPECT_TRUE(TSCSIDevice::CloseImmediate());
  // The model flag is known only after the selection's own capability read.
  ASSERT_TRUE(device.ReadCapabilities());
  // This drive is configured with buf = no, so the flag is expected because of its model and not
  // because of what the drive reports.
  EXPECT_NE(device.CapabilityFlags() & kCapabilityUnderrunProtection, 0);

  Select(3);
  EXPECT_EQ(device.MaxWriteSpeedX(), 1);
  EXPECT_EQ(device.CurrentWriteSpeedX(), 1);

  Select(4);
  EXPECT_EQ(device.DeviceMaxWriteSpeed(), 40);  // 7056 kB/s
  EXPECT_EQ(device.MaxReadSpeedX(), 40);
  EXPECT_FALSE(device.QuirkLinkSizeValid());

  Select(5);
  EXPECT_TRUE(device.QuirkLinkSizeValid());
  EXPECT_FALSE(TSCSIDevice::QuirkSlowReady());

  Select(6);
  EXPECT_TRUE(TSCSIDevice::QuirkSlowReady());
  EXPECT_FALSE(device.QuirkLinkSizeValid());

  // Every selection works the flags out afresh.
  Select(0);
  // The drive selected just before had turned this flag on, so returning to drive 0 shows that it
  // is cleared again.
  EXPECT_FALSE(TSCSIDevice::QuirkSlowReady());
}

TEST_F(VirtualRecorderTest, SpeedListOfTheMainWindow) {
  Load({kCdWriter});
  Select(0);
  std::vector<std::uint16_t> speeds;
  // Requests each factor from the maximum down to 1 and keeps what the drive actually settled on.
  // Many requests land on the same speed, and the search drops those repeats while preserving the
  // descending order.
  for (std::uint16_t factor = device.MaxWriteSpeedX(); factor >= 1; --factor) {
    device.SetWriteSpeed(factor);
    const std::uint16_t current = device.CurrentWriteSpeedX();
    if (std::find(speeds.begin(), speeds.end(), current) == speeds.end()) speeds.push_back(current);
  }
  EXPECT_EQ(speeds, (std::vector<std::uint16_t>{48, 40, 32, 24, 16, 8, 4}));
}

// The drives differ just in their medium, so the change from 48 to 1 comes from the loaded disc
// and not from the writer's abilities.
TEST_F(VirtualRecorderTest, DvdRamWriterTellsItsOwnSpeedsUnlessADvdRamIsLoaded) {
  Load({"", "medium = dvd-ram\n"});  // both write DVD-RAM
  Select(0);
  EXPECT_EQ(device.MaxWriteSpeedX(), 48);
  EXPECT_EQ(device.CurrentWriteSpeedX(), 48);
  EXPECT_EQ(device.AcceptedWriteSpeedsX(), (std::vector<std::uint16_t>{48, 40, 32, 24, 16, 8, 4}));

  Select(1);
  EXPECT_EQ(device.MaxWriteSpeedX(), 1);  // 177 kB/s
  EXPECT_EQ(device.CurrentWriteSpeedX(), 1);
}

TEST_F(VirtualRecorderTest, WaitingForADriveThatStaysBusy) {
  Load({"medium = cd-rw\nfull_blank_ms = 100000000\n"});
  Select(0);
  SetDiscType(kDiscCdRw);
  ASSERT_TRUE(device.Blank(false));
  std::vector<std::uint32_t> sleeps;
  {
    platform::ScopedSleepReplacement noWait([&sleeps](std::uint32_t ms) { sleeps.push_back(ms); });
    EXPECT_FALSE(device.WaitUntilReady(30000, 5000));
  }
  // The pauses grow to the interval and use up the budget.
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.back(), 5000u);
  const auto slept = std::accumulate(sleeps.begin(), sleeps.end(), 0u);
  EXPECT_LE(slept, 30000u);
  EXPECT_GT(slept + 5000, 30000u);
  EXPECT_EQ(device.LastSense()[12], 0x04);
}

TEST_F(VirtualRecorderTest, WaitingForADriveThatBecomesReady) {
  Load({"medium = cd-rw\nminimal_blank_ms = 250\n"});
  Select(0);
  SetDiscType(kDiscCdRw);
  ASSERT_TRUE(device.Blank(true));
  std::vector<std::uint32_t> sleeps;
  {
    // A fiftieth of each planned sleep really passes, so the drive finishes within a few polls.
    platform::ScopedSleepReplacement shortWait([&sleeps](std::uint32_t ms) {
      sleeps.push_back(ms);
      // A 5000 ms sleep takes 100 ms in reality, so a blank of 250 ms needs about three of them.
      std::this_thread::sleep_for(std::chrono::milliseconds(ms / 50));
    });
    EXPECT_TRUE(device.WaitUntilReady(240000, 5000));
  }
  EXPECT_GE(sleeps.size(), 2u);
  // 240000 / 5000 is 48, so staying below that shows the wait ended because the drive was ready
  // and not because time ran out.
  EXPECT_LT(sleeps.size(), 48u);
  EXPECT_TRUE(device.TestUnitReady(5000));
}

TEST_F(VirtualRecorderTest, ReaderSeesHowMuchDataCame) {
  Load({""});
  Select(0);
  std::array<std::uint8_t, 200> buffer{};
  ASSERT_TRUE(device.GetConfiguration(2, 0, buffer));
  // The header's length counts the bytes after its own four.
  const std::uint32_t came = byte_order::ReadBE32(buffer.data()) + 4;
  // The reply has to be shorter than the buffer, otherwise the residual would be 0 and the next
  // check would prove little.
  ASSERT_LT(came, buffer.size());
  EXPECT_EQ(device.LastResidual(), buffer.size() - came);

  ASSERT_TRUE(device.TestUnitReady(5000));
  // A command without data must reset the residual, so the value from the previous read cannot be
  // mistaken for its own.
  EXPECT_EQ(device.LastResidual(), 0u);
}

TEST_F(VirtualRecorderTest, CommandThatNeverFinishesIsAbandoned) {
  // 0x5C is READ BUFFER CAPACITY, the command issued below; other opcodes still get answers.
  Load({"hang_opcode = 0x5C\n"});
  Select(0);
  device.SetDeviceBufferSize(1234);
  // Arbitrary starting values, different from each other and from the buffer size, so that any
  // write by the failed call would be noticed.
  std::uint32_t size = 77;
  std::uint32_t free = 88;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.ReadBufferCapacity(size, free));
  // Just a lower bound is checked: giving up earlier would be wrong, while a loaded machine may
  // well take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(TSCSIDevice::kMinimumTimeOutMs));
  EXPECT_TRUE(device.LastCommandError().empty());
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(free, 88u);
  EXPECT_EQ(device.DeviceBufferSize(), 1234u);
  // The abandoned request must not block the device, so the next command has to succeed.
  EXPECT_TRUE(device.TestUnitReady(5000));
}

}  // namespace
}  // namespace corvane::test
#endif
