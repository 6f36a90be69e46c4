/*
 * Models the fill level as bytes added less bytes drained over elapsed time. Only Advance drains,
 * so callers bring the model up to the present with it before they ask for waiting times or add
 * data.
 */
#include "write_buffer_model.h"

#include <cmath>

namespace corvane::vr {

bool WriteBufferModel::Advance(std::int64_t nowMs, std::uint32_t bytesPerSecond) {
  if (!streaming_) {
    lastMs_ = nowMs;
    return false;
  }
  const double drained = static_cast<double>(nowMs - lastMs_) * bytesPerSecond / 1000.0;
  lastMs_ = nowMs;
  // At 1,000,000 bytes a second, 50 ms drain 50,000 bytes; a fill of exactly that is no underrun.
  const bool underrun = drained > fill_;
  fill_ = underrun ? 0 : fill_ - drained;
  return underrun;
}

std::int64_t WriteBufferModel::WaitForRoom(std::uint32_t bytes, std::uint32_t bytesPerSecond) const {
  const double excess = fill_ + bytes - capacity_;
  if (excess <= 0 || bytesPerSecond == 0) return 0;
  // Rounded up, so that the bytes fit once the wait is over.
  return static_cast<std::int64_t>(std::ceil(excess * 1000.0 / bytesPerSecond));
}

std::int64_t WriteBufferModel::TimeToDrain(std::uint32_t bytesPerSecond) const {
  if (bytesPerSecond == 0) return 0;
  return static_cast<std::int64_t>(std::ceil(fill_ * 1000.0 / bytesPerSecond));
}

void WriteBufferModel::Add(std::uint32_t bytes, std::int64_t nowMs) {
  if (!streaming_) lastMs_ = nowMs;
  streaming_ = true;
  fill_ += bytes;
}

void WriteBufferModel::Stop() {
  streaming_ = false;
  fill_ = 0;
}

}  // namespace corvane::vr
