#pragma once

#include <cstdint>

namespace corvane {

// Drive speeds (kB/s) to the CD speed factors the user sees and back. The two directions use
// different constants on purpose: 176.46 kB/s one way, 177 the other.
std::uint16_t SpeedFactorFromKbps(std::uint16_t kilobytesPerSecond);
// 0 asks for the fastest and is sent as FFFFh.
std::uint16_t KbpsFromSpeedFactor(std::uint16_t factor);

}  // namespace corvane
