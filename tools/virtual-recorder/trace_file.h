#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace corvane::vr {

// A command trace file that several drives may append to from several threads; each line is
// written whole and flushed at once.
class TraceFile {
 public:
  explicit TraceFile(const std::filesystem::path& path);
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  bool IsOpen() const { return out_.is_open(); }
  void Append(std::string_view line);

 private:
  std::mutex mutex_;
  std::ofstream out_;
};

}  // namespace corvane::vr
