#pragma once

#include <cstdint>

namespace corvane::vr {

// Time as the recorder sees it, in milliseconds. Tests use a manual clock so that timed
// behaviour (busy periods, the real-time buffer) runs without waiting on the wall clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() const = 0;
  virtual void SleepMs(std::int64_t ms) = 0;
};

}  // namespace corvane::vr
