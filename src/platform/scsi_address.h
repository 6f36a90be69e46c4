#pragma once

#include <cstdint>

namespace corvane {

// Where the system places a SCSI device: host number (port), channel (path), target id and LUN.
struct ScsiAddress {
  std::uint8_t PortNumber = 0;
  std::uint8_t PathId = 0;
  std::uint8_t TargetId = 0;
  std::uint8_t Lun = 0;
};

}  // namespace corvane
