/*
 * Hands the lock's descriptor from object to object, -1 marking one that holds none.
 */
#include "platform/sleep_inhibition.h"

#include <unistd.h>

#include <utility>

namespace corvane::platform {

SleepInhibition::SleepInhibition(SleepInhibition&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

SleepInhibition& SleepInhibition::operator=(SleepInhibition&& other) noexcept {
  if (this != &other) {
    // Overwriting the held descriptor unclosed would keep sleep blocked.
    Release();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void SleepInhibition::Release() {
  if (descriptor_ >= 0) ::close(descriptor_);
  // A second Release then closes nothing.
  descriptor_ = -1;
}

}  // namespace corvane::platform
