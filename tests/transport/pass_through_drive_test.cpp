// The drive layer over the pass-through emulation, with simulated devices that behave as Linux's
// drivers do: sense data delivered with the failed command, errors the kernel refuses commands
// with, and drives that vanish and come back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drive/scsi_device.h"
#include "platform/scoped_sleep_replacement.h"
#include "simulated_device_access.h"
#include "transport/aspi_provider.h"
#include "transport/provider_search_order.h"
#include "transport/spti_emulation.h"

namespace corvane {
namespace {

using test::SenseDelivery;
using test::SimulatedDevice;

class PassThroughDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SptiEmulation::Instance().UseDeviceAccess(system_);
    AspiProvider::Instance().SetSearchOrder([] { return std::vector<std::string>{}; });
    drive_.UseDeviceAccess(system_);
    drive_.OnDebugMessage = [this](TSCSIDevice&, const std::string& line, std::uint8_t) {
      lines_.push_back(line);
    };
  }
  void TearDown() override {
    AspiProvider::Instance().Reset();
    AspiProvider::Instance().SetSearchOrder(DefaultProviderSearchOrder);
    SptiEmulation::Instance().UseSystemDevices();
  }

  SimulatedDevice& AddDrive(const std::string& name, ScsiAddress address) {
    SimulatedDevice& device = system_.AddDevice(name);
    device.Address = address;
    return device;
  }

  // The list entry of a simulated drive: its INQUIRY names the device in the product field.
  static std::string Entry(const std::string& address, const std::string& device) {
    return address + "," + device + " " + std::string(8, ' ') +
           (device + std::string(16, ' ')).substr(0, 16) + std::string(4, ' ');
  }

  test::SimulatedDeviceAccess system_;
  TSCSIDevice drive_;
  std::vector<std::string> lines_;
  platform::ScopedSleepReplacement noSleep_{[](std::uint32_t) {}};
};

TEST_F(PassThroughDriveTest, DrivesThatDifferOnlyByChannelAreListedNamedAndSelectable) {
  std::vector<std::string> reached;
  for (const auto& [name, channel] : {std::pair("/dev/sr0", 0), std::pair("/dev/sr1", 1)}) {
    AddDrive(name, {1, static_cast<std::uint8_t>(channel), 0, 0}).Answer = [&reached,
                                                                            name](PassThroughCommand&) {
      reached.push_back(name);
      return true;
    };
  }
  ASSERT_TRUE(drive_.InitializeASPI(false));
  ASSERT_EQ(drive_.DriveList(),
            (std::vector<std::string>{Entry("1:0:0", "/dev/sr0"), Entry("2:0:0", "/dev/sr1")}));

  drive_.SelectDevice(drive_.DriveList()[1]);
  ASSERT_EQ(drive_.HostAdapter(), 2);
  reached.clear();
  EXPECT_TRUE(drive_.TestUnitReady(5000));
  EXPECT_EQ(reached, std::vector<std::string>{"/dev/sr1"});
}

TEST_F(PassThroughDriveTest, InitializingAgainFindsADrivePluggedInSince) {
  AddDrive("/dev/sr0", {0, 0, 0, 0});
  ASSERT_TRUE(drive_.InitializeASPI(false));
  ASSERT_EQ(drive_.DriveList().size(), 1u);

  AddDrive("/dev/sr1", {4, 0, 0, 0});  // a USB burner plugged in after the start
  ASSERT_TRUE(drive_.InitializeASPI(false));
  EXPECT_EQ(drive_.DriveList(),
            (std::vector<std::string>{Entry("0:0:0", "/dev/sr0"), Entry("4:0:0", "/dev/sr1")}));
}

// virtio-scsi and SAS adapters put drives on any of 256 targets; the scan asks targets and LUNs
// 0 to 7 only, so a drive beyond them is placed on an adapter above the real ones.
TEST_F(PassThroughDriveTest, DrivesBeyondTheScannedTargetsAndLunsAreListedAndSelectable) {
  std::vector<std::string> reached;
  const auto recordReach = [&reached](const std::string& name) {
    return [&reached, name](PassThroughCommand&) {
      reached.push_back(name);
      return true;
    };
  };
  AddDrive("/dev/sr0", {10, 0, 9, 0}).Answer = recordReach("/dev/sr0");
  AddDrive("/dev/sr1", {10, 0, 1, 0}).Answer = recordReach("/dev/sr1");
  AddDrive("/dev/sr2", {3, 0, 0, 8}).Answer = recordReach("/dev/sr2");
  ASSERT_TRUE(drive_.InitializeASPI(false));
  ASSERT_EQ(drive_.DriveList(),
            (std::vector<std::string>{Entry("10:1:0", "/dev/sr1"), Entry("11:0:0", "/dev/sr0"),
                                      Entry("11:1:0", "/dev/sr2")}));

  drive_.SelectDevice(drive_.DriveList()[2]);
  ASSERT_EQ(drive_.SelectedEntry(), drive_.DriveList()[2]);
  EXPECT_EQ(drive_.GetDriveLetter(), "/dev/sr2");
  reached.clear();
  EXPECT_TRUE(drive_.TestUnitReady(5000));
  EXPECT_EQ(reached, std::vector<std::string>{"/dev/sr2"});
}

// A second scan that finds no usable drive must not leave the first scan's drives listed.
TEST_F(PassThroughDriveTest, InitializingAgainAfterTheLastDriveWentListsNone) {
  AddDrive("/dev/sr0", {0, 0, 0, 0});
  ASSERT_TRUE(drive_.InitializeASPI(false));
  ASSERT_EQ(drive_.DriveList().size(), 1u);

  system_.Unplug("/dev/sr0");
  EXPECT_FALSE(drive_.InitializeASPI(false));
  EXPECT_TRUE(drive_.DriveList().empty());
  EXPECT_EQ(drive_.AdapterCount(), -1) << "no adapter is left counted";
}

// After one writer is unplugged and another plugged in, Linux gives the newcomer the free name:
// the selected drive is gone, and nothing meant for it reaches the newcomer until a rescan.
TEST_F(PassThroughDriveTest, ASelectedDriveWhoseNameAnotherTookIsGoneUntilARescan) {
  AddDrive("/dev/sr0", {0, 0, 0, 0});
  AddDrive("/dev/sr1", {1, 0, 0, 0});
  ASSERT_TRUE(drive_.InitializeASPI(false));
  drive_.SelectDevice(Entry("1:0:0", "/dev/sr1"));
  ASSERT_TRUE(drive_.TestUnitReady(5000));

  system_.Unplug("/dev/sr1");
  std::vector<std::uint8_t> reached;  // the opcodes the newcomer received
  AddDrive("/dev/sr1", {6, 0, 0, 0}).Answer = [&reached](PassThroughCommand& command) {
    reached.push_back(command.Cdb[0]);
    return true;
  };
  std::uint8_t block[2352] = {};
  const std::uint8_t cueSheet[8] = {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  EXPECT_FALSE(drive_.WriteBlocks(0, 1, block, sizeof block));
  EXPECT_EQ(drive_.LastCommandError(), "DEVICE REMOVED");
  EXPECT_FALSE(drive_.Blank(true));
  EXPECT_EQ(drive_.LastCommandError(), "DEVICE REMOVED");
  EXPECT_FALSE(drive_.SendCueSheet(cueSheet));
  EXPECT_EQ(drive_.LastCommandError(), "DEVICE REMOVED");
  EXPECT_TRUE(reached.empty());

  // A scan of the drive layer alone drops it; a new provider scan lists the newcomer.
  drive_.ScanDevices();
  EXPECT_EQ(drive_.DriveList(), std::vector<std::string>{Entry("0:0:0", "/dev/sr0")});
  ASSERT_TRUE(drive_.InitializeASPI(false));
  ASSERT_EQ(drive_.DriveList(),
            (std::vector<std::string>{Entry("0:0:0", "/dev/sr0"), Entry("6:0:0", "/dev/sr1")}));
  drive_.SelectDevice(drive_.DriveList()[1]);
  reached.clear();
  EXPECT_TRUE(drive_.TestUnitReady(5000));
  EXPECT_EQ(reached, std::vector<std::uint8_t>{0x00});
}

class EmptyPassThroughDriveTest : public PassThroughDriveTest,
                                  public ::testing::WithParamInterface<SenseDelivery> {};

// A drive without a disc is never ready, however it hands over its sense data.
TEST_P(EmptyPassThroughDriveTest, IsNeverReady) {
  AddDrive("/dev/sr0", {0, 0, 0, 0}).Answer = test::FailingDrive(0x02, 0x3A, 0x00, GetParam());
  ASSERT_TRUE(drive_.InitializeASPI(false));
  drive_.SetAddress(0, 0, 0);

  EXPECT_FALSE(drive_.WaitUntilReady(30000, 5000));
  EXPECT_FALSE(drive_.TestUnitReady(5000));
  // Only Linux's way brings the sense data with the failed command.
  EXPECT_EQ(drive_.LastSense()[12], GetParam() == SenseDelivery::kWithCommand ? 0x3A : 0x00);
}

INSTANTIATE_TEST_SUITE_P(SenseDelivery, EmptyPassThroughDriveTest,
                         ::testing::Values(SenseDelivery::kWithCommand, SenseDelivery::kOnRequest),
                         [](const auto& info) {
                           return info.param == SenseDelivery::kWithCommand ? "WithTheCommand" : "OnRequest";
                         });

TEST_F(PassThroughDriveTest, ARemovedDriveIsNotReadyAndSaysWhy) {
  AddDrive("/dev/sr0", {0, 0, 0, 0});
  ASSERT_TRUE(drive_.InitializeASPI(false));
  drive_.SetAddress(0, 0, 0);
  ASSERT_TRUE(drive_.TestUnitReady(5000));

  system_.Unplug("/dev/sr0");
  EXPECT_FALSE(drive_.WaitUntilReady(30000, 5000));
  std::uint8_t block[2352] = {};
  EXPECT_FALSE(drive_.WriteBlocks(0, 1, block, sizeof block));
  EXPECT_EQ(drive_.LastCommandError(), "DEVICE REMOVED");
  ASSERT_FALSE(lines_.empty());
  EXPECT_TRUE(lines_.back().starts_with("<<< WRITE (10)")) << lines_.back();
  EXPECT_TRUE(lines_.back().ends_with("= 00 00 00 00 ASC:00,ASQ:00 DEVICE REMOVED")) << lines_.back();

  // Back again: the next command reaches it.
  system_.Plug("/dev/sr0");
  EXPECT_TRUE(drive_.TestUnitReady(5000));
}

TEST_F(PassThroughDriveTest, CommandsTheKernelRefusesOnAReadOnlyDeviceSayWhy) {
  SimulatedDevice& device = AddDrive("/dev/sr0", {0, 0, 0, 0});
  device.OpensReadWrite = false;  // the user may not write to the node; the read-only open works
  device.Answer = [](PassThroughCommand& command) {
    command.SystemError = EPERM;
    return command.Cdb[0] == 0x00;
  };
  ASSERT_TRUE(drive_.InitializeASPI(false));
  drive_.SetAddress(0, 0, 0);
  lines_.clear();

  EXPECT_TRUE(drive_.TestUnitReady(5000));
  EXPECT_FALSE(drive_.Blank(true));
  const std::string why =
      "PERMISSION DENIED: /dev/sr0 IS OPEN READ-ONLY; WRITING NEEDS WRITE ACCESS (GROUP cdrom)";
  EXPECT_EQ(drive_.LastCommandError(), why);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_TRUE(lines_[0].starts_with("<<< BLANK")) << lines_[0];
  EXPECT_TRUE(lines_[0].ends_with(why)) << lines_[0];
}

TEST_F(PassThroughDriveTest, AScanThatMayOpenNoDriveLogsWhy) {
  for (const char* name : {"/dev/sr0", "/dev/sr1"}) {
    SimulatedDevice& device = system_.AddDevice(name);
    device.OpensReadWrite = device.OpensReadOnly = false;
  }
  EXPECT_FALSE(drive_.InitializeASPI(false));
  EXPECT_TRUE(drive_.DriveList().empty());
  EXPECT_EQ(lines_,
            (std::vector<std::string>{">>> PERMISSION DENIED: NO DRIVE CAN BE OPENED (/dev/sr0, /dev/sr1); "
                                      "USING A DRIVE NEEDS READ AND WRITE ACCESS (GROUP cdrom)"}));
}

}  // namespace
}  // namespace corvane
