/*
 * Holds an exclusive flock on a folder for the lifetime of an object and lets others test for it.
 * The lock belongs to the open descriptor, so closing that releases it and no lock file is left
 * behind.
 */
#include "recording_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::vr {

namespace {

int OpenFolder(const std::filesystem::path& folder) {
  // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and with it the
  // lock.
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

RecordingLock::RecordingLock(const std::filesystem::path& folder) : descriptor_(OpenFolder(folder)) {
  if (descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor_);
    // Marks the lock as not taken, so the destructor does not close the descriptor again.
    descriptor_ = -1;
  }
}

RecordingLock::~RecordingLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool RecordingLock::HeldOn(const std::filesystem::path& folder) {
  const int descriptor = OpenFolder(folder);
  if (descriptor < 0) return false;
  // A shared lock fails with EWOULDBLOCK while an exclusive one is held; other errors count as not
  // held.
  const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(descriptor);  // lets go of the shared lock too
  return held;
}

}  // namespace corvane::vr
