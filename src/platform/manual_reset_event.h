#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace corvane {

// An event that stays signalled until reset; waiters wake when it is set. Header-only so that a
// provider library can signal an event that the program created.
class ManualResetEvent {
 public:
  // Notifies under the lock: a waiter that sees the flag may destroy the event at once, so the
  // notification must be over before the lock lets it look.
  void Set() {
    const std::lock_guard lock(mutex_);
    signalled_ = true;
    changed_.notify_all();
  }

  void Reset() {
    const std::lock_guard lock(mutex_);
    signalled_ = false;
  }

  bool IsSet() const {
    const std::lock_guard lock(mutex_);
    return signalled_;
  }

  // True when the event was set within the time-out.
  bool Wait(std::uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; });
  }

  void Wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool signalled_ = false;
};

}  // namespace corvane
