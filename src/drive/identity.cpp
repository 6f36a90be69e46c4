/*
 * Finds the recorders behind the loaded transport and turns an entry of the resulting list back
 * into the selected drive. A scan sends INQUIRY to one address after another through the same
 * address fields and inquiry buffer that the selected drive uses, then puts the selected address
 * back. Selecting goes the other way: the entry's text is parsed, the drive is addressed and
 * identified, and its vendor and product text decide the model quirks. An adapter inquiry has to
 * come before a scan, because it supplies the number of adapters to walk.
 */
#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

#include "drive/drive_texts.h"
#include "drive/erase_thread.h"
#include "drive/scsi_device.h"
#include "platform/linux_device_access.h"
#include "transport/aspi_constants.h"
#include "transport/aspi_provider.h"
#include "transport/disk_info_request.h"

namespace corvane {
namespace {

constexpr std::uint8_t kCdDvdDevice = 0x05;
constexpr std::uint8_t kWriteOnceDevice = 0x04;
constexpr std::uint8_t kMaxTargets = 8;
constexpr std::uint8_t kMaxLuns = 8;

// Shared by all drive objects: selecting a drive in one changes what the others read.
std::atomic<bool> quirkSlowReady{false};
std::atomic<bool> closeImmediate{false};

DeviceAccess& SystemDevices() {
  static LinuxDeviceAccess devices;
  return devices;
}

// Strips spaces at both ends only, so inner runs stay as they are; text of nothing but spaces
// gives an empty view. The result points into the caller's text.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A fixed-size text field of the adapter inquiry, up to its first zero byte.
std::string_view FieldText(const char* field, std::size_t size) {
  // Without a zero byte std::find answers the end of the field, so a completely filled field is
  // taken whole.
  return {field, static_cast<std::size_t>(std::find(field, field + size, '\0') - field)};
}

struct EntryAddress {
  std::uint8_t hostAdapter;
  std::uint8_t target;
  std::uint8_t lun;
};

// "10:0:1,..." : each number runs up to its separator; host numbers reach 10 and more on Linux.
std::optional<EntryAddress> ParseEntryAddress(std::string_view entry) {
  std::uint8_t numbers[3] = {};
  const char separators[3] = {':', ':', ','};
  const char* at = entry.data();
  const char* const end = entry.data() + entry.size();
  for (int i = 0; i < 3; ++i) {
    // A number above 255 does not fit the byte and is an error here, so "256:0:0," is refused
    // rather than wrapped to 0.
    const auto [stop, error] = std::from_chars(at, end, numbers[i]);
    if (error != std::errc{} || stop == at || stop == end || *stop != separators[i]) return std::nullopt;
    at = stop + 1;
  }
  return EntryAddress{numbers[0], numbers[1], numbers[2]};
}

}  // namespace

TSCSIDevice::TSCSIDevice() : devices_(&SystemDevices()) {
  if (ProviderLoaded()) {
    InquireAdapter(0);
    ScanDevices();
  }
}

// The erase thread works on this object, so it has to be stopped before the members go.
TSCSIDevice::~TSCSIDevice() {
  StopErase();
}

bool TSCSIDevice::QuirkSlowReady() {
  return quirkSlowReady.load();
}

bool TSCSIDevice::CloseImmediate() {
  return closeImmediate.load();
}

bool TSCSIDevice::InitializeASPI(bool preferEmulation) {
  bool loaded = false;
  try {
    loaded = SelectProvider(preferEmulation);
  } catch (const std::exception&) {
    // The drive list and adapter count of the earlier scan stay as they were.
    return false;
  }
  // Otherwise an empty drive list would be all the user sees of a permission problem, or of a
  // provider library that could not be used.
  for (const std::string& refusal : LibraryRefusals()) DebugMessage(">>> " + refusal, kLogFailure);
  if (const std::string why = ScanFailureText(); !why.empty()) DebugMessage(">>> " + why, kLogFailure);
  if (loaded) {
    InquireAdapter(0);
    ScanDevices();
  } else {
    // A scan again that finds nothing: the drives and adapters of the earlier scan may be gone.
    driveList_.clear();
    // A negative count makes the loop of ScanDevices run zero times.
    adapterCount_ = -1;
  }
  return ProviderLoaded();
}

void TSCSIDevice::InquireAdapter(std::uint8_t adapter) {
  adapterInquiry_ = TAdapterInquiryRequest{};
  adapterInquiry_.Command = aspi::kHostAdapterInquiry;
  adapterInquiry_.HostAdapter = adapter;
  SendASPI32Command(&adapterInquiry_);
  if (adapterInquiry_.Status != aspi::kStatusComplete) {
    adapterCount_ = -1;
    return;
  }
  residualAdapters_.set(adapter, (adapterInquiry_.AdapterParams[2] & aspi::kAdapterResidualCounts) != 0);
  // Some managers report no adapters at all while serving some.
  adapterCount_ = static_cast<std::int8_t>(adapterInquiry_.HaCount == 0 ? 7 : adapterInquiry_.HaCount);
}

void TSCSIDevice::ScanDevices() {
  driveList_.clear();
  // Each probe below readdresses this object, so the selection is saved here and put back after
  // the loops.
  const std::uint8_t selectedAdapter = hostAdapter_;
  const std::uint8_t selectedTarget = target_;
  const std::uint8_t selectedLun = lun_;
  const bool selectedLunInCdb = lunInCdb_;
  if (doDebug_) DebugMessage(">>> " + ProviderName(), kLogProgress);

  // A copy, because InquireAdapter overwrites adapterCount_ on each pass and sets it to -1 when an
  // adapter does not answer.
  const int adapters = adapterCount_;
  for (int adapter = 0; adapter < adapters; ++adapter) {
    InquireAdapter(static_cast<std::uint8_t>(adapter));
    if (doDebug_) {
      const auto manager = FieldText(adapterInquiry_.ManagerId, sizeof adapterInquiry_.ManagerId);
      const auto name = Trimmed(FieldText(adapterInquiry_.AdapterId, sizeof adapterInquiry_.AdapterId));
      DebugMessage(">>> " + std::string(manager) + " (" + std::string(name) + ")", kLogProgress);
    }
    for (std::uint8_t target = 0; target < kMaxTargets; ++target) {
      for (std::uint8_t lun = 0; lun < kMaxLuns; ++lun) {
        SetAddress(static_cast<std::uint8_t>(adapter), target, lun);
        // Keeps bytes of the previous address from passing for this one's when a drive sends a
        // short answer.
        inquiryData_.fill(0);
        if (!Inquiry()) continue;
        const std::uint8_t deviceType = inquiryData_[0];
        // The whole byte is compared, including the peripheral qualifier in its top three bits, so
        // the 7Fh a target answers for a LUN it does not have drops out.
        if (deviceType == kCdDvdDevice || deviceType == kWriteOnceDevice) AppendDriveListEntry(deviceType);
      }
    }
  }

  SetAddress(selectedAdapter, selectedTarget, selectedLun);
  // Inquiry rewrote this flag for every drive that answered; the selected drive's own value has to
  // return with its address.
  lunInCdb_ = selectedLunInCdb;
  // Addresses without a drive fail their INQUIRY as a matter of course, and that is no error of
  // the selected drive.
  lastCommandError_.clear();
}

// Builds entries such as "1:0:0,/dev/sr0 " followed by the identity text. ParseEntryAddress reads
// the part up to the comma back, so the two must change together.
void TSCSIDevice::AppendDriveListEntry(std::uint8_t deviceType) {
  const std::string device = GetDriveLetter();
  std::string entry =
      std::to_string(hostAdapter_) + ":" + std::to_string(target_) + ":" + std::to_string(lun_) + ",";
  entry += device.empty() ? "?:" : device;
  entry += ' ';
  // Vendor, product and revision exactly as the drive sent them.
  entry.append(reinterpret_cast<const char*>(&inquiryData_[8]), 28);
  if (deviceType == kWriteOnceDevice) entry += " (not supported)";
  driveList_.push_back(std::move(entry));
}

bool TSCSIDevice::Inquiry() {
  // The 80h in the CDB is the allocation length and must agree with the DataLength of 128; the
  // buffer holds 131 bytes.
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x12, 0x00, 0x00, 0x00, 0x80, 0x00});
  request.DataLength = 128;
  request.DataBuffer = inquiryData_.data();
  if (!Succeeds(request, 10000)) return false;
  constexpr std::uint8_t kScsi3 = 3;
  // Version 2 sets the flag and version 5 clears it. After a failed INQUIRY it keeps its earlier
  // value.
  lunInCdb_ = (inquiryData_[2] & 0x07) < kScsi3;
  return true;
}

std::string TSCSIDevice::GetDriveLetter() {
  // The built-in transport knows each drive's device, whatever address it gave the drive.
  if (std::string device = ProviderDeviceName(hostAdapter_, target_, lun_); !device.empty()) return device;
  for (const std::string& device : devices_->ListDevices()) {
    int error = 0;
    int handle = devices_->Open(device, DeviceOpenMode::kReadWrite, error);
    // The handle serves only to ask for the address, so read-only will do where read-write is
    // refused.
    if (handle == DeviceAccess::kNoHandle) handle = devices_->Open(device, DeviceOpenMode::kReadOnly, error);
    if (handle == DeviceAccess::kNoHandle) continue;
    const auto address = devices_->GetAddress(handle);
    // Closed before the comparison, so that neither outcome leaves a handle open.
    devices_->Close(handle);
    // Each LUN has a device of its own on Linux.
    if (address && address->PortNumber == hostAdapter_ && address->TargetId == target_ &&
        address->Lun == lun_) {
      return device;
    }
  }
  // A provider's drive number counts drive letters, which name no device here.
  return {};
}

// Takes its address from the arguments and leaves the selected one alone.
std::uint8_t TSCSIDevice::QueryDiskInfo(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  TDiskInfoRequest request;
  request.Command = aspi::kGetDiskInfo;
  request.HostAdapter = hostAdapter;
  request.Target = target;
  request.Lun = lun;
  SendASPI32Command(&request);
  return request.Status == aspi::kStatusComplete ? request.Int13Drive : kNoDiskInfo;
}

bool TSCSIDevice::RefreshIdentity() {
  // The answer is ignored: a drive that does not give its capabilities can still be identified.
  ReadCapabilities();
  if (!Inquiry()) return false;
  // Vendor, product, revision and the vendor bytes after them are shown as text.
  for (std::size_t i = 8; i <= 55; ++i) {
    // Zero bytes become spaces too, so a name padded with zeros still matches after Trimmed.
    if (inquiryData_[i] < 0x20) inquiryData_[i] = ' ';
  }
  return true;
}

void TSCSIDevice::SelectDevice(const std::string& entry) {
  const auto deselect = [this] {
    SetAddress(kNoDrive, kNoDrive, kNoDrive);
    selectedEntry_.clear();
  };
  const auto fail = [this, &deselect] {
    DebugMessage(std::string(drive_texts::kInvalidDevice), kLogResult);
    deselect();
  };

  if (entry.size() < 5) {
    // An empty entry is a plain request to deselect and logs nothing.
    if (!entry.empty()) DebugMessage(std::string(drive_texts::kInvalidDevice), kLogResult);
    deselect();
    return;
  }
  const auto address = ParseEntryAddress(entry);
  if (!address) {
    fail();
    return;
  }

  try {
    // The commands of RefreshIdentity go to the current address, so this has to come first.
    SetAddress(address->hostAdapter, address->target, address->lun);
    selectedEntry_ = entry;
    // Without a fresh INQUIRY the identity would be the previous drive's.
    const bool identified = RefreshIdentity();
    if (!identified || (inquiryData_[0] != kCdDvdDevice && inquiryData_[0] != kWriteOnceDevice)) {
      fail();
      return;
    }

    const std::string_view vendorField(reinterpret_cast<const char*>(&inquiryData_[8]), 8);
    const std::string_view productField(reinterpret_cast<const char*>(&inquiryData_[16]), 16);
    const std::string_view vendor = Trimmed(vendorField);
    const std::string_view product = Trimmed(productField);

    // Product names must match in full, including the two spaces inside the second one.
    quirkLinkSizeValid_ = product == "CRX175E" || product == "CD-RW  CRX800E";
    quirkSlowReady.store(product.starts_with("UJDA") || vendor.starts_with("TDK"));
    bool immediate = product != "CDRW321040X";
    // These two are compared with the untrimmed 16-byte field, hence the space at the end of each.
    quirkDvrModel_ = productField == "DVD-RW  DVR-103 " || productField == "DVD-RW  DVR-104 ";
    if (quirkDvrModel_) immediate = true;
    closeImmediate.store(immediate);

    // The handler sees the new identity and quirks, but the write methods are probed only after it
    // returns. An exception derived from std::exception that it throws deselects the drive.
    if (OnDeviceChange) OnDeviceChange(*this);
    ProbeWriteMethods();
  } catch (const std::exception&) {
    fail();
  }
}

}  // namespace corvane
