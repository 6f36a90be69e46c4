/*
 * Reads a file through a descriptor it owns, repeating calls that a signal interrupts. A failed
 * open throws nothing but leaves the object closed with the error kept, so IsOpen has to be asked
 * first. Positioned reads do not move the offset from which sequential reads go on.
 */
#include "compilation/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

TReadOnlyFile::TReadOnlyFile(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    // After a failed fstat info is still zeroed, so S_ISDIR is false and errno is taken, before
    // close can change it.
    error_ = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd_);
    fd_ = -1;
  }
}

TReadOnlyFile::~TReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TReadOnlyFile::Size() {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    error_ = fd_ < 0 ? EBADF : errno;
    return -1;
  }
  return info.st_size;
}

std::int64_t TReadOnlyFile::ReadAt(std::int64_t offset, void* dest, std::int64_t count) {
  auto* out = static_cast<char*>(dest);
  std::int64_t done = 0;
  // pread may deliver less than asked for; only 0 means the end.
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::int64_t TReadOnlyFile::Read(void* dest, std::int64_t count) {
  for (;;) {
    // A short read is returned as it is, unlike in ReadAt.
    const ssize_t n = ::read(fd_, dest, static_cast<std::size_t>(count));
    if (n >= 0) return n;
    if (errno != EINTR) {
      error_ = errno;
      return -1;
    }
  }
}

}  // namespace corvane
