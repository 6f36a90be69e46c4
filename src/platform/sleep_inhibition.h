#pragma once

namespace corvane::platform {

// A held inhibitor lock: while its descriptor is open the system does not go to sleep.
// Closing it, on Release or when the object goes away, lets sleep happen again.
class SleepInhibition {
 public:
  SleepInhibition() = default;
  // Takes over the descriptor.
  explicit SleepInhibition(int descriptor) : descriptor_(descriptor) {}
  ~SleepInhibition() { Release(); }
  SleepInhibition(SleepInhibition&& other) noexcept;
  SleepInhibition& operator=(SleepInhibition&& other) noexcept;
  SleepInhibition(const SleepInhibition&) = delete;
  SleepInhibition& operator=(const SleepInhibition&) = delete;

  explicit operator bool() const { return descriptor_ >= 0; }
  void Release();

 private:
  int descriptor_ = -1;
};

}  // namespace corvane::platform
