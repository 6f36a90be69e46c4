#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/device_access.h"

namespace corvane {

// One CD/DVD device of the pass-through emulation and the ASPI address it answers on.
struct TSptiDrive {
  // Lun of a drive whose SCSI address the system did not give, until the scan places it.
  static constexpr std::uint8_t kNoAddressLun = 250;

  std::uint8_t HostAdapter = 0;
  std::uint8_t Target = 0;
  std::uint8_t Lun = 0;
  std::string DeviceName;  // "/dev/sr0"
  bool Present = false;
  int Handle = DeviceAccess::kNoHandle;
  std::array<std::uint8_t, 40> CachedInquiry{};  // standard INQUIRY data taken by the scan
};

}  // namespace corvane
