/*
 * Derives each pause from the last and books it as spent.
 */
#include "drive/poll_pacer.h"

#include <algorithm>

namespace corvane {

std::optional<std::int32_t> TPollPacer::NextPause() {
  // An interval of 300 gives 0, 50, 100, 200, 300, 300.
  const std::int32_t pause =
      !lastPause_ ? 0 : std::min(intervalMs_, *lastPause_ == 0 ? kFirstPauseMs : *lastPause_ * 2);
  if (spentMs_ + pause > budgetMs_) return std::nullopt;
  spentMs_ += pause;
  lastPause_ = pause;
  return pause;
}

}  // namespace corvane
