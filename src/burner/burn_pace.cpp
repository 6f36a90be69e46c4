/*
 * Estimates a burn's speed and remaining time from looks handed to Add. Speed comes from a short
 * window of recent looks, the time left from the average since the first write, which is steadier.
 * Once the whole stream is written, that average is frozen and the time left counts down the
 * closing of the disc.
 */
#include "burner/burn_pace.h"

#include <algorithm>
#include <cmath>

#include "compilation/disc_units.h"

namespace corvane {
namespace {

constexpr double kBytesPerSecondAt1x = 176400.0;
constexpr std::chrono::seconds kSpeedWindow{3};
constexpr std::chrono::seconds kShortestSpeedSpan{1};
// A first session's lead-out is 90 seconds; a lead-in is 60.
constexpr std::int64_t kLeadOutSectors = 6750;
constexpr std::int64_t kLeadInSectors = 4500;

double Seconds(TBurnPace::Clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

}  // namespace

// Track at once gives 4500 + 6750 = 11250 sectors, the other methods 6750.
std::int64_t TBurnPace::ClosingSectors(TWriteMethod method) {
  // Session at once writes the lead-in before the stream; track at once writes it on closing.
  return method == wmTAO ? kLeadInSectors + kLeadOutSectors : kLeadOutSectors;
}

TBurnPace::TBurnPace(std::int64_t totalBytes, TWriteMethod method)
    : totalBytes_(totalBytes), closingBytes_(ClosingSectors(method) * kSectorSize) {}

void TBurnPace::Add(Clock::time_point at, std::int64_t bytesWritten) {
  // Updated even while closing, because SecondsLeft measures the time gone by against now_.
  now_ = at;
  bytes_ = bytesWritten;
  if (Closing()) return;
  if (!firstWrite_ && bytesWritten > 0) firstWrite_ = Look{at, bytesWritten};
  // The loop below keeps the window just long enough: with looks at 0, 1, 2, 3 and 4 seconds, the
  // one at 0 goes, as 1 to 4 already spans three seconds.
  recent_.push_back({at, bytesWritten});
  while (recent_.size() > 2 && at - recent_[1].at >= kSpeedWindow) recent_.pop_front();
  if (totalBytes_ > 0 && bytesWritten >= totalBytes_) {
    // Frozen now: no more bytes come while the disc closes, so an average taken later would keep
    // falling.
    closingPace_ = AverageBytesPerSecond();
    closingSince_ = at;
  }
}

std::optional<double> TBurnPace::AverageBytesPerSecond() const {
  if (!firstWrite_) return std::nullopt;
  const double elapsed = Seconds(now_ - firstWrite_->at);
  // Bytes already there at the first write are left out, as their time is unknown: 1000 bytes at 2
  // s and 5000 at 4 s give 2000 a second.
  const auto done = static_cast<double>(bytes_ - firstWrite_->bytes);
  if (elapsed <= 0 || done <= 0) return std::nullopt;
  return done / elapsed;
}

std::optional<double> TBurnPace::SpeedFactor() const {
  if (Closing() || !firstWrite_ || recent_.size() < 2) return std::nullopt;
  // Only the span since writing began: the wait for the drive before it is no speed.
  const Look& oldest = recent_.front().at >= firstWrite_->at ? recent_.front() : *firstWrite_;
  const Look& newest = recent_.back();
  if (newest.at - oldest.at < kShortestSpeedSpan) return std::nullopt;
  // 8,467,200 bytes in 3 seconds are 2,822,400 a second, or 16x.
  return static_cast<double>(newest.bytes - oldest.bytes) / Seconds(newest.at - oldest.at) / kBytesPerSecondAt1x;
}

std::optional<std::int64_t> TBurnPace::SecondsLeft() const {
  if (Closing()) {
    if (!closingPace_) return std::nullopt;
    // Closing is taken to run at the burn's average pace: an estimate of 30 seconds shows 18 after
    // 12, and stays at 0 once it is overrun.
    const double left = static_cast<double>(closingBytes_) / *closingPace_ - Seconds(now_ - *closingSince_);
    return std::max<std::int64_t>(std::llround(left), 0);
  }
  const std::optional<double> pace = AverageBytesPerSecond();
  if (!pace) return std::nullopt;
  // Includes the closing, so the time left doesn't jump up when the stream ends.
  const auto left = static_cast<double>(std::max<std::int64_t>(totalBytes_ - bytes_, 0) + closingBytes_);
  return std::llround(left / *pace);
}

}  // namespace corvane
