#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "burner/burn_monitor.h"
#include "burner/cue_burner.h"
#include "cli/cli_output.h"

namespace corvane::cli {

// Shows a running burn's progress from a thread of its own, reading only what the burner offers
// to any thread, and keeps the lowest drive buffer fill it saw.
class ProgressReporter {
 public:
  ProgressReporter(const TCueBurner& burner, CliOutput& output);
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // Shows the last state and stops the thread.
  void Stop();
  std::optional<int> LowestDriveBufferPercent() const;

 private:
  void Run();
  void Report(std::chrono::steady_clock::time_point now);

  const TCueBurner& burner_;
  CliOutput& output_;
  const std::chrono::milliseconds interval_;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<int> lowestBuffer_;

  // Only the reporting thread (and Stop, after it) touches these.
  std::int64_t lastBytes_ = 0;
  TBurnMonitor monitor_;

  std::thread thread_;  // last: starts once everything above is set
};

}  // namespace corvane::cli
