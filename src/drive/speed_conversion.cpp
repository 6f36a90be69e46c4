#include "drive/speed_conversion.h"

namespace corvane {

std::uint16_t SpeedFactorFromKbps(std::uint16_t kilobytesPerSecond) {
  // kB/s / 176.46 in hundredths, to the nearest integer with a half going to the even neighbour.
  constexpr std::uint32_t kDivisor = 17646;
  const std::uint32_t scaled = std::uint32_t{kilobytesPerSecond} * 100;
  std::uint32_t factor = scaled / kDivisor;
  const std::uint32_t twiceRemainder = 2 * (scaled % kDivisor);
  if (twiceRemainder > kDivisor || (twiceRemainder == kDivisor && factor % 2 == 1)) ++factor;
  return static_cast<std::uint16_t>(factor);
}

std::uint16_t KbpsFromSpeedFactor(std::uint16_t factor) {
  if (factor == 0) return 0xFFFF;
  return static_cast<std::uint16_t>(std::uint32_t{factor} * 177);
}

}  // namespace corvane
