#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "drive/command_slot.h"

namespace corvane {

// Command slots live as long as the program: a provider may signal an event or write a request after
// the command has been given up, so no slot is ever freed while it may still be held.
class CommandSlotPool {
 public:
  static CommandSlotPool& Instance();

  // A slot nobody holds; abandoned slots whose provider has since finished are taken back first.
  CommandSlot& Acquire();
  // The provider is done with the slot.
  void Release(CommandSlot& slot);
  // The provider may still hold the slot; it is reused only once its event is set.
  void Abandon(CommandSlot& slot);
  // The command has finished but the provider has not signalled yet, and may never: some providers
  // publish the status first and signal afterwards, others finish without signalling. The slot is
  // reused once signalled or after kSettleTime.
  void Settle(CommandSlot& slot);

  static constexpr std::chrono::milliseconds kSettleTime{1000};

  std::size_t AbandonedCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<CommandSlot>> slots_;
  std::vector<CommandSlot*> free_;
  std::vector<CommandSlot*> abandoned_;
  struct Settling {
    CommandSlot* slot;
    std::chrono::steady_clock::time_point since;
  };
  std::vector<Settling> settling_;
};

}  // namespace corvane
