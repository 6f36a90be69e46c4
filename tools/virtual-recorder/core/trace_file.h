#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace corvane::vr {

// A command trace file that several drives may append to from several threads; each line is
// written whole. Lines are buffered (a line per command flushed at once costs the burn more
// than the recording itself) unless `flushEachLine` asks for them to reach the file at once,
// as for a user watching it during a burn. The rest is flushed when the file is closed.
class TraceFile {
 public:
  explicit TraceFile(const std::filesystem::path& path, bool flushEachLine = false);
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  bool IsOpen() const { return out_.is_open(); }
  void Append(std::string_view line);

 private:
  const bool flushEachLine_;
  std::mutex mutex_;
  std::ofstream out_;
};

}  // namespace corvane::vr
