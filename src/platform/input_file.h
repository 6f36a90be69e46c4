#pragma once

#include <cstdint>
#include <string>

namespace corvane::platform {

// A file opened for reading, closed with the object. Other programs may go on reading and
// writing it meanwhile.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Positions at a byte from the start; a position past the end is no error (reads return 0).
  bool Seek(std::int64_t position);

  // Reads until count bytes are in or the file ends. Returns the bytes read (fewer at the end
  // of the file), or -1 when the system reports an error.
  std::int64_t Read(void* buffer, std::int64_t count);

 private:
  int fd_ = -1;
};

}  // namespace corvane::platform
