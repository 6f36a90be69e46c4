#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "drive/write_method.h"

namespace corvane {

// The speed and the time left of a running burn, from looks at the bytes written so far. The
// speed is the pace of the last few seconds, so that one slow or quick look does not make it
// jump; the time left is the stream's rest at the pace since writing began, and then the
// closing (the lead-out, and by track at once the lead-in), which the drive writes at that pace.
class TBurnPace {
 public:
  using Clock = std::chrono::steady_clock;

  TBurnPace(std::int64_t totalBytes, TWriteMethod method);

  void Add(Clock::time_point at, std::int64_t bytesWritten);

  // In CD speed factors (176400 bytes a second); none until a second of writing has been seen,
  // and none once the whole stream is written.
  std::optional<double> SpeedFactor() const;
  // None until the pace is known.
  std::optional<std::int64_t> SecondsLeft() const;
  // The whole stream is written: the drive flushes its buffer and closes the disc.
  bool Closing() const { return closingSince_.has_value(); }

  // What the drive writes when it closes the disc after the stream, in sectors.
  static std::int64_t ClosingSectors(TWriteMethod method);

 private:
  struct Look {
    Clock::time_point at;
    std::int64_t bytes;
  };

  std::optional<double> AverageBytesPerSecond() const;

  const std::int64_t totalBytes_;
  const std::int64_t closingBytes_;
  std::deque<Look> recent_;
  std::optional<Look> firstWrite_;
  std::optional<Clock::time_point> closingSince_;
  std::optional<double> closingPace_;  // bytes a second when the stream ended
  Clock::time_point now_{};
  std::int64_t bytes_ = 0;
};

}  // namespace corvane
