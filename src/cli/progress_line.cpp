/*
 * Turns one sample of a running burn into the single line of text shown to the user, and computes
 * the drive buffer's fill for that sample. Values that are not known yet either get a placeholder
 * of dashes or drop out of the line.
 */
#include "cli/progress_line.h"

#include <cstdio>

#include "burner/burn_progress_text.h"

namespace corvane::cli {
namespace {

constexpr double kMegabyte = 1048576.0;

std::string Percent(std::optional<int> value) {
  return value ? std::to_string(*value) + "%" : std::string("--%");
}

}  // namespace

std::string FormatProgress(const ProgressSample& sample) {
  const TBurnProgress& burn = sample.burn;
  std::string left = "--:-- left";
  if (burn.SecondsLeft) left = ClockText(*burn.SecondsLeft) + " left";
  // The drive still flushes its buffer and closes the disc.
  if (burn.Closing) left = burn.SecondsLeft ? "closing, " + left : "closing";
  // Each part brings its own leading space and trailing comma, so the line stays well formed when
  // the track, the speed or both are missing.
  std::string speed;
  if (const std::string track = TrackText(burn.Track, burn.TrackCount); !track.empty()) speed = " " + track + ",";
  if (burn.SpeedFactor) speed += " " + SpeedText(*burn.SpeedFactor) + ",";
  char line[200];
  std::snprintf(line, sizeof line, "%.1f of %.1f MB written (%d%%) [cache %d%%] [drive buffer %s]%s %s",
                static_cast<double>(burn.BytesWritten) / kMegabyte, static_cast<double>(burn.TotalBytes) / kMegabyte,
                burn.Percent, sample.cacheFillPercent,
                Percent(sample.driveBufferPercent).c_str(), speed.c_str(), left.c_str());
  return line;
}

std::optional<int> DriveBufferPercent(std::uint32_t size, std::uint32_t free) {
  // Free bytes above the size would wrap the unsigned subtraction below, so such a pair counts as
  // unknown.
  if (size == 0 || free > size) return std::nullopt;
  // Rounds down: size 1000 with 15 free gives 98. The product is taken in 64 bits because 32 would
  // overflow from about 43 million filled bytes.
  return static_cast<int>((std::uint64_t{size} - free) * 100 / size);
}

}  // namespace corvane::cli
