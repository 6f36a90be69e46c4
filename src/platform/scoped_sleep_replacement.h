#pragma once

#include <utility>

#include "platform/sleep.h"

namespace corvane::platform {

// Replaces the program's sleep for the lifetime of the object and puts the previous one back.
// Whatever the replacement refers to must outlive every thread that may still sleep through it.
class ScopedSleepReplacement {
 public:
  explicit ScopedSleepReplacement(SleepFunction replacement)
      : previous_(ReplaceSleep(std::move(replacement))) {}
  ~ScopedSleepReplacement() { ReplaceSleep(std::move(previous_)); }
  ScopedSleepReplacement(const ScopedSleepReplacement&) = delete;
  ScopedSleepReplacement& operator=(const ScopedSleepReplacement&) = delete;

 private:
  SleepFunction previous_;
};

}  // namespace corvane::platform
