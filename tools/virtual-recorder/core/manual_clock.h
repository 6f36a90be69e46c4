#pragma once

#include <atomic>

#include "clock.h"

namespace corvane::vr {

// A clock that moves only when told to; a sleep advances it at once.
class ManualClock final : public Clock {
 public:
  std::int64_t NowMs() const override { return now_.load(); }
  void SleepMs(std::int64_t ms) override {
    if (ms > 0) now_ += ms;
  }
  void Advance(std::int64_t ms) { now_ += ms; }

 private:
  std::atomic<std::int64_t> now_{1'000'000};
};

}  // namespace corvane::vr
