#pragma once

#include <filesystem>

namespace corvane::vr {

// Held on a drive's folder while a recording is under way, so that a recorder in another
// process tells a recording that goes on from one that was cut short. The system lets go of it
// when the process ends, however it ends.
class RecordingLock {
 public:
  // Takes the lock; Held() is false when the folder could not be locked.
  explicit RecordingLock(const std::filesystem::path& folder);
  ~RecordingLock();
  RecordingLock(const RecordingLock&) = delete;
  RecordingLock& operator=(const RecordingLock&) = delete;

  bool Held() const { return descriptor_ >= 0; }
  // Whether a recorder, of this process or another, holds the lock on `folder`.
  static bool HeldOn(const std::filesystem::path& folder);

 private:
  int descriptor_ = -1;
};

}  // namespace corvane::vr
