#include "platform/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::platform {

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

bool InputFile::Open(const std::string& path) {
  Close();
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

void InputFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_);  // not retried on EINTR: Linux has released the descriptor either way
  fd_ = -1;
}

bool InputFile::Seek(std::int64_t position) {
  return fd_ >= 0 && position >= 0 &&
         ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

std::int64_t InputFile::Read(void* buffer, std::int64_t count) {
  if (fd_ < 0) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd_, out + done, static_cast<std::size_t>(count - done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace corvane::platform
