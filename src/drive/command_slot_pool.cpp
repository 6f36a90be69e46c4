#include "drive/command_slot_pool.h"

#include <algorithm>
#include <atomic>

#include "transport/aspi_constants.h"

namespace corvane {

CommandSlotPool& CommandSlotPool::Instance() {
  static CommandSlotPool pool;
  return pool;
}

CommandSlot& CommandSlotPool::Acquire() {
  const std::lock_guard lock(mutex_);
  // Only the event tells that a late provider has finished: it is set after the provider's last write.
  // A late signal of an older command may have set the event too, so Status must say done as well.
  const auto finished = std::stable_partition(abandoned_.begin(), abandoned_.end(), [](CommandSlot* slot) {
    return !slot->event.IsSet() ||
           std::atomic_ref<std::uint8_t>(slot->request.Status).load(std::memory_order_acquire) ==
               aspi::kStatusPending;
  });
  free_.insert(free_.end(), finished, abandoned_.end());
  abandoned_.erase(finished, abandoned_.end());

  const auto now = std::chrono::steady_clock::now();
  const auto settled = std::stable_partition(
      settling_.begin(), settling_.end(),
      [now](const Settling& entry) { return !entry.slot->event.IsSet() && now - entry.since < kSettleTime; });
  for (auto it = settled; it != settling_.end(); ++it) free_.push_back(it->slot);
  settling_.erase(settled, settling_.end());

  if (free_.empty()) {
    slots_.push_back(std::make_unique<CommandSlot>());
    return *slots_.back();
  }
  CommandSlot* slot = free_.back();
  free_.pop_back();
  return *slot;
}

void CommandSlotPool::Release(CommandSlot& slot) {
  const std::lock_guard lock(mutex_);
  free_.push_back(&slot);
}

void CommandSlotPool::Abandon(CommandSlot& slot) {
  const std::lock_guard lock(mutex_);
  abandoned_.push_back(&slot);
}

void CommandSlotPool::Settle(CommandSlot& slot) {
  // The provider is done with the data before it publishes the status; only the event may still be touched.
  std::vector<std::uint8_t>().swap(slot.data);
  const std::lock_guard lock(mutex_);
  settling_.push_back({&slot, std::chrono::steady_clock::now()});
}

std::size_t CommandSlotPool::AbandonedCount() const {
  const std::lock_guard lock(mutex_);
  return abandoned_.size();
}

}  // namespace corvane
