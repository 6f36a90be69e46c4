#pragma once

#include <cstdint>
#include <filesystem>

namespace corvane::platform {

// A file opened for reading only, closed with the object. Other programs may go on reading and
// writing it meanwhile.
class InputFile {
 public:
  // Whether a folder opens (its reads then fail) or is refused at once with EISDIR.
  enum class Folders { kOpen, kRefuse };

  InputFile() = default;
  explicit InputFile(const std::filesystem::path& path, Folders folders = Folders::kOpen) {
    Open(path, folders);
  }
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::filesystem::path& path, Folders folders = Folders::kOpen);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // errno of the last failure.
  int Error() const { return error_; }

  // Size in bytes, or -1.
  std::int64_t Size();

  // Positions at a byte from the start; a position past the end is no error (reads return 0).
  bool Seek(std::int64_t position);

  // Reads until count bytes are in or the file ends. Returns the bytes read (fewer at the end
  // of the file), or -1 when the system reports an error.
  std::int64_t Read(void* buffer, std::int64_t count);
  // The same at a given position, leaving the current one alone.
  std::int64_t ReadAt(std::int64_t position, void* buffer, std::int64_t count);

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace corvane::platform
