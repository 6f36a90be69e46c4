#pragma once

#include <atomic>
#include <functional>
#include <signal.h>
#include <thread>

namespace corvane::cli {

// Turns Ctrl-C (SIGINT) into a call of `onInterrupt` on a thread of its own while it exists: a
// signal handler may do next to nothing, so it only writes a byte to a pipe that the thread
// reads. The previous handling of SIGINT is restored on destruction.
class InterruptWatcher {
 public:
  explicit InterruptWatcher(std::function<void()> onInterrupt);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  bool Interrupted() const { return interrupted_.load(); }

 private:
  void Watch();

  std::function<void()> onInterrupt_;
  std::atomic<bool> interrupted_{false};
  int pipe_[2] = {-1, -1};
  struct sigaction previous_ {};
  std::thread thread_;
};

}  // namespace corvane::cli
