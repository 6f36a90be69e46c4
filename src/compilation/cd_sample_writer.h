#pragma once

#include <cstdint>

namespace corvane {

// Stores one CD frame, little-endian whatever the machine, and returns where the next one goes.
inline std::uint8_t* PutCdFrame(std::uint8_t* out, std::int16_t left, std::int16_t right) {
  const auto l = static_cast<std::uint16_t>(left);
  const auto r = static_cast<std::uint16_t>(right);
  out[0] = static_cast<std::uint8_t>(l & 0xFF);
  out[1] = static_cast<std::uint8_t>(l >> 8);
  out[2] = static_cast<std::uint8_t>(r & 0xFF);
  out[3] = static_cast<std::uint8_t>(r >> 8);
  return out + 4;
}

}  // namespace corvane
