#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::cli {

// One look at a running burn.
struct ProgressSample {
  std::int64_t bytesWritten = 0;
  std::int64_t totalBytes = 0;
  int cacheFillPercent = 0;
  std::optional<int> driveBufferPercent;  // unknown until the drive has reported its buffer
  double speedFactor = 0;                 // measured, in CD speed factors (176400 bytes/s)
  std::optional<std::int64_t> secondsLeft;
};

// "12.0 of 40.0 MB written (30%) [cache 100%] [drive buffer 99%] 16.0x, 1:45 left"; "closing" in
// place of the time left once the whole stream is written.
std::string FormatProgress(const ProgressSample& sample);

// How full the drive's buffer is, from its size and free bytes; none while the size is unknown.
std::optional<int> DriveBufferPercent(std::uint32_t size, std::uint32_t free);

}  // namespace corvane::cli
