#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvane::vr {
namespace {

int OpenLockFile(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

}  // namespace

bool FolderLock::TryLock() {
  if (Held()) return true;
  const int fd = OpenLockFile(file_);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FolderLock::Unlock() {
  if (!Held()) return;
  ::close(fd_);  // closing the last descriptor of the open file lets the lock go
  fd_ = -1;
}

bool FolderLock::HeldElsewhere() const {
  if (Held()) return false;
  const int fd = OpenLockFile(file_);
  if (fd < 0) return false;
  // A shared probe: several processes may look at once.
  const bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return taken;
}

}  // namespace corvane::vr
