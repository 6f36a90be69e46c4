/*
 * Lets every caller of Sleep be redirected at run time through one process-wide function slot,
 * guarded by a mutex.
 */
#include "platform/sleep.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane::platform {
namespace {

struct SleepSlot {
  std::mutex mutex;
  // Shared so that a sleeper keeps the function alive while another thread swaps it out.
  std::shared_ptr<const SleepFunction> replacement;
};

SleepSlot& Slot() {
  // Built at first use, so Sleep also works from the initialisers of other static objects.
  static SleepSlot slot;
  return slot;
}

}  // namespace

void Sleep(std::uint32_t milliseconds) {
  std::shared_ptr<const SleepFunction> replacement;
  {
    SleepSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    // Only the pointer is copied under the lock; sleeping while holding it would block other
    // sleepers and ReplaceSleep.
    replacement = slot.replacement;
  }
  if (replacement) {
    (*replacement)(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SleepFunction ReplaceSleep(SleepFunction replacement) {
  std::shared_ptr<const SleepFunction> next;
  // An empty function leaves the pointer null, which Sleep takes as the real sleep.
  if (replacement) next = std::make_shared<const SleepFunction>(std::move(replacement));
  SleepSlot& slot = Slot();
  std::shared_ptr<const SleepFunction> previous;
  {
    const std::lock_guard lock(slot.mutex);
    previous = std::exchange(slot.replacement, std::move(next));
  }
  return previous ? *previous : SleepFunction{};
}

}  // namespace corvane::platform
