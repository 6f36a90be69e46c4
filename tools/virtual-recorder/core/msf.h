#pragma once

#include <array>
#include <cstdint>

#include "platform/byte_order.h"

namespace corvane::vr {

// A count of sectors as minutes, seconds and frames, after a zero byte.
inline void WriteMsfLength(std::uint8_t* p, std::int32_t sectors) {
  p[0] = 0;
  p[1] = static_cast<std::uint8_t>(sectors / 4500);
  p[2] = static_cast<std::uint8_t>(sectors / 75 % 60);
  p[3] = static_cast<std::uint8_t>(sectors % 75);
}

// Minutes, seconds and frames of a logical block address (LBA 0 is 00:02:00; addresses of the
// lead-in area, -45150 to -1, map to 90:00:00 and above, as MMC defines).
inline void WriteMsf(std::uint8_t* p, std::int32_t lba) {
  const std::int32_t a = lba >= -150 ? lba + 150 : lba + 450150;
  WriteMsfLength(p, a);
}

// The three MSF bytes alone, as the full TOC and the ATIP carry them.
inline std::array<std::uint8_t, 3> MsfBytes(std::int32_t lba) {
  std::uint8_t p[4];
  WriteMsf(p, lba);
  return {p[1], p[2], p[3]};
}

// Four bytes of an address as the host asked for it: MSF, or the LBA big-endian.
inline void WriteAddress(std::uint8_t* p, std::int32_t lba, bool msf) {
  if (msf) {
    WriteMsf(p, lba);
  } else {
    byte_order::WriteBE32(p, static_cast<std::uint32_t>(lba));
  }
}

}  // namespace corvane::vr
