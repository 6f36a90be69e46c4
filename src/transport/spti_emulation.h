#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_access.h"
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

  std::uint32_t SptiSupportInfo() const;
  // Any request block; the block's final Status (04h for a disk information request).
  std::uint32_t SptiSendCommand(void* block);

  // While set, a drive's handle is closed after every executed command.
  bool CloseAfterCommand() const;
  void SetCloseAfterCommand(bool value);

  std::uint8_t SptiAdapterCount() const;

 private:
  int OpenDrive(const std::string& deviceName) const;
  void ProbeDrive(const std::string& deviceName, TSptiDrive& entry);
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
  std::uint8_t nextFallbackTarget_ = 0;
};

}  // namespace corvane
