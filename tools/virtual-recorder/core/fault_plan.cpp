/*
 * Keeps lists of planned faults and answers, command by command, whether one is due. The Add
 * methods store entries, and the Take methods and InBusyPeriod look for entries with the command's
 * opcode, count them down and drop those used up. These queries change the plan, so asking twice
 * for one command counts it twice. Medium errors and the invalid next writable address are not
 * used up: they last until Clear.
 */
#include "fault_plan.h"

#include <algorithm>

namespace corvane::vr {

void FaultPlan::AddBusy(int count, std::optional<std::uint8_t> opcode) {
  busy_.push_back({count, opcode});
}

void FaultPlan::AddBusyPeriod(std::uint8_t opcode, int from, std::uint32_t durationMs) {
  // The empty end time marks a period that has not started; InBusyPeriod sets it when the starting
  // command arrives.
  busyPeriods_.push_back({opcode, from, durationMs, std::nullopt});
}

void FaultPlan::AddNotReadyAfter(std::uint8_t opcode, std::uint8_t ascq, std::uint32_t durationMs) {
  notReady_.push_back({opcode, ascq, durationMs});
}

void FaultPlan::AddMediumError(std::int32_t address) {
  mediumErrors_.push_back(address);
}

void FaultPlan::AddRejection(std::uint8_t opcode, SenseData sense, int count, int from) {
  rejections_.push_back({opcode, sense, count, from});
}

void FaultPlan::AddInvalidNextWritableAddress(int from) {
  invalidAddressFrom_ = from;
}

bool FaultPlan::TakeInvalidNextWritableAddress() {
  if (!invalidAddressFrom_) return false;
  // With a start of 3, two calls count down to 1 and return false; the third and later ones return
  // true, as the counter stays at 1.
  if (*invalidAddressFrom_ > 1) {
    --*invalidAddressFrom_;
    return false;
  }
  return true;
}

void FaultPlan::AddRemoval(std::uint8_t opcode, int count) {
  removals_.push_back({opcode, count});
}

void FaultPlan::AddCommandFailure(std::uint8_t opcode, CommandFailure failure, int from, int count) {
  failures_.push_back({opcode, failure, from, count});
}

void FaultPlan::AddShortTransfer(std::uint8_t opcode, int nth, std::uint32_t bytes) {
  shortTransfers_.push_back({opcode, nth, bytes});
}

void FaultPlan::Clear() {
  *this = FaultPlan{};
}

bool FaultPlan::TakeBusy(std::uint8_t opcode) {
  for (auto it = busy_.begin(); it != busy_.end(); ++it) {
    // An entry without an opcode matches whatever command comes.
    if (it->opcode && *it->opcode != opcode) continue;
    if (--it->count <= 0) busy_.erase(it);
    return true;
  }
  return false;
}

bool FaultPlan::InBusyPeriod(std::uint8_t opcode, std::int64_t nowMs) {
  for (auto it = busyPeriods_.begin(); it != busyPeriods_.end(); ++it) {
    if (it->opcode != opcode) continue;
    if (!it->endMs) {
      // With a start of 2, the first command lowers the counter to 1 and passes; the second lowers
      // it to 0 and fixes the end from its own time.
      if (--it->untilStart > 0) continue;
      it->endMs = nowMs + it->durationMs;
    }
    if (nowMs < *it->endMs) return true;
    // The first command at or after the end removes the period and goes through.
    busyPeriods_.erase(it);
    return false;
  }
  return false;
}

std::optional<SenseData> FaultPlan::TakeRejection(std::uint8_t opcode) {
  for (auto it = rejections_.begin(); it != rejections_.end(); ++it) {
    if (it->opcode != opcode) continue;
    if (it->untilStart > 1) {
      --it->untilStart;
      continue;
    }
    const SenseData sense = it->sense;
    // A negative count skips the decrement, so the entry stays until Clear.
    if (it->count > 0 && --it->count == 0) rejections_.erase(it);
    return sense;
  }
  return std::nullopt;
}

bool FaultPlan::TakeRemoval(std::uint8_t opcode) {
  for (auto it = removals_.begin(); it != removals_.end(); ++it) {
    if (it->opcode != opcode) continue;
    // Returning here, not continuing, makes removals for one opcode count in turn: counts of 2 and
    // 1 fire at the second and third command.
    if (--it->remaining > 0) return false;
    removals_.erase(it);
    return true;
  }
  return false;
}

std::optional<CommandFailure> FaultPlan::TakeCommandFailure(std::uint8_t opcode) {
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->opcode != opcode) continue;
    if (it->untilStart > 1) {
      --it->untilStart;
      continue;
    }
    const CommandFailure failure = it->failure;
    if (it->count > 0 && --it->count == 0) failures_.erase(it);
    return failure;
  }
  return std::nullopt;
}

std::uint32_t FaultPlan::TakeShortTransfer(std::uint8_t opcode) {
  for (auto it = shortTransfers_.begin(); it != shortTransfers_.end(); ++it) {
    if (it->opcode != opcode) continue;
    if (--it->remaining > 0) continue;
    const std::uint32_t bytes = it->bytes;
    shortTransfers_.erase(it);
    return bytes;
  }
  return 0;
}

std::optional<std::pair<std::uint8_t, std::uint32_t>> FaultPlan::TakeNotReadyAfter(std::uint8_t opcode) {
  for (auto it = notReady_.begin(); it != notReady_.end(); ++it) {
    if (it->opcode != opcode) continue;
    const auto period = std::make_pair(it->ascq, it->durationMs);
    notReady_.erase(it);
    return period;
  }
  return std::nullopt;
}

bool FaultPlan::HasMediumError(std::int32_t first, std::int32_t count) const {
  // The range is half open: 16 sectors from 100 cover 100 to 115, and a count of 0 matches
  // nothing.
  return std::any_of(mediumErrors_.begin(), mediumErrors_.end(),
                     [&](std::int32_t address) { return address >= first && address < first + count; });
}

}  // namespace corvane::vr
