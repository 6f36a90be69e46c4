#pragma once

#include <signal.h>
#include <atomic>
#include <functional>
#include <iterator>
#include <thread>

namespace corvane::cli {

// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed) into a call of `onInterrupt`
// on a thread of its own while it exists: a signal handler may do next to nothing, so it only
// writes a byte to a pipe that the thread reads. The previous handling of the three signals is
// restored on destruction.
class InterruptWatcher {
 public:
  explicit InterruptWatcher(std::function<void()> onInterrupt);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  bool Interrupted() const { return signal_.load() != 0; }
  // The last stop signal that came; 0 while none came.
  int Signal() const { return signal_.load(); }

 private:
  void Watch();

  std::function<void()> onInterrupt_;
  std::atomic<int> signal_{0};
  int pipe_[2] = {-1, -1};
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[std::size(kSignals)]{};
  std::thread thread_;
};

}  // namespace corvane::cli
