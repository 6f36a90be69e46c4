#pragma once

#include <array>
#include <cstdint>

#include "scsi_status.h"
#include "sense_data.h"

namespace corvane::vr {

struct CommandResult {
  ScsiStatus status = ScsiStatus::kGood;
  // Fixed-format sense data; meaningful with kCheckCondition, zero otherwise.
  std::array<std::uint8_t, kFixedSenseLength> sense{};
  // Bytes of the data buffer that were not transferred.
  std::uint32_t residual = 0;
  // With kCheckCondition: the drive gave no sense data (the sense bytes stay zero).
  bool noSense = false;
  // The drive never answered: there is no status, and the host reports a time-out.
  bool timedOut = false;

  std::uint8_t SenseKey() const { return sense[2] & 0x0F; }
  std::uint8_t Asc() const { return sense[12]; }
  std::uint8_t Ascq() const { return sense[13]; }
};

}  // namespace corvane::vr
