#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace corvane::cli {

// The end of a burn or an erase, reported on the job's own thread and awaited on the main one.
class JobCompletion {
 public:
  void Finish(const std::string& error) {
    const std::lock_guard lock(lock_);
    error_ = error;
    changed_.notify_all();
  }
  // The job's error text, empty when it succeeded.
  std::string Wait() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return error_.has_value(); });
    return *error_;
  }
  std::optional<std::string> Result() const {
    const std::lock_guard lock(lock_);
    return error_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::optional<std::string> error_;
};

}  // namespace corvane::cli
