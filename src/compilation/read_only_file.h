#pragma once

#include <cstdint>
#include <filesystem>

namespace corvane {

// A source file opened for reading only. A directory does not open (EISDIR).
class TReadOnlyFile {
 public:
  explicit TReadOnlyFile(const std::filesystem::path& path);
  ~TReadOnlyFile();
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // errno of the last failure.
  int Error() const { return error_; }

  // Size in bytes, or -1.
  std::int64_t Size();
  // Reads up to count bytes at offset; fewer at the end of the file, -1 on an error.
  std::int64_t ReadAt(std::int64_t offset, void* dest, std::int64_t count);
  // Reads on from the current position; 0 at the end of the file, -1 on an error.
  std::int64_t Read(void* dest, std::int64_t count);

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace corvane
