#pragma once

#include <cstdint>

namespace corvane::vr {

// SCSI status byte of a completed command.
enum class ScsiStatus : std::uint8_t {
  kGood = 0x00,
  kCheckCondition = 0x02,
  kBusy = 0x08,
  kReservationConflict = 0x18,
};

}  // namespace corvane::vr
