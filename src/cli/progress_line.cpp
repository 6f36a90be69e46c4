#include "cli/progress_line.h"

#include <algorithm>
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
  const int done =
      sample.totalBytes > 0
          ? static_cast<int>(std::clamp<std::int64_t>(sample.bytesWritten * 100 / sample.totalBytes, 0, 100))
          : 0;
  std::string left = "--:-- left";
  if (sample.secondsLeft) left = ClockText(*sample.secondsLeft) + " left";
  // The drive still flushes its buffer and closes the disc.
  if (sample.closing) left = sample.secondsLeft ? "closing, " + left : "closing";
  std::string speed;
  if (const std::string track = TrackText(sample.track, sample.trackCount); !track.empty())
    speed = " " + track + ",";
  if (sample.speedFactor) speed += " " + SpeedText(*sample.speedFactor) + ",";
  char line[200];
  std::snprintf(line, sizeof line, "%.1f of %.1f MB written (%d%%) [cache %d%%] [drive buffer %s]%s %s",
                static_cast<double>(sample.bytesWritten) / kMegabyte,
                static_cast<double>(sample.totalBytes) / kMegabyte, done, sample.cacheFillPercent,
                Percent(sample.driveBufferPercent).c_str(), speed.c_str(), left.c_str());
  return line;
}

std::optional<int> DriveBufferPercent(std::uint32_t size, std::uint32_t free) {
  if (size == 0 || free > size) return std::nullopt;
  return static_cast<int>((std::uint64_t{size} - free) * 100 / size);
}

}  // namespace corvane::cli
