/*
 * Follows a drive from discovery to selection: scanning addresses, matching them to device names,
 * parsing a list entry, reading the identity and deriving flags from the model. Two fakes stand
 * behind the device object. FakeDevices plays the operating system's device nodes, while SetDrives
 * makes the provider answer INQUIRY from a table of addresses. Tests fill both before they scan or
 * select, then compare the drive list, the selected address, the log lines and the commands sent.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "drive_fixture.h"
#include "platform/device_access.h"
#include "scripted_drive.h"
#include "transport/aspi_provider.h"

namespace corvane::test {
namespace {

// Devices as GetDriveLetter sees them: their names, whether each opens, and their address.
class FakeDevices : public DeviceAccess {
 public:
  // The defaults describe a node that opens either way but reports no address, so a test must
  // supply the address for the node to be matched.
  struct Device {
    std::string name;
    bool opensReadWrite = true;
    bool opensReadOnly = true;
    std::optional<ScsiAddress> address;
  };

  std::vector<Device> devices;
  // Counts opens minus closes. Tests expect zero at the end, which shows that handles were
  // released on the paths they exercised.
  int openHandles = 0;

  std::vector<std::string> ListDevices() override {
    std::vector<std::string> names;
    for (const Device& device : devices) names.push_back(device.name);
    return names;
  }
  // The handle is the index into the device list, which lets GetAddress look the entry up again.
  // The list must therefore not change while a handle is open.
  int Open(const std::string& name, DeviceOpenMode mode, int& error) override {
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].name != name) continue;
      const bool opens =
          mode == DeviceOpenMode::kReadWrite ? devices[i].opensReadWrite : devices[i].opensReadOnly;
      if (!opens) {
        // A node that exists but refuses this mode reports a different error from an unknown name,
        // and it doesn't count as an open handle.
        error = EACCES;
        return kNoHandle;
      }
      ++openHandles;
      return static_cast<int>(i);
    }
    error = ENOENT;
    return kNoHandle;
  }
  // Commands go through the provider in these tests, so the pass-through route always fails.
  bool SendCommand(int, PassThroughCommand&) override { return false; }
  std::optional<ScsiAddress> GetAddress(int handle) override {
    return devices[static_cast<std::size_t>(handle)].address;
  }
  bool Close(int) override {
    --openHandles;
    return true;
  }
};

ScsiAddress At(std::uint8_t port, std::uint8_t target, std::uint8_t lun = 0) {
  return ScsiAddress{port, 0, target, lun};
}

class IdentityTest : public DriveFixture {
 protected:
  // The base fixture must run first, because it resets the provider and would discard the disk
  // information set here.
  void SetUp() override {
    DriveFixture::SetUp();
    device.UseDeviceAccess(devices);
    provider.SetDiskInfo(0x04, 0);
  }

  // A responder that answers INQUIRY from a table of addresses; no device elsewhere.
  void SetDrives(std::map<std::tuple<int, int, int>, std::vector<std::uint8_t>> drives) {
    ScriptedDrive drive;
    // The table is copied into the handler, since the handler outlives this call.
    drive.byOpcode[0x12] = [drives](const TScsiRequest& request) {
      const auto found = drives.find({request.HostAdapter, request.Target, request.Lun});
      if (found == drives.end()) {
        ScriptedReply none;
        // In ASPI this status means that no device is at the address, which differs from a device
        // that answers with an error.
        none.status = 0x82;
        return none;
      }
      return DataReply(found->second);
    };
    provider.SetResponder(drive);
  }

  FakeDevices devices;
};

TEST_F(IdentityTest, ScanListsCdAndWriteOnceDevicesOnEveryAdapter) {
  provider.SetAdapters(0x01, 2, "RECORDING ASPI", "  RECORDER  ");
  // The first node opens only for reading, so its name appears in the list only if the lookup
  // tries again after a refused read-write open.
  devices.devices = {{"/dev/sr0", false, true, At(0, 0)}, {"/dev/sr1", true, true, At(1, 3, 2)}};
  // The low five bits of the first INQUIRY byte are the device type, the upper three a qualifier.
  // Types 5 and 4 are listed and type 0 is not. 0x25 is type 5 with a qualifier set, so it is left
  // out as well.
  SetDrives({{{0, 0, 0}, InquiryReply(0x05, "PLEXTOR", "DVDR   PX-716A", "1.11")},
             {{0, 1, 0}, InquiryReply(0x04, "OLD", "WORM", "0001")},
             {{0, 2, 0}, InquiryReply(0x25, "GONE", "QUALIFIED", "0001")},
             {{0, 4, 0}, InquiryReply(0x00, "DISK", "NOT A CD", "0001")},
             {{1, 3, 2}, InquiryReply(0x05, "TDK", "CDRW", "2.00")}});
  device.SetDoDebug(true);
  // The scan has to visit other addresses, so an unusual one is set here to show that it is
  // restored afterwards.
  device.SetAddress(5, 6, 7);
  device.InquireAdapter(0);
  device.ScanDevices();

  EXPECT_EQ(device.DriveList(), (std::vector<std::string>{
                                    "0:0:0,/dev/sr0 PLEXTOR DVDR   PX-716A  1.11",
                                    "0:1:0,?: OLD     WORM            0001 (not supported)",
                                    "1:3:2,/dev/sr1 TDK     CDRW            2.00",
                                }));
  // Fixed columns make up the length: 9 characters for the address and "?: ", 8 for the vendor, 16
  // for the product, 4 for the revision and 16 for the suffix with its leading space.
  EXPECT_EQ(device.DriveList()[1].size(), 53u);
  EXPECT_EQ(device.HostAdapter(), 5);
  EXPECT_EQ(device.Target(), 6);
  EXPECT_EQ(device.Lun(), 7);
  // Empty addresses are expected during a scan, so they leave no error text behind.
  EXPECT_TRUE(device.LastCommandError().empty());
  // Two adapters with eight targets of eight LUNs each make 128 INQUIRY commands; the scan doesn't
  // stop at a missing target.
  EXPECT_EQ(provider.Commands().size(), 128u);
  // The first 0 comes from the explicit call above, then the scan asks adapters 0 and 1 itself.
  EXPECT_EQ(provider.AdapterInquiries(), (std::vector<std::uint8_t>{0, 0, 1}));
  EXPECT_EQ(devices.openHandles, 0);
  // The adapter name was reported with spaces around it and is trimmed for the log.
  EXPECT_EQ(lines, (std::vector<std::string>{">>> " + ProviderName(), ">>> RECORDING ASPI (RECORDER)",
                                             ">>> RECORDING ASPI (RECORDER)"}));
  EXPECT_EQ(lineTypes, (std::vector<std::uint8_t>{1, 1, 1}));
}

TEST_F(IdentityTest, AdapterCountFromTheInquiry) {
  provider.SetAdapters(0x01, 0, "M", "A");
  device.InquireAdapter(0);
  EXPECT_EQ(device.AdapterCount(), 7);  // none reported is taken as seven
  // A failed inquiry discards the reported count of 3. The -1 then keeps the scan from sending a
  // single command.
  provider.SetAdapters(0x04, 3, "M", "A");
  device.InquireAdapter(2);
  EXPECT_EQ(device.AdapterCount(), -1);
  device.ScanDevices();
  EXPECT_TRUE(device.DriveList().empty());
  EXPECT_TRUE(provider.Commands().empty());
  EXPECT_EQ(device.AdapterInquiry().HostAdapter, 2);
}

TEST_F(IdentityTest, ConstructionScansWhenATransportIsLoaded) {
  SetDrives({{{0, 2, 0}, InquiryReply(0x05, "VENDOR", "RECORDER", "1.00")}});
  TSCSIDevice constructed;
  EXPECT_EQ(constructed.DriveList().size(), 1u);
  // Construction fills the list but selects nothing, even when just one drive was found.
  EXPECT_EQ(constructed.HostAdapter(), TSCSIDevice::kNoDrive);

  // With the transport unloaded, a new object must neither scan nor inquire, which the unchanged
  // count of adapter inquiries confirms.
  AspiProvider::Instance().Reset();
  TSCSIDevice withoutTransport;
  EXPECT_TRUE(withoutTransport.DriveList().empty());
  EXPECT_EQ(provider.AdapterInquiries().size(), 2u);  // the first object's inquiry and scan only

  // Loading the transport later fills the list the same way.
  EXPECT_TRUE(withoutTransport.InitializeASPI(false));
  EXPECT_EQ(withoutTransport.DriveList(), constructed.DriveList());
}

TEST_F(IdentityTest, DriveDeviceFromTheFullAddressAndNeverInvented) {
  // Two nodes claim address 1:0:0. The first can't be opened at all, so the search must go on to
  // /dev/sr3. The node without an address must be passed over and not matched to anything.
  devices.devices = {{"/dev/sr0", false, false, At(1, 0)},
                     {"/dev/sr1", true, true, At(1, 1)},
                     {"/dev/sr2", true, true, std::nullopt},
                     {"/dev/sr3", false, true, At(1, 0, 0)},
                     {"/dev/sr4", true, true, At(1, 0, 1)}};
  // The provider knows a drive number for every address; it counts drive letters, not devices.
  provider.SetDiskInfo(0x01, 4);
  // The rows with an empty name are addresses that no node reports. The answer stays empty there,
  // although the provider offers a drive number. The LUN counts too: 1:0:1 is /dev/sr4, not
  // /dev/sr3.
  const struct {
    std::uint8_t target, lun;
    const char* device;
  } cases[] = {{0, 0, "/dev/sr3"}, {0, 1, "/dev/sr4"}, {1, 0, "/dev/sr1"}, {0, 2, ""}, {2, 0, ""}};
  for (const auto& c : cases) {
    device.SetAddress(1, c.target, c.lun);
    // The plus signs print the bytes as numbers; without them they would be written as characters.
    EXPECT_EQ(device.GetDriveLetter(), c.device) << "1:" << +c.target << ":" << +c.lun;
  }
  EXPECT_EQ(device.QueryDiskInfo(1, 2, 0), 4);
  // The number 4 is still supplied, but with the first value at zero it must not be passed on.
  provider.SetDiskInfo(0x00, 4);
  EXPECT_EQ(device.QueryDiskInfo(1, 2, 0), TSCSIDevice::kNoDiskInfo);
  EXPECT_EQ(devices.openHandles, 0);
}

// An entry can be rejected with or without a log line, so the two outcomes are kept apart: an
// empty entry deselects silently, a malformed or unsuitable one is reported.
struct SelectionCase {
  const char* name;
  std::string entry;
  bool selected;
  bool logged;
};

TEST_F(IdentityTest, SelectionAcceptsOnlyCdAndWriteOnceDevices) {
  SetDrives({{{1, 0, 0}, InquiryReply(0x05, "VENDOR", "RECORDER")},
             {{1, 1, 0}, InquiryReply(0x04, "VENDOR", "WORM")},
             {{1, 2, 0}, InquiryReply(0x25, "VENDOR", "QUALIFIED")},
             {{10, 0, 0}, InquiryReply(0x05, "VENDOR", "RECORDER")},
             {{255, 7, 7}, InquiryReply(0x05, "VENDOR", "RECORDER")}});
  // Rows fail at different stages. "256:7:7" breaks the range of a byte, "1:x:0" and the missing
  // comma break the syntax, while "1:2:0" and "1:3:0" parse well and are turned down only after
  // the drive was asked.
  const std::vector<SelectionCase> cases = {
      {"CD/DVD device", "1:0:0,/dev/sr0 VENDOR  RECORDER        1.00", true, false},
      {"write-once device", "1:1:0,?: VENDOR  WORM            1.00 (not supported)", true, false},
      {"empty", "", false, false},
      {"too short", "1:0", false, true},
      // Linux host numbers reach 10 and more.
      {"adapter 10", "10:0:0,?: VENDOR  RECORDER        1.00", true, false},
      {"widest numbers", "255:7:7,/dev/sr12 VENDOR  RECORDER        1.00", true, false},
      {"number too large", "256:7:7,/dev/sr12 VENDOR  RECORDER        1.00", false, true},
      {"letter for a number", "1:x:0,?: VENDOR  RECORDER        1.00", false, true},
      {"no comma", "1:0:0 ?: VENDOR  RECORDER        1.00", false, true},
      {"qualifier set", "1:2:0,?: VENDOR  QUALIFIED       1.00", false, true},
      // The previous drive's identity must not make an empty address selectable.
      {"nothing answers", "1:3:0,?: VENDOR  RECORDER        1.00", false, true},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts with a working selection, so a rejected entry has to clear it and not merely
    // leave nothing selected.
    device.SelectDevice("1:0:0,/dev/sr0");
    ASSERT_EQ(device.HostAdapter(), 1);
    lines.clear();
    device.SelectDevice(c.entry);
    // Adapter 255 is a valid selection in the table, so the marker for no drive has to differ from
    // 255.
    EXPECT_EQ(device.HostAdapter() != TSCSIDevice::kNoDrive, c.selected);
    EXPECT_EQ(device.SelectedEntry(), c.selected ? c.entry : "");
    if (c.logged) {
      EXPECT_EQ(lines, (std::vector<std::string>{"INVALID DEVICE ID / NOT A CD OR DVD DRIVE"}));
      EXPECT_EQ(lineTypes.back(), kLogResult);
    } else {
      EXPECT_TRUE(lines.empty());
    }
    // A rejection clears the whole address; a leftover target or LUN would mix with the next one.
    if (!c.selected) {
      EXPECT_EQ(device.Target(), TSCSIDevice::kNoDrive);
      EXPECT_EQ(device.Lun(), TSCSIDevice::kNoDrive);
    }
  }
}

TEST_F(IdentityTest, SelectionReadsIdentityAndRaisesTheEventBeforeTheProbes) {
  // The hex escape ends before the R, which isn't a hex digit. The control character, the tab and
  // the zero byte set below must each become a space in the stored identity.
  auto inquiry = InquiryReply(0x05, "VEND\x01R", "DRIVE\tX");
  inquiry[50] = 0x00;
  ScriptedDrive drive;
  drive.inquiry = inquiry;
  drive.capabilitiesDefault = ModeReply(CapabilitiesPage(0x3F, 0x37, 8467, 7056, 7056));
  drive.capabilitiesCurrent = drive.capabilitiesDefault;
  provider.SetResponder(drive);
  std::size_t commandsAtEvent = 0;
  // Records how many commands had been sent when the event fired, which splits the command list
  // into the part before it and the part after it.
  device.OnDeviceChange = [&](TSCSIDevice& sender) {
    EXPECT_EQ(&sender, &device);
    commandsAtEvent = provider.Commands().size();
  };

  device.SelectDevice("2:3:1,?: whatever");
  EXPECT_EQ(device.HostAdapter(), 2);
  EXPECT_EQ(device.Target(), 3);
  EXPECT_EQ(device.Lun(), 1);
  // 7056 kB/s divided by 176.4 kB/s for single speed gives 40.
  EXPECT_EQ(device.DeviceMaxWriteSpeed(), 40);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&device.InquiryData()[8]), 16), "VEND R  DRIVE X ");
  EXPECT_EQ(device.InquiryData()[50], ' ');
  EXPECT_EQ(device.SupportedWriteMethods(), 0x07);

  const auto commands = provider.Commands();
  ASSERT_GT(commands.size(), commandsAtEvent);
  // Keeps the index below from wrapping around when the event was never raised or came before the
  // first command.
  ASSERT_GE(commandsAtEvent, 1u);
  EXPECT_EQ(commands[commandsAtEvent - 1].request.Cdb[0], 0x12);  // the INQUIRY of the identity
  // The LUN stays out of the CDB until the drive has said it is SCSI-2 or older.
  EXPECT_EQ(CdbText(commands[commandsAtEvent - 1].request), "12 00 00 00 80 00");
  EXPECT_EQ(+commands[commandsAtEvent - 1].request.DataLength, 128u);
  EXPECT_EQ(commands[commandsAtEvent - 1].request.Flags, 0x48);
  // Both lists must have equal length, or a time-out couldn't be matched to its command by index.
  ASSERT_EQ(timeOuts.size(), commands.size());
  EXPECT_EQ(timeOuts[commandsAtEvent - 1], 10000);
  EXPECT_EQ(commands.size() - commandsAtEvent, 6u);  // three probes: MODE SENSE and MODE SELECT each
}

struct QuirkCase {
  std::string vendor;
  std::string product;
  bool linkSize;
  bool slowReady;
  bool closeImmediate;
  bool dvr;
};

TEST_F(IdentityTest, ModelFlags) {
  // Near misses stand beside the matches: "TD" is not "TDK", "UJD" alone is not enough, and
  // "DVR-104X" fails where "DVR-104" followed by a space passes. The second YAMAHA row has its
  // model in the middle of the product field, so the match can't depend on a fixed start.
  const std::vector<QuirkCase> cases = {
      {"VENDOR", "RECORDER", false, false, true, false},
      {"YAMAHA", "CRX175E", true, false, true, false},
      {"YAMAHA", "  CD-RW  CRX800E", true, false, true, false},
      {"MATSHITA", "UJDA750", false, true, true, false},
      {"TDK", "CDRW", false, true, true, false},
      {"TD", "CDRW", false, false, true, false},
      {"VENDOR", "UJD", false, false, true, false},
      {"VENDOR", "CDRW321040X", false, false, false, false},
      {"PIONEER", "DVD-RW  DVR-104 ", false, false, true, true},
      {"PIONEER", "DVD-RW  DVR-103 ", false, false, true, true},
      {"PIONEER", "DVD-RW  DVR-104X", false, false, true, false},
  };
  for (const QuirkCase& c : cases) {
    SCOPED_TRACE(c.vendor + "/" + c.product);
    ScriptedDrive drive;
    drive.inquiry = InquiryReply(0x05, c.vendor, c.product);
    drive.capabilitiesDefault = ModeReply(CapabilitiesPage(0, 0x01, 0, 1411, 1411));
    drive.capabilitiesCurrent = drive.capabilitiesDefault;
    provider.SetResponder(drive);
    device.SelectDevice("1:0:0,?: x");
    device.ReadCapabilities();  // with the flags of this drive
    EXPECT_EQ(device.QuirkLinkSizeValid(), c.linkSize);
    // This flag and the next are read through the class, not the object, so they are shared. The
    // rows after a match also show that each selection clears what the drive before it had set.
    EXPECT_EQ(TSCSIDevice::QuirkSlowReady(), c.slowReady);
    EXPECT_EQ(TSCSIDevice::CloseImmediate(), c.closeImmediate);
    EXPECT_EQ(device.QuirkDvrModel(), c.dvr);
    // Every row sends the same capabilities page, so the difference in this bit comes from the
    // model alone.
    EXPECT_EQ((device.CapabilityFlags() & kCapabilityUnderrunProtection) != 0, c.dvr);
  }
}

}  // namespace
}  // namespace corvane::test
