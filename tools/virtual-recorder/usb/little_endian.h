/*
 * Reads and writes integers byte by byte with shifts, so neither the machine's byte order nor
 * alignment matters.
 */
#pragma once

#include <cstdint>
#include <span>

namespace corvane::vr::usb {

// USB puts every multi-byte field least significant byte first.
inline std::uint32_t ReadLE32(std::span<const std::uint8_t, 4> bytes) {
  // Each byte is widened before the shift, as a promoted int could overflow at << 24.
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

inline void WriteLE32(std::span<std::uint8_t, 4> to, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void WriteLE16(std::span<std::uint8_t, 2> to, std::uint16_t value) {
  to[0] = static_cast<std::uint8_t>(value);
  to[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace corvane::vr::usb
