#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_access.h"
#include "transport/drive_claim_entry_points.h"
#include "transport/spti_drive.h"

namespace corvane {

struct TAdapterInquiryRequest;
struct TScsiRequest;

// The built-in ASPI provider: the system's CD/DVD devices on emulated host adapters, commands
// carried out through the pass-through service and INQUIRY answered from the scan.
class SptiEmulation {
 public:
  static constexpr char kManagerId[] = "CORVANE PASSTHRU";
  static constexpr std::uint32_t kCommandTimeOutSeconds = 120;

  explicit SptiEmulation(DeviceAccess& system);
  ~SptiEmulation();
  SptiEmulation(const SptiEmulation&) = delete;
  SptiEmulation& operator=(const SptiEmulation&) = delete;

  // The process-wide emulation over the real devices.
  static SptiEmulation& Instance();

  // Puts other devices behind the emulation, or the system's own back; closes the current
  // drives first.
  void UseDeviceAccess(DeviceAccess& system);
  void UseSystemDevices();

  // Fills the drive table once until CloseDrives; the number of drives entered, 0 when the
  // table was already filled.
  std::size_t ScanDrives();
  void CloseDrives();
  // Why the last scan found no drive although there were devices, when the system refused them
  // to this user; empty otherwise.
  std::string ScanFailureText() const;

  // The device of an address of the table; empty when no drive answers there.
  std::string DeviceName(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) const;
  // Why the system failed the request last executed with this block; empty when it did not.
  std::string FailureText(const void* block) const;

  std::uint32_t SptiSupportInfo() const;
  // Any request block; the block's final Status (04h for a disk information request).
  std::uint32_t SptiSendCommand(void* block);

  // While set, a drive's handle is closed after every executed command.
  bool CloseAfterCommand() const;
  void SetCloseAfterCommand(bool value);

  std::uint8_t SptiAdapterCount() const;

  // Opens a drive's device exclusively (O_EXCL) until ReleaseDrive: kInUse when another program
  // holds it so. Its commands go through that handle meanwhile.
  TDriveClaimResult ClaimDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
  void ReleaseDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);

 private:
  // Read and write access first, reading only as the fallback; `error` is the last refusal's.
  int OpenDrive(const std::string& deviceName, bool& readOnly, int& error) const;
  void ProbeDrive(const std::string& deviceName, TSptiDrive& entry, int& openError);
  // Opens the drive's node for its commands, making sure it still holds the drive of the scan:
  // Linux hands a removed drive's name to the next drive plugged in. A node holding another
  // drive marks the entry removed; `error` then is ENODEV.
  int OpenScannedDrive(TSptiDrive& drive, int& error);
  // Whether the drive behind an open handle is the one of the entry: the same SCSI address,
  // then the same identity. Nothing is sent to a drive at another address.
  bool HoldsScannedDrive(int handle, TSptiDrive& drive, int& error);
  void MarkRemoved(TSptiDrive& drive);
  // The system no longer lists the entry's node, or gave it to another drive.
  bool IsGone(const TSptiDrive& drive) const;
  void PlaceOtherChannels();
  void PlaceDrivesWithoutAddress();
  std::optional<std::size_t> FindDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) const;
  std::uint8_t CountAdapters() const;
  void CloseDrivesLocked();

  std::uint8_t InquireAdapter(TAdapterInquiryRequest& request) const;
  std::uint8_t Execute(TScsiRequest& request);

  mutable std::mutex mutex_;
  DeviceAccess* system_;
  std::vector<TSptiDrive> drives_;
  std::uint8_t adapterCount_ = 0;
  bool scanned_ = false;
  bool closeAfterCommand_ = false;
  std::string scanFailureText_;
};

}  // namespace corvane
