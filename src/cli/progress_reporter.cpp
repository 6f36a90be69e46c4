/*
 * Samples a burn at a fixed interval on its own thread, prints each sample as a progress line and
 * records the lowest drive buffer fill. The lock guards the stop flag and that minimum; Stop joins
 * the thread before it makes the final report itself.
 */
#include "cli/progress_reporter.h"

#include <algorithm>

#include "cli/progress_line.h"

namespace corvane::cli {
namespace {

// A terminal line may move often; a log file gets a line a second.
constexpr std::chrono::milliseconds kTerminalInterval{250};
constexpr std::chrono::milliseconds kPlainInterval{1000};

}  // namespace

ProgressReporter::ProgressReporter(const TCueBurner& burner, CliOutput& output)
    : burner_(burner),
      output_(output),
      interval_(output.ErrIsTerminal() ? kTerminalInterval : kPlainInterval),
      lastBytes_(burner.BytesWritten()),
      monitor_(burner),
      thread_([this] { Run(); }) {}

ProgressReporter::~ProgressReporter() {
  Stop();
}

void ProgressReporter::Stop() {
  {
    const std::lock_guard lock(lock_);
    if (stopping_) return;
    // Set under the lock so that Run cannot miss the wake-up between testing the flag and going to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  Report(std::chrono::steady_clock::now());
  output_.EndProgress();
}

std::optional<int> ProgressReporter::LowestDriveBufferPercent() const {
  const std::lock_guard lock(lock_);
  return lowestBuffer_;
}

void ProgressReporter::Run() {
  std::unique_lock lock(lock_);
  while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
    // Report takes the same non-recursive lock, so holding it here would deadlock.
    lock.unlock();
    Report(std::chrono::steady_clock::now());
    lock.lock();
  }
}

void ProgressReporter::Report(std::chrono::steady_clock::time_point now) {
  const std::int64_t written = burner_.BytesWritten();
  ProgressSample sample;
  sample.cacheFillPercent = burner_.CacheFillPercent();
  sample.driveBufferPercent = DriveBufferPercent(burner_.DeviceBufferSize(), burner_.DeviceFreeBufferSize());
  sample.burn = monitor_.Look(now, written);

  // The buffer counts while data flows: before the first block and after the last it is empty by design.
  const bool streaming = written != lastBytes_ && written < sample.burn.TotalBytes;
  // Must follow the comparison above, which needs the previous look's count.
  lastBytes_ = written;

  if (sample.driveBufferPercent && streaming) {
    const std::lock_guard lock(lock_);
    // The first sample is compared with 100 and so stands; 90 followed by 97 keeps 90.
    lowestBuffer_ = std::min(lowestBuffer_.value_or(100), *sample.driveBufferPercent);
  }
  output_.Progress(FormatProgress(sample));
}

}  // namespace corvane::cli
