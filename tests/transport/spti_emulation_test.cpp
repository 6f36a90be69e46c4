/*
 * Checks how SptiEmulation turns ASPI-style request blocks into pass-through commands, using
 * simulated devices in place of real drives. A typical test adds devices, lets ScanDrives build
 * the drive table, sends request blocks through SptiSendCommand, and then compares the block's
 * fields with what the simulated system logged. The scan has to come first, because commands are
 * addressed by the adapter, target and LUN it assigns. Opens, Commands and Closes keep growing, so
 * tests clear them before the step whose calls they count. The tests cover addressing, removal and
 * replacement of drives, status translation, handle lifetime and exclusive claims.
 */
#include "transport/spti_emulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "simulated_device_access.h"
#include "transport/adapter_inquiry_request.h"
#include "transport/aspi_constants.h"
#include "transport/disk_info_request.h"
#include "transport/scsi_request.h"

namespace corvane {
namespace {

using test::SimulatedDevice;
using test::SimulatedDeviceAccess;

// The parameters are not in the order of the struct: the path comes last here because few tests
// set it. Address(4, 200, 0, 1) means port 4, path 1, target 200, LUN 0.
ScsiAddress Address(std::uint8_t port, std::uint8_t target, std::uint8_t lun = 0, std::uint8_t path = 0) {
  return ScsiAddress{port, path, target, lun};
}

class SptiEmulationTest : public ::testing::Test {
 protected:
  // An INQUIRY as the drive layer sends it: 128 bytes wanted into a larger buffer.
  std::uint8_t Inquire(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun) {
    // The EEh filling shows afterwards which bytes the answer wrote and which it left alone. It
    // also removes the answer of the previous call, so a failed inquiry cannot pass with old data.
    answer_.fill(0xEE);
    TScsiRequest request;
    request.Command = aspi::kExecuteScsiCommand;
    request.HostAdapter = adapter;
    request.Target = target;
    request.Lun = lun;
    request.Flags = aspi::kFlagEventNotify | aspi::kFlagDataIn;
    request.DataBuffer = answer_.data();
    request.DataLength = 128;
    request.SenseLength = 32;
    request.CdbLength = 6;
    request.Cdb[0] = 0x12;
    request.Cdb[4] = 128;
    return static_cast<std::uint8_t>(emulation_.SptiSendCommand(&request));
  }

  // Bytes 16 to 31 are the product field, where DriveInquiryData puts the text. AddDevice uses the
  // device name as that text, so the answer tells which drive was reached.
  std::string InquiredProduct() const { return std::string(answer_.begin() + 16, answer_.begin() + 32); }

  // TEST UNIT READY, the command the drive layer sends most.
  static TScsiRequest TestUnitReadyRequest(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun = 0) {
    // No CDB byte is set: TEST UNIT READY is opcode 00h followed by zeros, so this relies on a new
    // request having a zeroed Cdb.
    TScsiRequest request;
    request.Command = aspi::kExecuteScsiCommand;
    request.HostAdapter = adapter;
    request.Target = target;
    request.Lun = lun;
    request.Flags = aspi::kFlagEventNotify;
    request.SenseLength = 32;
    request.CdbLength = 6;
    return request;
  }
  TScsiRequest TestUnitReady(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun = 0) {
    TScsiRequest request = TestUnitReadyRequest(adapter, target, lun);
    // The returned status is dropped, as callers read Status from the block they get back.
    emulation_.SptiSendCommand(&request);
    return request;
  }
  // Sends a TEST UNIT READY to 0:0:0 and answers why the system failed it.
  std::string FailureOfTestUnitReady() {
    // The reason is asked for with the same block that was sent, and before another command goes
    // out, because the drive's next command replaces it.
    TScsiRequest request = TestUnitReadyRequest(0, 0);
    emulation_.SptiSendCommand(&request);
    return emulation_.FailureText(&request);
  }

  TAdapterInquiryRequest InquireAdapter(std::uint8_t adapter) {
    TAdapterInquiryRequest request;
    request.Command = aspi::kHostAdapterInquiry;
    request.HostAdapter = adapter;
    emulation_.SptiSendCommand(&request);
    return request;
  }

  // Declared before emulation_, so it is destroyed after it. The emulation closes its open handles
  // when it is destroyed and needs the system for that.
  SimulatedDeviceAccess system_;
  SptiEmulation emulation_{system_};
  std::array<std::uint8_t, 128> answer_{};
};

// Pads a name to the 16 bytes of the product field: "/dev/sr0" has 8 characters and gets 8 spaces.
// A longer name is cut, just as DriveInquiryData cuts it.
std::string Product(const std::string& name) {
  return (name + std::string(16, ' ')).substr(0, 16);
}

TEST_F(SptiEmulationTest, TwoDrivesOnOnePortKeepTheirAddressesAndEmptyAdaptersBelowAnswer) {
  system_.AddDevice("/dev/sr0").Address = Address(1, 0);
  system_.AddDevice("/dev/sr1").Address = Address(1, 1);

  EXPECT_EQ(emulation_.ScanDrives(), 2u);
  EXPECT_EQ(system_.OpenHandles(), 0u) << "no handle stays open after the scan";
  // The count runs up to the highest port in use, so drives on port 1 alone give two adapters, 0
  // and 1.
  EXPECT_EQ(emulation_.SptiAdapterCount(), 2);
  // The low byte is the adapter count, 2, and the high byte is 01h, the status of a completed
  // request.
  EXPECT_EQ(emulation_.SptiSupportInfo(), 0x0102u);

  EXPECT_EQ(Inquire(1, 0, 0), aspi::kStatusComplete);
  EXPECT_EQ(InquiredProduct(), Product("/dev/sr0"));
  EXPECT_EQ(Inquire(1, 1, 0), aspi::kStatusComplete);
  EXPECT_EQ(InquiredProduct(), Product("/dev/sr1"));

  // Adapter 0 holds no drive: it exists, but every address on it is empty.
  EXPECT_EQ(InquireAdapter(0).Status, aspi::kStatusComplete);
  EXPECT_EQ(Inquire(0, 0, 0), aspi::kStatusNoDevice);
  EXPECT_EQ(Inquire(1, 0, 1), aspi::kStatusNoDevice);
  EXPECT_EQ(TestUnitReady(0, 1).Status, aspi::kStatusNoDevice);

  const TAdapterInquiryRequest beyond = InquireAdapter(2);
  EXPECT_EQ(beyond.Status, aspi::kStatusInvalidHostAdapter);
  // The count is filled in even when the adapter number is refused, so a caller can learn the
  // valid range from the failure.
  EXPECT_EQ(beyond.HaCount, 2);
}

TEST_F(SptiEmulationTest, DrivesWithoutAnAddressShareOneAdapterAboveTheRealOnes) {
  system_.AddDevice("/dev/sr0");
  system_.AddDevice("/dev/sr1").Address = Address(1, 0);
  system_.AddDevice("/dev/sr2");

  EXPECT_EQ(emulation_.ScanDrives(), 3u);
  // The real drive on port 1 makes adapters 0 and 1, and the two drives without an address go to
  // adapter 2. They get targets in the order they were listed, with sr1 skipped: sr0 is 2:0 and
  // sr2 is 2:1.
  EXPECT_EQ(emulation_.SptiAdapterCount(), 3);

  EXPECT_EQ(Inquire(2, 0, 0), aspi::kStatusComplete);
  EXPECT_EQ(InquiredProduct(), Product("/dev/sr0"));
  EXPECT_EQ(Inquire(2, 1, 0), aspi::kStatusComplete);
  EXPECT_EQ(InquiredProduct(), Product("/dev/sr2"));
  EXPECT_EQ(Inquire(1, 0, 0), aspi::kStatusComplete);
  EXPECT_EQ(InquiredProduct(), Product("/dev/sr1"));
  EXPECT_EQ(Inquire(0, 0, 0), aspi::kStatusNoDevice);
  EXPECT_EQ(Inquire(2, 0, 250), aspi::kStatusNoDevice);
}

TEST_F(SptiEmulationTest, DrivesWithoutAnAddressSpillOverToAFurtherAdapterAfterEightTargets) {
  for (int i = 0; i < 9; ++i) system_.AddDevice("/dev/sr" + std::to_string(i));
  system_.AddDevice("/dev/sr9").Address = Address(0, 0);

  EXPECT_EQ(emulation_.ScanDrives(), 10u);
  // Adapter 0 belongs to the real drive sr9. The nine others fill targets 0 to 7 of adapter 1, and
  // the ninth, sr8, starts adapter 2 at target 0, which makes three adapters.
  EXPECT_EQ(emulation_.SptiAdapterCount(), 3);
  EXPECT_EQ(emulation_.DeviceName(1, 0, 0), "/dev/sr0");
  EXPECT_EQ(emulation_.DeviceName(1, 7, 0), "/dev/sr7");
  EXPECT_EQ(emulation_.DeviceName(2, 0, 0), "/dev/sr8");
  EXPECT_EQ(Inquire(2, 0, 0), aspi::kStatusComplete);
  EXPECT_EQ(InquiredProduct(), Product("/dev/sr8"));
}

// The drive layer asks targets and LUNs 0 to 7; virtio-scsi and SAS place drives beyond them.
TEST_F(SptiEmulationTest, DrivesBeyondTheScannedTargetsAndLunsAreReachableAboveTheRealAdapters) {
  system_.AddDevice("/dev/sr0").Address = Address(10, 9);
  system_.AddDevice("/dev/sr1").Address = Address(10, 7, 7);
  system_.AddDevice("/dev/sr2").Address = Address(2, 0, 8);
  system_.AddDevice("/dev/sr3").Address = Address(4, 200, 0, 1);

  EXPECT_EQ(emulation_.ScanDrives(), 4u);
  // The highest port is 10, so real adapters take 0 to 10 and the moved drives go to adapter 11,
  // twelve in all. Target 9, LUN 8 and target 200 are out of range and get 11:0, 11:1 and 11:2 in
  // listing order. Target 7 with LUN 7 is the last address that stays where it is.
  EXPECT_EQ(emulation_.SptiAdapterCount(), 12);
  const struct {
    std::uint8_t adapter, target, lun;
    const char* device;
  } expected[] = {
      {11, 0, 0, "/dev/sr0"}, {10, 7, 7, "/dev/sr1"}, {11, 1, 0, "/dev/sr2"}, {11, 2, 0, "/dev/sr3"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.device);
    EXPECT_EQ(emulation_.DeviceName(e.adapter, e.target, e.lun), e.device);
    EXPECT_EQ(Inquire(e.adapter, e.target, e.lun), aspi::kStatusComplete);
    EXPECT_EQ(InquiredProduct(), Product(e.device));
  }
  // 9 & 7 is 1, so an emulation that merely masked the target would answer here.
  EXPECT_EQ(Inquire(10, 1, 0), aspi::kStatusNoDevice) << "target 9 is not folded onto target 1";
}

// Behind a SATA port multiplier drives share host, target 0 and LUN 0 and differ by channel.
TEST_F(SptiEmulationTest, DrivesThatDifferOnlyByChannelAreEachReachable) {
  system_.AddDevice("/dev/sr0").Address = Address(1, 0, 0, 0);
  system_.AddDevice("/dev/sr1").Address = Address(1, 0, 0, 1);
  system_.AddDevice("/dev/sr2").Address = Address(1, 0, 0, 2);
  system_.AddDevice("/dev/sr3").Address = Address(0, 1, 0, 0);
  system_.AddDevice("/dev/sr4");  // no address: on the adapter above all others

  EXPECT_EQ(emulation_.ScanDrives(), 5u);
  // Ports 0 and 1 keep adapters 0 and 1 for their channel 0. Channels 1 and 2 of port 1 become
  // adapters 2 and 3, and the drive without an address comes after them on adapter 4.
  EXPECT_EQ(emulation_.SptiAdapterCount(), 5);
  // Channel 0 keeps its host's number; every other host and channel gets its own adapter.
  const struct {
    std::uint8_t adapter, target;
    const char* device;
  } expected[] = {
      {1, 0, "/dev/sr0"}, {2, 0, "/dev/sr1"}, {3, 0, "/dev/sr2"}, {0, 1, "/dev/sr3"}, {4, 0, "/dev/sr4"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.device);
    EXPECT_EQ(Inquire(e.adapter, e.target, 0), aspi::kStatusComplete);
    EXPECT_EQ(InquiredProduct(), Product(e.device));
    EXPECT_EQ(emulation_.DeviceName(e.adapter, e.target, 0), e.device);
    // The scan closed its handles, so the first command to each drive has to open it. With the log
    // cleared, the single entry names the device that the address really leads to.
    system_.Opens.clear();
    EXPECT_EQ(TestUnitReady(e.adapter, e.target).Status, aspi::kStatusComplete);
    ASSERT_EQ(system_.Opens.size(), 1u);
    EXPECT_EQ(system_.Opens[0].Device, e.device);
  }
  // An address without a drive has an empty device name.
  EXPECT_EQ(emulation_.DeviceName(1, 0, 1), "");
}

// A scan INQUIRY that the host or the driver failed brought no data: such a device is not kept.
TEST_F(SptiEmulationTest, ScanLeavesOutADeviceWhoseInquiryFailedBelowTheTarget) {
  // The first three cases report a failure in the host status or in the low three bits of the
  // driver status, so the drive must not be entered. Driver status 0x08 only flags that sense data
  // is present; the INQUIRY data did arrive, and the drive counts.
  const struct {
    const char* name;
    std::uint16_t hostStatus, driverStatus;
    bool entered;
  } cases[] = {{"host DID_ERROR", 0x07, 0, false},
               {"host DID_NO_CONNECT", 0x01, 0, false},
               {"driver DRIVER_TIMEOUT", 0, 0x06, false},
               {"sense flag alone", 0, 0x08, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a system and an emulation of its own, because a table that is already filled
    // would not be scanned again.
    SimulatedDeviceAccess system;
    SimulatedDevice& drive = system.AddDevice("/dev/sr0");
    drive.Address = Address(0, 0);
    drive.InquiryHostStatus = c.hostStatus;
    drive.InquiryDriverStatus = c.driverStatus;
    SptiEmulation emulation(system);
    EXPECT_EQ(emulation.ScanDrives(), c.entered ? 1u : 0u);
    EXPECT_EQ(system.OpenHandles(), 0u);
  }
}

// Linux keeps a removed drive's descriptor dead, even once the drive is back.
TEST_F(SptiEmulationTest, ARemovedDriveIsReopenedByNameOnceItIsBack) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  emulation_.ScanDrives();
  ASSERT_EQ(TestUnitReady(0, 0).Status, aspi::kStatusComplete);
  // A handle must be open at this point. Otherwise the first failure below would come from a
  // refused open and the ENODEV path would go untested.
  ASSERT_EQ(system_.OpenHandles(), 1u);

  system_.Unplug("/dev/sr0");
  EXPECT_EQ(FailureOfTestUnitReady(), "DEVICE REMOVED");  // the command fails with ENODEV
  EXPECT_EQ(system_.OpenHandles(), 0u);
  EXPECT_EQ(FailureOfTestUnitReady(), "DEVICE REMOVED");  // the node is gone: ENOENT

  system_.Plug("/dev/sr0");
  system_.Opens.clear();
  EXPECT_EQ(TestUnitReady(0, 0).Status, aspi::kStatusComplete);
  // One open is enough: the dead handle was closed at the first failure, so the drive is simply
  // opened again by its name without a new scan.
  EXPECT_EQ(system_.Opens.size(), 1u);
  EXPECT_EQ(FailureOfTestUnitReady(), "");
}

// Linux gives a drive plugged in the lowest free srN: the name of a drive unplugged may come back
// holding another drive, which must never receive the commands meant for the first.
TEST(SptiEmulationNodeTest, ANameHandedToAnotherDriveLeavesTheScannedDriveRemoved) {
  // A drive is recognised by its address and its INQUIRY data together, and a difference in either
  // one must be noticed. The first case differs only in the address, the second only in the
  // product text. In the third no old handle is left to fail with ENODEV, so the exchange can show
  // only when the name is opened again.
  const struct {
    const char* name;
    ScsiAddress newcomerAddress;
    const char* newcomerProduct;
    bool closeAfterCommand;  // no handle stays open: the drives change places unseen
  } cases[] = {{"another address, the same model", Address(5, 0), "/dev/sr0", false},
               {"the same address, another model", Address(4, 0), "OTHER BURNER", false},
               {"another address, no handle kept open", Address(5, 0), "/dev/sr0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDeviceAccess system;
    system.AddDevice("/dev/sr0").Address = Address(4, 0);
    SptiEmulation emulation(system);
    ASSERT_EQ(emulation.ScanDrives(), 1u);
    emulation.SetCloseAfterCommand(c.closeAfterCommand);
    TScsiRequest ready;
    ready.Command = aspi::kExecuteScsiCommand;
    ready.HostAdapter = 4;
    ready.SenseLength = 32;
    ready.CdbLength = 6;
    ASSERT_EQ(emulation.SptiSendCommand(&ready), aspi::kStatusComplete);

    system.Unplug("/dev/sr0");
    // The name is free because the first device is unplugged. That device stays in the simulated
    // list as a separate entry, so its old handles never lead to the newcomer.
    SimulatedDevice& newcomer = system.AddDevice("/dev/sr0");
    newcomer.Address = c.newcomerAddress;
    newcomer.InquiryData = test::DriveInquiryData(c.newcomerProduct);
    int reached = 0;
    // The simulated system answers the 96-byte INQUIRY itself without calling Answer. The
    // emulation may therefore identify the newcomer by INQUIRY without raising the count; other
    // commands that get through do raise it.
    newcomer.Answer = [&reached](PassThroughCommand&) {
      ++reached;
      return true;
    };

    // The first attempt may still meet the old handle, while the second has to go by name. Both
    // must end the same way, or a retry would reach the wrong drive.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(emulation.SptiSendCommand(&ready), aspi::kStatusError);
      EXPECT_EQ(emulation.FailureText(&ready), "DEVICE REMOVED");
    }
    EXPECT_EQ(emulation.ClaimDrive(4, 0, 0), TDriveClaimResult::kNoSuchDrive);
    EXPECT_EQ(reached, 0) << "nothing reached the drive that took the name";
    EXPECT_EQ(system.OpenHandles(), 0u);
    std::array<std::uint8_t, 128> inquiry{};
    TScsiRequest inquire = ready;
    inquire.Flags = aspi::kFlagDataIn;
    inquire.Cdb[0] = 0x12;
    inquire.DataBuffer = inquiry.data();
    inquire.DataLength = 128;
    // INQUIRY reports that no device is there, while other commands to the same address fail with
    // an error and a reason.
    EXPECT_EQ(emulation.SptiSendCommand(&inquire), aspi::kStatusNoDevice) << "no longer listed";

    // A new scan finds the drive that holds the name now.
    emulation.CloseDrives();
    // A filled table is not scanned again, which is why CloseDrives had to come first. The
    // newcomer is now entered at its own address, on adapter 5 or 4.
    ASSERT_EQ(emulation.ScanDrives(), 1u);
    ready.HostAdapter = c.newcomerAddress.PortNumber;
    EXPECT_EQ(emulation.SptiSendCommand(&ready), aspi::kStatusComplete);
    // The one command counted is the TEST UNIT READY just sent; the INQUIRY of the new scan is not
    // counted.
    EXPECT_EQ(reached, 1);
  }
}

// The scan's INQUIRY sweep meets a drive unplugged since the scan: it is no longer listed.
TEST_F(SptiEmulationTest, InquiryForADriveUnpluggedSinceTheScanFindsNoDevice) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  emulation_.ScanDrives();
  system_.Unplug("/dev/sr0");
  // Cleared after the scan, so the check at the end covers both inquiries, including the one that
  // finds no drive.
  system_.Opens.clear();
  EXPECT_EQ(Inquire(0, 0, 0), aspi::kStatusNoDevice);
  system_.Plug("/dev/sr0");
  EXPECT_EQ(Inquire(0, 0, 0), aspi::kStatusComplete);
  EXPECT_TRUE(system_.Opens.empty()) << "answered without opening the device";
}

TEST_F(SptiEmulationTest, TheSystemsReasonForAFailureIsKeptWithTheRequest) {
  SimulatedDevice& drive = system_.AddDevice("/dev/sr0");
  drive.Address = Address(0, 0);
  drive.OpensReadWrite = false;  // no write permission: the read-only fallback opens
  drive.Answer = [](PassThroughCommand& command) {
    // Linux lets a read-only descriptor read, but refuses commands that write.
    command.SystemError = EPERM;
    // SystemError is set for every command, but only opcodes other than 00h fail. The empty text
    // expected for TEST UNIT READY thus shows that the error number counts only when the system
    // call failed.
    return command.Cdb[0] == 0x00;
  };
  emulation_.ScanDrives();

  EXPECT_EQ(FailureOfTestUnitReady(), "");
  TScsiRequest blank = TestUnitReadyRequest(0, 0);
  // BLANK, a command that writes. The drive was opened through the read-only fallback, so EPERM is
  // explained by the missing write access and not by a bare error number.
  blank.Cdb[0] = 0xA1;
  blank.CdbLength = 12;
  EXPECT_EQ(emulation_.SptiSendCommand(&blank), aspi::kStatusError);
  EXPECT_EQ(emulation_.FailureText(&blank),
            "PERMISSION DENIED: /dev/sr0 IS OPEN READ-ONLY; WRITING NEEDS WRITE ACCESS (GROUP cdrom)");
  EXPECT_EQ(emulation_.FailureText(nullptr), "");

  // Other errors of the system give their number and text.
  drive.Answer = [](PassThroughCommand& command) {
    command.SystemError = EIO;
    return false;
  };
  // EIO is error 5 on Linux, and the text ends with the name of the device.
  EXPECT_EQ(FailureOfTestUnitReady(), "SYSTEM ERROR 5: INPUT/OUTPUT ERROR (/dev/sr0)");
  EXPECT_EQ(emulation_.FailureText(&blank), "") << "kept only until the drive's next command";
}

TEST_F(SptiEmulationTest, AScanThatMayOpenNoDeviceSaysSo) {
  for (const char* name : {"/dev/sr0", "/dev/sr1"}) {
    SimulatedDevice& drive = system_.AddDevice(name);
    // Both ways of opening are refused with EACCES, the default OpenError, which is what makes
    // this a permission problem.
    drive.OpensReadWrite = drive.OpensReadOnly = false;
  }
  EXPECT_EQ(emulation_.ScanDrives(), 0u);
  EXPECT_EQ(
      emulation_.ScanFailureText(),
      "PERMISSION DENIED: NO DRIVE CAN BE OPENED (/dev/sr0, /dev/sr1); USING A DRIVE NEEDS READ AND WRITE "
      "ACCESS (GROUP cdrom)");

  // One drive that opens is no permission problem; nor is a drive that went away.
  emulation_.CloseDrives();
  // CloseDrives also forgets the failure of the last scan.
  EXPECT_EQ(emulation_.ScanFailureText(), "");
  // sr0 still refuses with EACCES, but one drive that opens, even read-only, is enough to suppress
  // the message.
  system_.Device("/dev/sr1").OpensReadOnly = true;
  EXPECT_EQ(emulation_.ScanDrives(), 1u);
  EXPECT_EQ(emulation_.ScanFailureText(), "");
  emulation_.CloseDrives();
  system_.Device("/dev/sr1").OpensReadOnly = false;
  // ENOENT means the node is gone. The scan again finds nothing, but write access would not help,
  // so no text is given.
  system_.Device("/dev/sr1").OpenError = ENOENT;
  system_.Device("/dev/sr0").OpenError = ENOENT;
  EXPECT_EQ(emulation_.ScanDrives(), 0u);
  EXPECT_EQ(emulation_.ScanFailureText(), "");
}

TEST_F(SptiEmulationTest, InquiryIsAnsweredFromTheScanWithoutTouchingTheDevice) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  emulation_.ScanDrives();
  const std::array<std::uint8_t, 96> scanned = system_.Device("/dev/sr0").InquiryData;
  // Changed behind the emulation's back: if it asked the device again, the answer would read
  // CHANGED and differ from the copy taken above.
  system_.Device("/dev/sr0").InquiryData = test::DriveInquiryData("CHANGED");
  system_.Opens.clear();
  system_.Commands.clear();

  EXPECT_EQ(Inquire(0, 0, 0), aspi::kStatusComplete);
  EXPECT_TRUE(std::equal(answer_.begin(), answer_.begin() + 36, scanned.begin()));
  EXPECT_TRUE(std::all_of(answer_.begin() + 36, answer_.end(), [](std::uint8_t b) { return b == 0xEE; }))
      << "the answer is 36 bytes";
  EXPECT_TRUE(system_.Opens.empty());
  EXPECT_TRUE(system_.Commands.empty());

  // A buffer shorter than the answer takes only what fits.
  std::array<std::uint8_t, 24> small{};
  small.fill(0xEE);
  TScsiRequest request;
  request.Command = aspi::kExecuteScsiCommand;
  request.Flags = aspi::kFlagDataIn;
  request.DataBuffer = small.data();
  // 20 bytes is less than the 36 of the answer. The buffer itself has 24, so a write past the
  // stated length would show in byte 20 without leaving the array.
  request.DataLength = 20;
  request.CdbLength = 6;
  request.Cdb[0] = 0x12;
  EXPECT_EQ(emulation_.SptiSendCommand(&request), aspi::kStatusComplete);
  EXPECT_TRUE(std::equal(small.begin(), small.begin() + 20, scanned.begin()));
  EXPECT_EQ(small[20], 0xEE);
}

TEST_F(SptiEmulationTest, ScanEntersDevicesThatOpenAndTakeTheInquiry) {
  SimulatedDevice& readOnly = system_.AddDevice("/dev/sr0");
  readOnly.OpensReadWrite = false;
  readOnly.Address = Address(0, 0);
  SimulatedDevice& closed = system_.AddDevice("/dev/sr1");
  closed.OpensReadWrite = closed.OpensReadOnly = false;
  // This device opens but its INQUIRY call fails, so it must be left out and its handle closed.
  // Together with sr1, which does not open at all, that leaves sr0 and sr3.
  system_.AddDevice("/dev/sr2").AcceptsInquiry = false;
  system_.AddDevice("/dev/sr3").Address = Address(0, 1);

  EXPECT_EQ(emulation_.ScanDrives(), 2u);
  EXPECT_EQ(system_.OpenHandles(), 0u);
  ASSERT_GE(system_.Opens.size(), 2u);
  // sr0 is listed first and refuses read-write, so the first two opens are its failed attempt and
  // the read-only fallback.
  EXPECT_EQ(system_.Opens[0].Mode, DeviceOpenMode::kReadWrite);
  EXPECT_EQ(system_.Opens[1].Mode, DeviceOpenMode::kReadOnly);

  // The scan's INQUIRY asks for 96 bytes with 24 bytes of sense, two minutes allowed.
  const PassThroughCommand& probe = system_.Commands.front();
  // The first command logged is the INQUIRY to sr0, since the refused open before it sent nothing.
  // Its allocation length 60h equals the 96 bytes of DataLength.
  EXPECT_EQ(probe.Direction, DataDirection::kFromDevice);
  EXPECT_EQ(probe.CdbLength, 6);
  EXPECT_EQ((std::array<std::uint8_t, 6>{probe.Cdb[0], probe.Cdb[1], probe.Cdb[2], probe.Cdb[3], probe.Cdb[4],
                                         probe.Cdb[5]}),
            (std::array<std::uint8_t, 6>{0x12, 0, 0, 0, 0x60, 0}));
  EXPECT_EQ(probe.DataLength, 96u);
  EXPECT_EQ(probe.SenseLength, 24);
  EXPECT_EQ(probe.TimeOutSeconds, 120u);

  EXPECT_EQ(Inquire(0, 0, 0), aspi::kStatusComplete);
  EXPECT_EQ(InquiredProduct(), Product("/dev/sr0"));
  EXPECT_EQ(Inquire(0, 1, 0), aspi::kStatusComplete);
  EXPECT_EQ(InquiredProduct(), Product("/dev/sr3"));
}

TEST_F(SptiEmulationTest, AdapterInquiryFieldsByteForByte) {
  system_.AddDevice("/dev/sr0").Address = Address(1, 0);
  emulation_.ScanDrives();

  TAdapterInquiryRequest request;
  // Every byte is preset, so the comparison at the end also catches writes to fields that should
  // stay as the caller left them.
  std::memset(static_cast<void*>(&request), 0xAA, sizeof request);
  request.Command = aspi::kHostAdapterInquiry;
  request.HostAdapter = 1;
  ASSERT_EQ(emulation_.SptiSendCommand(&request), aspi::kStatusComplete);

  std::array<std::uint8_t, 60> expected;
  // Bytes not set below must keep AAh: 3 to 7 in the header and 55 to 59 at the end, after the 13
  // parameter bytes that start at 42.
  expected.fill(0xAA);
  expected[0] = 0x00;
  expected[1] = 0x01;
  expected[2] = 0x01;
  expected[8] = 2;  // HaCount
  expected[9] = 7;  // HaScsiId
  const std::string manager = "CORVANE PASSTHRU";
  std::copy(manager.begin(), manager.end(), expected.begin() + 10);
  // The characters not listed are zero, so this name is padded with zeros and not with spaces.
  const std::array<std::uint8_t, 16> adapter = {'S', 'P', 'T', 'I', ' ', '1'};
  std::copy(adapter.begin(), adapter.end(), expected.begin() + 26);
  const std::array<std::uint8_t, 13> params = {0x07, 0x00, 0x02, 0x08, 0x00, 0x00, 0xFF, 0x00};
  std::copy(params.begin(), params.end(), expected.begin() + 42);

  std::array<std::uint8_t, 60> actual;
  std::memcpy(actual.data(), &request, sizeof request);
  EXPECT_EQ(actual, expected);
}

TEST_F(SptiEmulationTest, EachCommandGoesToTheSystemWithTheTimeOutItAskedFor) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  emulation_.ScanDrives();
  struct Case {
    std::uint32_t askedMs;
    std::uint32_t seconds;
  };
  // Zero stands for the default of 120 seconds. Part seconds round up, so 1500 ms becomes 2 and a
  // command never gets less time than it asked for. 4800000 ms passes through as 4800 without
  // being cut to the default.
  for (const Case& c : {Case{0, 120}, Case{300000, 300}, Case{1500, 2}, Case{4800000, 4800}}) {
    TScsiRequest request;
    request.Command = aspi::kExecuteScsiCommand;
    request.CdbLength = 10;
    request.Cdb[0] = 0x35;
    request.TimeOutMs = c.askedMs;
    EXPECT_EQ(emulation_.SptiSendCommand(&request), aspi::kStatusComplete);
    EXPECT_EQ(system_.Commands.back().TimeOutSeconds, c.seconds) << c.askedMs;
  }
}

TEST_F(SptiEmulationTest, ResidualCountReachesDataLengthOnlyWhenAskedFor) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  system_.Device("/dev/sr0").Answer = [](PassThroughCommand& command) {
    command.Residual = 100;
    return true;
  };
  emulation_.ScanDrives();
  std::array<std::uint8_t, 2352> data{};
  // A new request is built for each round because DataLength is also an output. With the flag set
  // it comes back as the 100 bytes not transferred; without it the 2352 asked for must survive.
  for (const bool asked : {false, true}) {
    TScsiRequest request;
    request.Command = aspi::kExecuteScsiCommand;
    request.Flags = static_cast<std::uint8_t>(aspi::kFlagDataOut | (asked ? aspi::kFlagResidualCount : 0));
    request.DataBuffer = data.data();
    request.DataLength = 2352;
    request.SenseLength = 32;
    request.CdbLength = 10;
    request.Cdb[0] = 0x2A;
    EXPECT_EQ(emulation_.SptiSendCommand(&request), aspi::kStatusComplete);
    EXPECT_EQ(request.DataLength, asked ? 100u : 2352u);
  }
}

TEST_F(SptiEmulationTest, RequestsTheEmulationDoesNotServe) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  emulation_.ScanDrives();

  TDiskInfoRequest diskInfo;
  diskInfo.Command = aspi::kGetDiskInfo;
  // Values that no answer would give by chance. The call returns an error while the block's Status
  // becomes pending, and Int13Drive must keep its 33h.
  diskInfo.Status = 0x55;
  diskInfo.Int13Drive = 0x33;
  EXPECT_EQ(emulation_.SptiSendCommand(&diskInfo), aspi::kStatusError);
  EXPECT_EQ(diskInfo.Status, aspi::kStatusPending);
  EXPECT_EQ(diskInfo.Int13Drive, 0x33);

  // For the other codes the error also goes into the status byte, byte 1. A small raw block is
  // enough here, since only the header is expected to be used.
  for (const std::uint8_t code : {aspi::kAbortRequest, std::uint8_t{0x01}, std::uint8_t{0x07}}) {
    std::array<std::uint8_t, 16> block{};
    block[0] = code;
    EXPECT_EQ(emulation_.SptiSendCommand(block.data()), aspi::kStatusError) << int{code};
    EXPECT_EQ(block[1], aspi::kStatusError) << int{code};
  }
  // A null block has no status field to fill, so the returned value is the only report.
  EXPECT_EQ(emulation_.SptiSendCommand(nullptr), aspi::kStatusError);
}

TEST_F(SptiEmulationTest, ExecuteHandsTheCommandToTheSystem) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  emulation_.ScanDrives();
  system_.Commands.clear();

  struct Case {
    std::uint8_t flags;
    DataDirection direction;
  };
  // The direction comes from the two data flags alone. With neither set there is no transfer, even
  // though a buffer and a length are given; with both set, reading from the device wins.
  const Case cases[] = {
      {aspi::kFlagEventNotify | aspi::kFlagDataIn, DataDirection::kFromDevice},
      {aspi::kFlagEventNotify | aspi::kFlagDataOut, DataDirection::kToDevice},
      {aspi::kFlagEventNotify, DataDirection::kNone},
      {0, DataDirection::kNone},
      {aspi::kFlagDataIn | aspi::kFlagDataOut, DataDirection::kFromDevice},
  };
  std::array<std::uint8_t, 2352> data{};
  for (const Case& c : cases) {
    TScsiRequest request;
    request.Command = aspi::kExecuteScsiCommand;
    request.Flags = c.flags;
    request.DataBuffer = data.data();
    request.DataLength = 2352;
    request.SenseLength = 32;
    request.CdbLength = 10;
    // The two EEh bytes lie at positions 10 and 11, just past CdbLength. They must reach the
    // system as zeros, not as leftovers of the caller's block.
    const std::uint8_t cdb[16] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 1, 0, 0xEE, 0xEE};
    std::memcpy(request.Cdb, cdb, sizeof cdb);
    EXPECT_EQ(emulation_.SptiSendCommand(&request), aspi::kStatusComplete);

    // This refers into the Commands vector and may dangle once another command is logged, so it is
    // taken anew in each round.
    const PassThroughCommand& sent = system_.Commands.back();
    EXPECT_EQ(sent.Direction, c.direction) << int{c.flags};
    EXPECT_EQ(sent.CdbLength, 10);
    EXPECT_EQ((std::vector<std::uint8_t>(sent.Cdb.begin(), sent.Cdb.end())),
              (std::vector<std::uint8_t>{0x2A, 0, 0, 0, 0x10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}))
        << "only CdbLength bytes are taken";
    EXPECT_EQ(sent.Data, data.data());
    EXPECT_EQ(sent.DataLength, 2352u);
    EXPECT_EQ(sent.SenseLength, 32);
    EXPECT_EQ(sent.TimeOutSeconds, 120u);
  }
}

// What the system answered, and what the request must say about it.
struct JudgementCase {
  const char* name;
  bool carriedOut;
  std::uint8_t scsiStatus;
  std::uint8_t senseWritten;
  std::uint16_t hostStatus;
  std::uint16_t driverStatus;
  std::uint32_t info;
  std::uint8_t expectedStatus;
  std::uint8_t expectedHostStatus;
  std::uint8_t expectedTargetStatus;
  // How many bytes of the pattern 70h, 71h, 72h and so on must reach the request. The bytes after
  // them must be zero.
  std::uint8_t expectedSenseBytes;
  const char* expectedFailureText;  // the system's reason, kept for the drive layer
};

// GoogleTest finds this function by its name and prints the case name in failure messages in place
// of the struct's raw bytes.
void PrintTo(const JudgementCase& c, std::ostream* out) {
  *out << c.name;
}

// Adds the parameter to the common fixture, so these cases use the same system_, emulation_ and
// request helpers.
class SptiJudgementTest : public SptiEmulationTest, public ::testing::WithParamInterface<JudgementCase> {};

TEST_P(SptiJudgementTest, SystemAnswerBecomesTheRequestStatus) {
  const JudgementCase& c = GetParam();
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  system_.Device("/dev/sr0").Answer = [&c](PassThroughCommand& command) {
    command.ScsiStatus = c.scsiStatus;
    command.SenseLengthWritten = c.senseWritten;
    // The whole sense area is filled whatever senseWritten says. Copying too much would therefore
    // show up as pattern bytes where zeros are expected.
    for (std::size_t i = 0; i < command.Sense.size(); ++i)
      command.Sense[i] = static_cast<std::uint8_t>(0x70 + i);
    command.HostStatus = c.hostStatus;
    command.DriverStatus = c.driverStatus;
    command.Info = c.info;
    if (!c.carriedOut) command.SystemError = EIO;
    return c.carriedOut;
  };
  // The scan succeeds in every case, even those that fail commands, because its INQUIRY does not
  // go through Answer.
  emulation_.ScanDrives();

  TScsiRequest request = TestUnitReadyRequest(0, 0);
  emulation_.SptiSendCommand(&request);
  EXPECT_EQ(emulation_.FailureText(&request), c.expectedFailureText);
  EXPECT_EQ(request.Status, c.expectedStatus);
  EXPECT_EQ(request.HostStatus, c.expectedHostStatus);
  EXPECT_EQ(request.TargetStatus, c.expectedTargetStatus);
  for (std::size_t i = 0; i < sizeof request.Sense; ++i) {
    const std::uint8_t expected = i < c.expectedSenseBytes ? static_cast<std::uint8_t>(0x70 + i) : 0;
    ASSERT_EQ(request.Sense[i], expected) << "sense byte " << i;
  }
}

// Sense data makes even GOOD status an error when fewer bytes were written than asked for: 18 of
// 32 fails, while a full 32 of 32 counts as success. Host status 03h is the one that becomes a
// host status of its own in the request, 09h, and it needs no text. In SystemCallFailed the answer
// holds a target status and 18 sense bytes, yet neither may reach the request, because nothing in
// the answer counts when the call itself failed.
INSTANTIATE_TEST_SUITE_P(
    Answers, SptiJudgementTest,
    ::testing::Values(
        JudgementCase{"Good", true, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, ""},
        JudgementCase{"GoodWithFullSenseArea", true, 0, 32, 0, 0, 0, 0x01, 0, 0, 0, ""},
        JudgementCase{"CheckCondition", true, 0x02, 18, 0, 0x08, 1, 0x04, 0, 0x02, 18, ""},
        JudgementCase{"GoodWithShortSense", true, 0, 18, 0, 0, 0, 0x04, 0, 0, 18, ""},
        JudgementCase{"Busy", true, 0x08, 0, 0, 0, 1, 0x04, 0, 0x08, 0, ""},
        JudgementCase{"DeviceGoneWithGoodStatus", true, 0, 0, 0x01, 0, 1, 0x04, 0, 0, 0,
                      "NO CONNECTION TO THE DEVICE (DID_NO_CONNECT)"},
        JudgementCase{"HostError", true, 0, 0, 0x07, 0, 1, 0x04, 0, 0, 0, "HOST ADAPTER ERROR (DID_ERROR)"},
        JudgementCase{"HostTimeOut", true, 0, 0, 0x03, 0, 1, 0x04, 0x09, 0, 0, ""},
        JudgementCase{"HostResetWithoutInfo", true, 0, 0, 0x08, 0, 0, 0x04, 0, 0, 0, "BUS RESET (DID_RESET)"},
        JudgementCase{"DriverFailure", true, 0, 0, 0, 0x06, 0, 0x04, 0, 0, 0,
                      "DRIVER TIMED OUT (DRIVER_TIMEOUT)"},
        JudgementCase{"InfoCheckAlone", true, 0, 0, 0, 0, 1, 0x04, 0, 0, 0, ""},
        JudgementCase{"SystemCallFailed", false, 0x02, 18, 0x03, 0, 1, 0x04, 0, 0, 0,
                      "SYSTEM ERROR 5: INPUT/OUTPUT ERROR (/dev/sr0)"}),
    [](const ::testing::TestParamInfo<JudgementCase>& info) { return std::string(info.param.name); });

TEST_F(SptiEmulationTest, MalformedBlocksAreRefusedWithoutReachingTheSystem) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  emulation_.ScanDrives();
  system_.Commands.clear();

  TScsiRequest longCdb = {};
  longCdb.Command = aspi::kExecuteScsiCommand;
  longCdb.SenseLength = 32;
  // One more than the 16 bytes a CDB can have here. Copying that many would run past the field, so
  // the block has to be refused before a command is built.
  longCdb.CdbLength = 17;
  EXPECT_EQ(emulation_.SptiSendCommand(&longCdb), aspi::kStatusError);

  TScsiRequest muchSense = {};
  muchSense.Command = aspi::kExecuteScsiCommand;
  // The CDB length is valid this time, so the sense length of 200 alone must cause the refusal.
  muchSense.SenseLength = 200;
  muchSense.CdbLength = 6;
  EXPECT_EQ(emulation_.SptiSendCommand(&muchSense), aspi::kStatusError);

  EXPECT_TRUE(system_.Commands.empty());
}

TEST_F(SptiEmulationTest, FailedOpenAtCommandTimeFailsTheCommandAndIsRetried) {
  SimulatedDevice& drive = system_.AddDevice("/dev/sr0");
  drive.Address = Address(0, 0);
  emulation_.ScanDrives();
  system_.Commands.clear();
  drive.OpensReadWrite = drive.OpensReadOnly = false;

  TScsiRequest request;
  request.Command = aspi::kExecuteScsiCommand;
  request.Flags = aspi::kFlagEventNotify;
  request.SenseLength = 32;
  request.CdbLength = 6;
  // Leftovers of an earlier command. A caller that looked at them after the failed open would take
  // them for the drive's answer, so the emulation must clear both the target status and the sense
  // bytes.
  request.TargetStatus = 0x02;
  std::memset(request.Sense, 0xAA, sizeof request.Sense);
  EXPECT_EQ(emulation_.SptiSendCommand(&request), aspi::kStatusError);
  EXPECT_EQ(request.Status, aspi::kStatusError);
  EXPECT_EQ(request.TargetStatus, 0);
  EXPECT_TRUE(std::all_of(request.Sense, request.Sense + 32, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(system_.Commands.empty());

  // No new scan is made: the failed open left the drive in the table, and the next command tries
  // to open it again.
  drive.OpensReadWrite = true;
  EXPECT_EQ(TestUnitReady(0, 0).Status, aspi::kStatusComplete);
}

TEST_F(SptiEmulationTest, HandleStaysOpenBetweenCommandsUnlessCloseAfterCommand) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  emulation_.ScanDrives();
  system_.Opens.clear();
  system_.Closes.clear();

  EXPECT_FALSE(emulation_.CloseAfterCommand());
  TestUnitReady(0, 0);
  TestUnitReady(0, 0);
  EXPECT_EQ(system_.Opens.size(), 1u);
  EXPECT_TRUE(system_.Closes.empty());
  EXPECT_EQ(system_.OpenHandles(), 1u);

  emulation_.SetCloseAfterCommand(true);
  TestUnitReady(0, 0);
  EXPECT_EQ(system_.Opens.size(), 1u) << "the open handle is used, then closed";
  EXPECT_EQ(system_.Closes.size(), 1u);
  TestUnitReady(0, 0);
  EXPECT_EQ(system_.Opens.size(), 2u);
  EXPECT_EQ(system_.Closes.size(), 2u);
  EXPECT_EQ(system_.OpenHandles(), 0u);

  // A handle whose close failed stays in the entry and serves the next command.
  system_.FailingCloses = 1;
  // The first command makes open 3 and its close, number 3, fails. The second uses the same handle
  // without opening and closes it with close 4, so entries 2 and 3 of Closes hold the same number.
  TestUnitReady(0, 0);
  EXPECT_EQ(system_.OpenHandles(), 1u);
  TestUnitReady(0, 0);
  EXPECT_EQ(system_.Opens.size(), 3u);
  EXPECT_EQ(system_.Closes.size(), 4u);
  EXPECT_EQ(system_.Closes[2], system_.Closes[3]);
  EXPECT_EQ(system_.OpenHandles(), 0u);
}

// A burn keeps its drive from other programs with an exclusive open, as Linux offers for
// block devices; the drive's commands use that handle until the claim ends.
TEST_F(SptiEmulationTest, AClaimOpensTheDeviceExclusivelyForItsCommands) {
  SimulatedDevice& device = system_.AddDevice("/dev/sr0");
  device.Address = Address(0, 0);
  emulation_.ScanDrives();
  // Set so that the claim has something to override: without a claim, each command would close its
  // handle.
  emulation_.SetCloseAfterCommand(true);
  system_.Opens.clear();

  device.HeldByAnotherProgram = true;
  EXPECT_EQ(emulation_.ClaimDrive(0, 0, 0), TDriveClaimResult::kInUse);
  // The simulated system refuses only the exclusive open with EBUSY. The command uses an ordinary
  // read-write open, so a failed claim does not make the drive unreachable.
  EXPECT_EQ(TestUnitReady(0, 0).Status, aspi::kStatusComplete) << "a drive in use still answers";
  device.HeldByAnotherProgram = false;

  EXPECT_EQ(emulation_.ClaimDrive(0, 0, 1), TDriveClaimResult::kNoSuchDrive);
  // The refused claim and the command above also logged opens; they must not count below.
  system_.Opens.clear();
  ASSERT_EQ(emulation_.ClaimDrive(0, 0, 0), TDriveClaimResult::kClaimed);
  EXPECT_EQ(emulation_.ClaimDrive(0, 0, 0), TDriveClaimResult::kClaimed) << "the holder may ask again";
  TestUnitReady(0, 0);
  TestUnitReady(0, 0);
  // The repeated claim opened nothing either. A second exclusive open would have been logged, and
  // the simulated system would have answered it with EBUSY.
  ASSERT_EQ(system_.Opens.size(), 1u) << "the exclusive handle serves every command";
  EXPECT_EQ(system_.Opens[0].Mode, DeviceOpenMode::kExclusive);
  EXPECT_EQ(system_.OpenHandles(), 1u);

  emulation_.ReleaseDrive(0, 0, 0);
  EXPECT_EQ(system_.OpenHandles(), 0u);
  TestUnitReady(0, 0);
  ASSERT_EQ(system_.Opens.size(), 2u);
  // Releasing closed the exclusive handle, so the next command opens the drive again in the
  // ordinary mode.
  EXPECT_EQ(system_.Opens[1].Mode, DeviceOpenMode::kReadWrite);
}

TEST_F(SptiEmulationTest, CloseDrivesEmptiesTheTableUntilTheNextScan) {
  system_.AddDevice("/dev/sr0").Address = Address(0, 0);
  EXPECT_EQ(emulation_.ScanDrives(), 1u);
  EXPECT_EQ(emulation_.ScanDrives(), 0u) << "the table is filled once";
  // Leaves a handle open, so that CloseDrives has one to close.
  TestUnitReady(0, 0);
  EXPECT_EQ(system_.OpenHandles(), 1u);

  emulation_.CloseDrives();
  EXPECT_EQ(system_.OpenHandles(), 0u);
  // The low byte, the adapter count, is zero, and the high byte is E8h where a filled table gives
  // 01h.
  EXPECT_EQ(emulation_.SptiSupportInfo(), 0xE800u);
  EXPECT_EQ(emulation_.SptiAdapterCount(), 0);
  EXPECT_EQ(Inquire(0, 0, 0), aspi::kStatusNoDevice);
  // With an empty table there is no adapter 0 at all, so the adapter inquiry is refused, while the
  // INQUIRY above only reports that no device is there.
  EXPECT_EQ(InquireAdapter(0).Status, aspi::kStatusInvalidHostAdapter);

  EXPECT_EQ(emulation_.ScanDrives(), 1u);
  EXPECT_EQ(Inquire(0, 0, 0), aspi::kStatusComplete);
}

TEST_F(SptiEmulationTest, NoDrivesMeansNoDeviceOnAnyAddress) {
  EXPECT_EQ(emulation_.ScanDrives(), 0u);
  // The count still names the one adapter that drives on port 0 would sit on.
  EXPECT_EQ(emulation_.SptiAdapterCount(), 1);
  // After an empty scan adapter 0 exists without drives, unlike after CloseDrives, when the count
  // is 0.
  EXPECT_EQ(Inquire(0, 0, 0), aspi::kStatusNoDevice);
  EXPECT_EQ(TestUnitReady(0, 0).Status, aspi::kStatusNoDevice);
  EXPECT_TRUE(system_.Opens.empty());
}

TEST_F(SptiEmulationTest, DestructionClosesOpenHandles) {
  // This system is declared outside the inner block and so outlives the emulation, which lets the
  // handles be counted after the destructor has run.
  SimulatedDeviceAccess system;
  system.AddDevice("/dev/sr0").Address = Address(0, 0);
  {
    SptiEmulation emulation(system);
    emulation.ScanDrives();
    TScsiRequest request;
    request.Command = aspi::kExecuteScsiCommand;
    request.CdbLength = 6;
    emulation.SptiSendCommand(&request);
    EXPECT_EQ(system.OpenHandles(), 1u);
  }
  EXPECT_EQ(system.OpenHandles(), 0u);
}

}  // namespace
}  // namespace corvane
