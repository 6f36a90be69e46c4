#pragma once

#include <cstdint>
#include <optional>

namespace corvane {

// The pauses of a wait for a drive: none before the first look, then growing from a short one
// up to the interval, within a budget. A drive that is ready soon is seen soon; one that takes
// long is not asked more often than every interval.
class TPollPacer {
 public:
  static constexpr std::int32_t kFirstPauseMs = 50;

  TPollPacer(std::int32_t budgetMs, std::int32_t intervalMs) : budgetMs_(budgetMs), intervalMs_(intervalMs) {}

  // The pause before the next look; none once the budget would be overspent.
  std::optional<std::int32_t> NextPause();
  // Counts a look that comes without a pause against the budget; false once it is overspent.
  bool ChargeWithoutPause() {
    spentMs_ += intervalMs_;
    return spentMs_ <= budgetMs_;
  }
  std::int32_t SpentMs() const { return spentMs_; }

 private:
  const std::int32_t budgetMs_;
  const std::int32_t intervalMs_;
  std::int32_t spentMs_ = 0;
  std::optional<std::int32_t> lastPause_;
};

}  // namespace corvane
