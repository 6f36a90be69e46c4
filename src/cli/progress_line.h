#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "burner/burn_monitor.h"

namespace corvane::cli {

// One look at a running burn.
struct ProgressSample {
  TBurnProgress burn;  // the stream's share, pace and track, as the engine follows it
  int cacheFillPercent = 0;
  std::optional<int> driveBufferPercent;  // unknown until the drive has reported its buffer
};

// "12.0 of 40.0 MB written (30%) [cache 100%] [drive buffer 99%] track 3 of 12, 16.0x, 2.7 MB/s,
// 1:45 left", without the speed while it is not known; "closing, 0:20 left" once the whole
// stream is written.
std::string FormatProgress(const ProgressSample& sample);

// How full the drive's buffer is, from its size and free bytes; none while the size is unknown.
std::optional<int> DriveBufferPercent(std::uint32_t size, std::uint32_t free);

}  // namespace corvane::cli
