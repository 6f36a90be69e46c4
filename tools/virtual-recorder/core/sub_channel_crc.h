#pragma once

#include <cstdint>
#include <span>

namespace corvane::vr {

// The CRC of Q and of CD-TEXT packs: x^16 + x^12 + x^5 + 1 from zero, stored inverted.
inline std::uint16_t SubChannelCrc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (const auto byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? crc << 1 ^ 0x1021 : crc << 1);
    }
  }
  return static_cast<std::uint16_t>(~crc);
}

}  // namespace corvane::vr
