#pragma once

#include <cstdint>

namespace corvane::vr {

// The drive's write buffer in real time: the host fills it, recording drains it at the current
// speed. Times are milliseconds of the recorder's clock.
class WriteBufferModel {
 public:
  explicit WriteBufferModel(std::uint32_t capacityBytes) : capacity_(capacityBytes) {}

  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t Fill() const { return static_cast<std::uint32_t>(fill_); }
  bool Streaming() const { return streaming_; }

  // Drains what recording consumed since the last update. True when the buffer ran empty while
  // recording was still expecting data (an underrun).
  bool Advance(std::int64_t nowMs, std::uint32_t bytesPerSecond);
  // Milliseconds until `bytes` fit.
  std::int64_t WaitForRoom(std::uint32_t bytes, std::uint32_t bytesPerSecond) const;
  // Milliseconds until everything is recorded.
  std::int64_t TimeToDrain(std::uint32_t bytesPerSecond) const;
  void Add(std::uint32_t bytes, std::int64_t nowMs);
  // Recording stops (flush, close, failure): what is left is recorded, no underrun can follow.
  void Stop();

 private:
  std::uint32_t capacity_;
  double fill_ = 0;
  bool streaming_ = false;
  std::int64_t lastMs_ = 0;
};

}  // namespace corvane::vr
