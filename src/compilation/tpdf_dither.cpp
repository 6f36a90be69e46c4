#include "compilation/tpdf_dither.h"

#include <cmath>

namespace corvane {
namespace {

// SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

}  // namespace

std::int16_t DitherTo16(float sample, std::int64_t frame, std::int32_t channel) {
  if (!std::isfinite(sample)) return 0;
  const std::uint64_t bits =
      Mix((static_cast<std::uint64_t>(frame) << 1) ^ static_cast<std::uint32_t>(channel));
  constexpr double kUnit = 1.0 / 4294967296.0;
  // The sum of two uniform values in [0, 1) less one: triangular over (-1, 1) LSB.
  const double noise =
      static_cast<double>(bits >> 32) * kUnit + static_cast<double>(bits & 0xFFFFFFFFULL) * kUnit - 1.0;
  const double level = std::floor(static_cast<double>(sample) * 32768.0 + noise + 0.5);
  if (level >= 32767.0) return 32767;
  if (level <= -32768.0) return -32768;
  return static_cast<std::int16_t>(level);
}

}  // namespace corvane
