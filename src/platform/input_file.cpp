/*
 * Reads a file through one descriptor and keeps the system's error number in error_ when an open,
 * size query or read fails. Open first drops the file held before, and turns folders away with
 * EISDIR unless they are allowed. Read and ReadAt share one loop, which carries on after
 * interruptions and short reads until the count is met or the file ends.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::platform {

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

bool InputFile::Open(const std::filesystem::path& path, Folders folders) {
  Close();
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  if (folders == Folders::kOpen) return true;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    // `info` starts zeroed, so a failed fstat does not pass for a folder and errno is kept. It is
    // saved before Close, which could change it.
    error_ = S_ISDIR(info.st_mode) ? EISDIR : errno;
    Close();
    return false;
  }
  return true;
}

void InputFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_);  // not retried on EINTR: Linux has released the descriptor either way
  fd_ = -1;
}

std::int64_t InputFile::Size() {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    error_ = fd_ < 0 ? EBADF : errno;
    return -1;
  }
  return info.st_size;
}

bool InputFile::Seek(std::int64_t position) {
  return fd_ >= 0 && position >= 0 &&
         ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

std::int64_t InputFile::Read(void* buffer, std::int64_t count) {
  return ReadAt(-1, buffer, count);
}

// A negative position reads on from the current one.
std::int64_t InputFile::ReadAt(std::int64_t position, void* buffer, std::int64_t count) {
  if (fd_ < 0) {
    error_ = EBADF;
    return -1;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const auto want = static_cast<std::size_t>(count - done);
    // pread leaves the current position alone, so positioned reads do not disturb a sequence of
    // Read calls.
    const ssize_t got = position < 0 ? ::read(fd_, out + done, want)
                                     : ::pread(fd_, out + done, want, static_cast<off_t>(position + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return -1;
    }
    // End of file: the answer is then less than `count`, possibly 0.
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace corvane::platform
