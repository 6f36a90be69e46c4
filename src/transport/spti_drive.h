#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/device_access.h"

namespace corvane {

// One CD/DVD device of the pass-through emulation and the ASPI address it answers on.
struct TSptiDrive {
  // Lun of a drive whose SCSI address the system did not give, or gave beyond what the drive
  // layer's scan asks, until the scan places it.
  static constexpr std::uint8_t kNoAddressLun = 250;

  std::uint8_t HostAdapter = 0;
  std::uint8_t Target = 0;
  std::uint8_t Lun = 0;
  std::uint8_t Channel = 0;  // the system's channel (path id) of the drive
  std::string DeviceName;    // "/dev/sr0"
  bool Present = false;
  int Handle = DeviceAccess::kNoHandle;
  bool OpenReadOnly = false;                     // Handle was opened for reading only
  bool Exclusive = false;                        // Handle was opened exclusively, for a job
  std::array<std::uint8_t, 40> CachedInquiry{};  // standard INQUIRY data taken by the scan
  // Where the system placed the drive at the scan: a node opened later must hold the same drive.
  std::optional<ScsiAddress> SystemAddress;
  // Its node was found holding another drive: gone until the next scan.
  bool Removed = false;

  // Why the system failed the last command, and the request it failed; kept until the next one.
  const void* FailedRequest = nullptr;
  std::string FailureText;
};

}  // namespace corvane
