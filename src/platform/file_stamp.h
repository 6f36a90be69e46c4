#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvane::platform {

// What tells that a file changed: its size and the time of its last change.
struct FileStamp {
  std::int64_t Bytes = 0;
  std::int64_t ModifiedNs = 0;  // nanoseconds since the epoch
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Empty when the file cannot be reached.
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

}  // namespace corvane::platform
