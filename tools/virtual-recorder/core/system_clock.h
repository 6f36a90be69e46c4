/*
 * Implements Clock on the steady clock, so setting the system time does not disturb measured
 * intervals; the value of NowMs has no calendar meaning and serves for differences.
 */
#pragma once

#include <chrono>
#include <thread>

#include "clock.h"

namespace corvane::vr {

class SystemClock final : public Clock {
 public:
  std::int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepMs(std::int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace corvane::vr
