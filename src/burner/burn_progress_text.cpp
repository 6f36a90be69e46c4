/*
 * Formats the numbers of a running burn as short display strings; each function stands alone and
 * shares no state with the others.
 */
#include "burner/burn_progress_text.h"

#include <cstdio>

namespace corvane {
namespace {

constexpr double kBytesPerSecondAt1x = 176400.0;
constexpr double kMegabyte = 1048576.0;

}  // namespace

// A negative count shows as 0:00. 3723 seconds give 1 hour, 62 % 60 = 2 minutes and 3 seconds.
std::string ClockText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  const auto hours = static_cast<long long>(seconds / 3600);
  const auto minutes = static_cast<long long>(seconds / 60 % 60);
  const auto rest = static_cast<long long>(seconds % 60);
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
  }
  return text;
}

std::string SpeedText(double factor) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1fx, %.1f MB/s", factor, factor * kBytesPerSecondAt1x / kMegabyte);
  return text;
}

// Tracks count from 1, so a zero or negative number leaves nothing to show.
std::string TrackText(int track, int count) {
  if (track <= 0 || count <= 0) return {};
  return "Track " + std::to_string(track) + " of " + std::to_string(count);
}

}  // namespace corvane
