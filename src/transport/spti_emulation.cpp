#include "transport/spti_emulation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/byte_order.h"
#include "platform/linux_device_access.h"
#include "transport/adapter_inquiry_request.h"
#include "transport/aspi_constants.h"
#include "transport/scsi_request.h"
#include "transport/system_failure_text.h"

namespace corvane {

namespace {

constexpr std::uint8_t kInquiryOpcode = 0x12;
constexpr std::uint8_t kProbeInquiryLength = 96;
constexpr std::uint8_t kProbeSenseLength = 24;
constexpr std::size_t kInquiryAnswerLength = 36;

constexpr std::uint8_t kAdapterScsiId = 7;
constexpr std::uint8_t kAdapterMaxTargets = 8;
// The drive layer's scan asks LUNs 0 to 7 of each target.
constexpr std::uint8_t kScannedLuns = 8;
constexpr std::uint16_t kAdapterAlignmentMask = 0x0007;
constexpr std::uint32_t kAdapterMaxTransfer = 0x00FF0000;

constexpr std::uint32_t kSupportWorks = 0x0100;
constexpr std::uint32_t kSupportNoAdapters = std::uint32_t{aspi::kSupportNoAdapters} << 8;

// A failure of the host or the driver voids the command even when the target reported GOOD.
bool SystemReportsFailure(const PassThroughCommand& command) {
  return command.HostStatus != PassThroughCommand::kHostOk ||
         command.DriverStatus != PassThroughCommand::kDriverOk ||
         (command.Info & PassThroughCommand::kInfoCheck) != 0;
}

// The command never reached the target, or its answer was lost on the way: no INQUIRY data came.
bool HostOrDriverFailed(const PassThroughCommand& command) {
  return command.HostStatus != PassThroughCommand::kHostOk ||
         (command.DriverStatus & ~PassThroughCommand::kDriverSense) != PassThroughCommand::kDriverOk;
}

bool IsAccessDenied(int error) {
  return error == EACCES || error == EPERM;
}

// The scan's INQUIRY: false, with the system's error where it gave one, when no answer came.
bool SendProbeInquiry(DeviceAccess& system, int handle, std::uint8_t (&inquiry)[kProbeInquiryLength],
                      int& error) {
  PassThroughCommand command;
  command.Direction = DataDirection::kFromDevice;
  command.Cdb = {kInquiryOpcode, 0, 0, 0, kProbeInquiryLength, 0};
  command.CdbLength = 6;
  command.Data = inquiry;
  command.DataLength = sizeof inquiry;
  command.TimeOutSeconds = SptiEmulation::kCommandTimeOutSeconds;
  command.SenseLength = kProbeSenseLength;
  if (system.SendCommand(handle, command) && !HostOrDriverFailed(command)) return true;
  error = command.SystemError;
  return false;
}

bool SameAddress(const std::optional<ScsiAddress>& a, const std::optional<ScsiAddress>& b) {
  if (!a || !b) return !a && !b;
  return a->PortNumber == b->PortNumber && a->PathId == b->PathId && a->TargetId == b->TargetId &&
         a->Lun == b->Lun;
}

// Device type, vendor, product and revision.
bool SameIdentity(const std::uint8_t (&inquiry)[kProbeInquiryLength],
                  const std::array<std::uint8_t, 40>& scanned) {
  constexpr std::size_t kIdentityStart = 8;
  constexpr std::size_t kIdentityEnd = 36;
  return inquiry[0] == scanned[0] &&
         std::equal(inquiry + kIdentityStart, inquiry + kIdentityEnd, scanned.begin() + kIdentityStart);
}

}  // namespace

SptiEmulation::SptiEmulation(DeviceAccess& system) : system_(&system) {}

SptiEmulation::~SptiEmulation() {
  CloseDrives();
}

namespace {
LinuxDeviceAccess& SystemDevices() {
  static LinuxDeviceAccess devices;
  return devices;
}
}  // namespace

SptiEmulation& SptiEmulation::Instance() {
  static SptiEmulation emulation(SystemDevices());
  return emulation;
}

void SptiEmulation::UseSystemDevices() {
  UseDeviceAccess(SystemDevices());
}

void SptiEmulation::UseDeviceAccess(DeviceAccess& system) {
  const std::lock_guard lock(mutex_);
  CloseDrivesLocked();
  system_ = &system;
}

int SptiEmulation::OpenDrive(const std::string& deviceName, bool& readOnly, int& error) const {
  readOnly = false;
  const int handle = system_->Open(deviceName, DeviceOpenMode::kReadWrite, error);
  if (handle != DeviceAccess::kNoHandle) return handle;
  readOnly = true;
  return system_->Open(deviceName, DeviceOpenMode::kReadOnly, error);
}

void SptiEmulation::ProbeDrive(const std::string& deviceName, TSptiDrive& entry, int& openError) {
  bool readOnly = false;
  const int handle = OpenDrive(deviceName, readOnly, openError);
  if (handle == DeviceAccess::kNoHandle) return;

  std::uint8_t inquiry[kProbeInquiryLength] = {};
  int inquiryError = 0;
  // Any device that takes the INQUIRY is entered, whatever its answer; but where the host or the
  // driver failed it there is no answer at all, and zeros kept here would later pass for one.
  if (!SendProbeInquiry(*system_, handle, inquiry, inquiryError)) {
    system_->Close(handle);
    return;
  }
  std::copy_n(inquiry, entry.CachedInquiry.size(), entry.CachedInquiry.begin());

  entry.Present = true;
  entry.DeviceName = deviceName;
  entry.Handle = DeviceAccess::kNoHandle;
  // An address beyond the targets and LUNs that the scan asks (virtio-scsi and SAS place drives on
  // any of 256 targets) would hide the drive: it is placed like a drive without one.
  const auto address = system_->GetAddress(handle);
  entry.SystemAddress = address;
  if (address && address->TargetId < kAdapterMaxTargets && address->Lun < kScannedLuns) {
    entry.HostAdapter = address->PortNumber;
    entry.Channel = address->PathId;
    entry.Target = address->TargetId;
    entry.Lun = address->Lun;
  } else {
    entry.HostAdapter = 0;
    entry.Lun = TSptiDrive::kNoAddressLun;
  }
  // Handles for commands are opened on demand.
  system_->Close(handle);
}

int SptiEmulation::OpenScannedDrive(TSptiDrive& drive, int& error) {
  if (drive.Removed) {
    error = ENODEV;
    return DeviceAccess::kNoHandle;
  }
  const int handle = OpenDrive(drive.DeviceName, drive.OpenReadOnly, error);
  if (handle == DeviceAccess::kNoHandle || HoldsScannedDrive(handle, drive, error)) return handle;
  system_->Close(handle);
  return DeviceAccess::kNoHandle;
}

bool SptiEmulation::HoldsScannedDrive(int handle, TSptiDrive& drive, int& error) {
  // Host numbers are handed out again too, so the same address alone is not the same drive.
  const auto address = system_->GetAddress(handle);
  if (SameAddress(address, drive.SystemAddress)) {
    std::uint8_t inquiry[kProbeInquiryLength] = {};
    if (!SendProbeInquiry(*system_, handle, inquiry, error)) return false;
    if (SameIdentity(inquiry, drive.CachedInquiry)) return true;
  }
  MarkRemoved(drive);
  error = ENODEV;
  return false;
}

void SptiEmulation::MarkRemoved(TSptiDrive& drive) {
  if (drive.Handle != DeviceAccess::kNoHandle && system_->Close(drive.Handle))
    drive.Handle = DeviceAccess::kNoHandle;
  drive.Exclusive = false;
  drive.Removed = true;
}

bool SptiEmulation::IsGone(const TSptiDrive& drive) const {
  if (drive.Removed) return true;
  const std::vector<std::string> listed = system_->ListDevices();
  return std::find(listed.begin(), listed.end(), drive.DeviceName) == listed.end();
}

std::size_t SptiEmulation::ScanDrives() {
  const std::lock_guard lock(mutex_);
  if (scanned_) return 0;

  drives_.clear();
  adapterCount_ = 0;
  scanFailureText_.clear();
  std::string denied;
  for (const std::string& device : system_->ListDevices()) {
    TSptiDrive entry;
    int openError = 0;
    ProbeDrive(device, entry, openError);
    if (entry.Present) {
      drives_.push_back(std::move(entry));
    } else if (IsAccessDenied(openError)) {
      denied += (denied.empty() ? "" : ", ") + device;
    }
  }
  if (drives_.empty() && !denied.empty()) scanFailureText_ = AccessDeniedText(denied);
  PlaceOtherChannels();
  adapterCount_ = CountAdapters();

  PlaceDrivesWithoutAddress();
  scanned_ = true;
  return drives_.size();
}

// Drives on another channel than 0 of their host (the links of a SATA port multiplier) would
// share the addresses of the host's channel 0: each such host and channel gets an adapter of its
// own above the hosts' numbers, keeping target and LUN.
void SptiEmulation::PlaceOtherChannels() {
  const std::uint8_t first = CountAdapters();
  std::vector<std::pair<std::uint8_t, std::uint8_t>> placed;  // host and channel, in scan order
  for (TSptiDrive& drive : drives_) {
    if (drive.Lun == TSptiDrive::kNoAddressLun || drive.Channel == 0) continue;
    const std::pair key(drive.HostAdapter, drive.Channel);
    auto found = std::find(placed.begin(), placed.end(), key);
    if (found == placed.end()) found = placed.insert(placed.end(), key);
    drive.HostAdapter = static_cast<std::uint8_t>(first + (found - placed.begin()));
  }
}

// Drives without an address, or with one the scan cannot reach, take the targets of extra host
// adapters above the real ones, eight to an adapter, in scan order.
void SptiEmulation::PlaceDrivesWithoutAddress() {
  std::size_t placed = 0;
  for (TSptiDrive& drive : drives_) {
    if (drive.Lun != TSptiDrive::kNoAddressLun) continue;
    drive.HostAdapter = static_cast<std::uint8_t>(adapterCount_ + placed / kAdapterMaxTargets);
    drive.Target = static_cast<std::uint8_t>(placed % kAdapterMaxTargets);
    drive.Lun = 0;
    ++placed;
  }
  if (placed != 0) adapterCount_ = CountAdapters();
}

std::uint8_t SptiEmulation::CountAdapters() const {
  std::uint8_t highest = 0;
  for (const TSptiDrive& drive : drives_) highest = std::max(highest, drive.HostAdapter);
  return static_cast<std::uint8_t>(highest + 1);
}

void SptiEmulation::CloseDrives() {
  const std::lock_guard lock(mutex_);
  CloseDrivesLocked();
}

std::string SptiEmulation::ScanFailureText() const {
  const std::lock_guard lock(mutex_);
  return scanFailureText_;
}

std::string SptiEmulation::DeviceName(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) const {
  const std::lock_guard lock(mutex_);
  const auto found = FindDrive(hostAdapter, target, lun);
  return found ? drives_[*found].DeviceName : std::string();
}

std::string SptiEmulation::FailureText(const void* block) const {
  const std::lock_guard lock(mutex_);
  for (const TSptiDrive& drive : drives_) {
    if (block != nullptr && drive.FailedRequest == block) return drive.FailureText;
  }
  return {};
}

void SptiEmulation::CloseDrivesLocked() {
  scanFailureText_.clear();
  if (!scanned_) return;
  for (const TSptiDrive& drive : drives_) {
    if (drive.Present && drive.Handle != DeviceAccess::kNoHandle) system_->Close(drive.Handle);
  }
  drives_.clear();
  adapterCount_ = 0;
  scanned_ = false;
}

std::optional<std::size_t> SptiEmulation::FindDrive(std::uint8_t hostAdapter, std::uint8_t target,
                                                    std::uint8_t lun) const {
  for (std::size_t index = 0; index < drives_.size(); ++index) {
    const TSptiDrive& drive = drives_[index];
    if (drive.Present && drive.HostAdapter == hostAdapter && drive.Target == target && drive.Lun == lun) {
      return index;
    }
  }
  return std::nullopt;
}

std::uint32_t SptiEmulation::SptiSupportInfo() const {
  const std::lock_guard lock(mutex_);
  if (adapterCount_ == 0) return kSupportNoAdapters;
  return kSupportWorks + adapterCount_;
}

std::uint8_t SptiEmulation::SptiAdapterCount() const {
  const std::lock_guard lock(mutex_);
  return adapterCount_;
}

bool SptiEmulation::CloseAfterCommand() const {
  const std::lock_guard lock(mutex_);
  return closeAfterCommand_;
}

void SptiEmulation::SetCloseAfterCommand(bool value) {
  const std::lock_guard lock(mutex_);
  closeAfterCommand_ = value;
}

std::uint32_t SptiEmulation::SptiSendCommand(void* block) {
  if (block == nullptr) return aspi::kStatusError;

  const std::lock_guard lock(mutex_);
  auto* const header = static_cast<std::uint8_t*>(block);
  switch (header[0]) {
    case aspi::kHostAdapterInquiry:
      return InquireAdapter(*static_cast<TAdapterInquiryRequest*>(block));
    case aspi::kExecuteScsiCommand:
      return Execute(*static_cast<TScsiRequest*>(block));
    case aspi::kGetDiskInfo:
      // Not answered: the drive's device comes from its address instead.
      header[1] = aspi::kStatusPending;
      return aspi::kStatusError;
    default:
      header[1] = aspi::kStatusError;
      return aspi::kStatusError;
  }
}

std::uint8_t SptiEmulation::InquireAdapter(TAdapterInquiryRequest& request) const {
  request.HaCount = adapterCount_;
  if (request.HostAdapter >= adapterCount_) {
    request.Status = aspi::kStatusInvalidHostAdapter;
    return request.Status;
  }
  request.HaScsiId = kAdapterScsiId;
  static_assert(sizeof kManagerId - 1 == sizeof request.ManagerId);
  std::memcpy(request.ManagerId, kManagerId, sizeof request.ManagerId);

  std::memset(request.AdapterId, 0, sizeof request.AdapterId);
  std::memcpy(request.AdapterId, "SPTI ", 5);
  request.AdapterId[5] = static_cast<char>('0' + request.HostAdapter);

  std::uint8_t* const params = request.AdapterParams;
  std::memset(params, 0, 13);
  byte_order::WriteLE16(params, kAdapterAlignmentMask);
  params[2] = aspi::kAdapterResidualCounts;
  params[3] = kAdapterMaxTargets;
  byte_order::WriteLE32(params + 4, kAdapterMaxTransfer);

  request.Status = aspi::kStatusComplete;
  return request.Status;
}

std::uint8_t SptiEmulation::Execute(TScsiRequest& request) {
  const auto found = FindDrive(request.HostAdapter, request.Target, request.Lun);
  if (!found) {
    request.Status = aspi::kStatusNoDevice;
    return request.Status;
  }
  TSptiDrive& drive = drives_[*found];

  if (request.Cdb[0] == kInquiryOpcode) {
    // A drive gone since the scan is no longer listed, even before the next scan.
    if (IsGone(drive)) {
      request.Status = aspi::kStatusNoDevice;
      return request.Status;
    }
    if (request.HostAdapter >= adapterCount_) {
      request.Status = aspi::kStatusInvalidHostAdapter;
      return request.Status;
    }
    // A shorter buffer takes only what fits.
    const std::size_t length = std::min<std::size_t>(kInquiryAnswerLength, request.DataLength);
    if (length > 0 && request.DataBuffer == nullptr) {
      request.Status = aspi::kStatusError;
      return request.Status;
    }
    std::copy_n(drive.CachedInquiry.begin(), length, request.DataBuffer);
    request.Status = aspi::kStatusComplete;
    return request.Status;
  }

  drive.FailedRequest = nullptr;
  drive.FailureText.clear();

  PassThroughCommand command;
  if ((request.Flags & aspi::kFlagDataIn) != 0) {
    command.Direction = DataDirection::kFromDevice;
  } else if ((request.Flags & aspi::kFlagDataOut) != 0) {
    command.Direction = DataDirection::kToDevice;
  }
  command.CdbLength = request.CdbLength;
  command.SenseLength = request.SenseLength;
  command.DataLength = request.DataLength;
  command.Data = request.DataBuffer;
  // The system resets a drive whose command outlasts its time-out: a long command gets its own.
  command.TimeOutSeconds = request.TimeOutMs != 0 ? (request.TimeOutMs + 999) / 1000 : kCommandTimeOutSeconds;

  // A block longer than the CDB field or asking for more sense than the buffer holds is refused
  // like a failed system call rather than read or written past its end.
  const bool wellFormed =
      request.CdbLength <= command.Cdb.size() && request.SenseLength <= PassThroughCommand::kSenseCapacity;
  int openError = 0;
  if (wellFormed && drive.Handle == DeviceAccess::kNoHandle)
    drive.Handle = OpenScannedDrive(drive, openError);
  if (wellFormed) std::copy_n(request.Cdb, request.CdbLength, command.Cdb.begin());
  const bool opened = drive.Handle != DeviceAccess::kNoHandle;
  const bool carriedOut = wellFormed && opened && system_->SendCommand(drive.Handle, command);
  if (wellFormed && !carriedOut) {
    drive.FailureText =
        SystemErrorText(opened ? command.SystemError : openError, drive.DeviceName, drive.OpenReadOnly);
  } else if (carriedOut) {
    drive.FailureText = HostFailureText(command.HostStatus, command.DriverStatus);
  }
  if (!drive.FailureText.empty()) drive.FailedRequest = &request;
  // The descriptor of a removed drive stays dead even once the drive is back: reopen it by name.
  if (opened && !carriedOut && command.SystemError == ENODEV && system_->Close(drive.Handle)) {
    drive.Handle = DeviceAccess::kNoHandle;
    drive.Exclusive = false;
  }

  if (carriedOut && (request.Flags & aspi::kFlagResidualCount) != 0)
    request.DataLength = std::min(command.Residual, request.DataLength);
  if (carriedOut && command.ScsiStatus == 0 &&
      (command.SenseLengthWritten == 0 || command.SenseLengthWritten == PassThroughCommand::kSenseCapacity) &&
      !SystemReportsFailure(command)) {
    request.Status = aspi::kStatusComplete;
  } else {
    request.Status = aspi::kStatusError;
    if (carriedOut) {
      const std::size_t senseLength =
          std::min<std::size_t>(command.SenseLengthWritten, PassThroughCommand::kSenseCapacity);
      std::copy_n(command.Sense.begin(), senseLength, request.Sense);
      request.TargetStatus = command.ScsiStatus;
      if (command.HostStatus == PassThroughCommand::kHostTimeOut)
        request.HostStatus = aspi::kHostStatusTimeOut;
    } else {
      // Nothing came back: the sense area the caller asked for stays empty.
      const std::size_t senseLength =
          std::min<std::size_t>(request.SenseLength, PassThroughCommand::kSenseCapacity);
      std::fill_n(request.Sense, senseLength, std::uint8_t{0});
      request.TargetStatus = 0;
    }
  }

  // A claimed drive keeps its exclusive handle until the claim ends.
  if (closeAfterCommand_ && !drive.Exclusive && drive.Handle != DeviceAccess::kNoHandle &&
      system_->Close(drive.Handle)) {
    drive.Handle = DeviceAccess::kNoHandle;
  }
  return request.Status;
}

TDriveClaimResult SptiEmulation::ClaimDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  const std::lock_guard lock(mutex_);
  const auto index = FindDrive(hostAdapter, target, lun);
  if (!index) return TDriveClaimResult::kNoSuchDrive;
  TSptiDrive& drive = drives_[*index];
  if (drive.Exclusive) return TDriveClaimResult::kClaimed;
  if (drive.Removed) return TDriveClaimResult::kNoSuchDrive;
  int error = 0;
  const int handle = system_->Open(drive.DeviceName, DeviceOpenMode::kExclusive, error);
  if (handle == DeviceAccess::kNoHandle)
    return error == EBUSY ? TDriveClaimResult::kInUse : TDriveClaimResult::kFailed;
  if (!HoldsScannedDrive(handle, drive, error)) {
    system_->Close(handle);
    return drive.Removed ? TDriveClaimResult::kNoSuchDrive : TDriveClaimResult::kFailed;
  }
  // Commands go through the exclusive handle from now on.
  if (drive.Handle != DeviceAccess::kNoHandle) system_->Close(drive.Handle);
  drive.Handle = handle;
  drive.OpenReadOnly = false;
  drive.Exclusive = true;
  return TDriveClaimResult::kClaimed;
}

void SptiEmulation::ReleaseDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  const std::lock_guard lock(mutex_);
  const auto index = FindDrive(hostAdapter, target, lun);
  if (!index) return;
  TSptiDrive& drive = drives_[*index];
  if (!drive.Exclusive) return;
  // The next command opens the device again, shared.
  if (system_->Close(drive.Handle)) drive.Handle = DeviceAccess::kNoHandle;
  drive.Exclusive = false;
}

}  // namespace corvane
