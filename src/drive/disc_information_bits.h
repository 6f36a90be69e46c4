#pragma once

#include <cstdint>

namespace corvane {

// Byte 2 of the disc information block.
inline constexpr std::uint8_t kDiscErasable = 0x10;
inline constexpr std::uint8_t kDiscStatusComplete = 0x02;  // disc status bit 1: complete, or other
inline constexpr std::uint8_t kDiscStatusMask = 0x03;
inline constexpr std::uint8_t kDiscStatusAppendable = 0x01;  // incomplete: another session may follow

}  // namespace corvane
