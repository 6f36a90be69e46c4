#pragma once

#include <filesystem>

namespace corvane::vr {

// An advisory lock (flock) on a file of a drive's folder, held from TryLock to Unlock or
// destruction: how one process keeps the drive's disc to itself while it writes.
class FolderLock {
 public:
  static constexpr const char* kFileName = "lock";

  explicit FolderLock(std::filesystem::path folder) : file_(std::move(folder) / kFileName) {}
  ~FolderLock() { Unlock(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // True when this object holds the lock now; false, without waiting, when another holds it.
  bool TryLock();
  void Unlock();
  bool Held() const { return fd_ >= 0; }
  // Whether another open file holds the lock (another process, or another object of this one).
  bool HeldElsewhere() const;

 private:
  std::filesystem::path file_;
  int fd_ = -1;
};

}  // namespace corvane::vr
