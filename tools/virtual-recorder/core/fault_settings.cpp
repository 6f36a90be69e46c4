/*
 * Turns the text of one fault setting into an entry of a FaultPlan. ApplyFaultKey splits the value
 * into items and picks a function by key; that function checks the number of items, parses each
 * and calls the matching Add method. Nothing is added until every item has passed, so a refused
 * value leaves the plan as it was. Repeated keys add further entries, except
 * invalid_next_writable, where the last one replaces the earlier.
 */
#include "fault_settings.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "settings_text.h"

namespace corvane::vr {
namespace {

// The range is checked before the cast, which would otherwise cut 0x12A down to 0x2A and hit
// another command.
std::optional<std::uint8_t> ParseOpcode(const std::string& text) {
  const auto value = ParseNumber(text);
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// Zero is refused because counts and starting positions begin at 1; the upper limit keeps the cast
// to int from changing the value.
std::optional<int> ParseCount(const std::string& text) {
  const auto value = ParseNumber(text);
  if (!value || *value == 0 || *value > static_cast<unsigned long>(std::numeric_limits<int>::max()))
    return std::nullopt;
  return static_cast<int>(*value);
}

// "K/AA/QQ" in hexadecimal, as sense data is usually written.
std::optional<SenseData> ParseSense(const std::string& text) {
  unsigned key = 0;
  unsigned asc = 0;
  unsigned ascq = 0;
  int consumed = 0;
  // %n stores how many characters were read without adding to the result of 3. "5/21/00" reads 7
  // of 7 characters and passes; "5/21/00z" also reads 7, but its size is 8, so the trailing text
  // is refused.
  if (std::sscanf(text.c_str(), "%x/%x/%x%n", &key, &asc, &ascq, &consumed) != 3 ||
      static_cast<std::size_t>(consumed) != text.size() || key > 0x0F || asc > 0xFF || ascq > 0xFF)
    return std::nullopt;
  return SenseData{static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(asc),
                   static_cast<std::uint8_t>(ascq)};
}

// Items are opcode, first command and duration in milliseconds. The key adds a timed period
// through AddBusyPeriod, not a number of BUSY answers.
bool ApplyBusy(FaultPlan& plan, const std::vector<std::string>& items) {
  if (items.size() != 3) return false;
  const auto opcode = ParseOpcode(items[0]);
  const auto from = ParseCount(items[1]);
  const auto duration = ParseNumber(items[2]);
  if (!opcode || !from || !duration || *duration > std::numeric_limits<std::uint32_t>::max()) return false;
  plan.AddBusyPeriod(*opcode, *from, static_cast<std::uint32_t>(*duration));
  return true;
}

bool ApplyMediumError(FaultPlan& plan, const std::vector<std::string>& items) {
  if (items.size() != 1) return false;
  // Parsed as signed, since addresses below zero are accepted too.
  const auto address = ParseSignedNumber(items[0]);
  if (!address || *address < std::numeric_limits<std::int32_t>::min() ||
      *address > std::numeric_limits<std::int32_t>::max())
    return false;
  plan.AddMediumError(static_cast<std::int32_t>(*address));
  return true;
}

bool ApplyRejection(FaultPlan& plan, const std::vector<std::string>& items) {
  if (items.size() < 2 || items.size() > 4) return false;
  const auto opcode = ParseOpcode(items[0]);
  const auto sense = ParseSense(items[1]);
  // Without a count the rejection goes on without end (-1), and without a start it begins at the
  // next command with the opcode.
  const auto count = items.size() >= 3 ? ParseCount(items[2]) : std::optional<int>(-1);
  const auto from = items.size() == 4 ? ParseCount(items[3]) : std::optional<int>(1);
  if (!opcode || !sense || !count || !from) return false;
  plan.AddRejection(*opcode, *sense, *count, *from);
  return true;
}

bool ApplyInvalidNextWritableAddress(FaultPlan& plan, const std::vector<std::string>& items) {
  if (items.size() != 1) return false;
  const auto from = ParseCount(items[0]);
  if (!from) return false;
  plan.AddInvalidNextWritableAddress(*from);
  return true;
}

bool ApplyRemoval(FaultPlan& plan, const std::vector<std::string>& items) {
  if (items.size() != 2) return false;
  const auto opcode = ParseOpcode(items[0]);
  const auto count = ParseCount(items[1]);
  if (!opcode || !count) return false;
  plan.AddRemoval(*opcode, *count);
  return true;
}

// Serves both no_sense and time_out. The start comes before the optional count here, the reverse
// of the order in ApplyRejection.
bool ApplyCommandFailure(FaultPlan& plan, CommandFailure failure, const std::vector<std::string>& items) {
  if (items.size() != 2 && items.size() != 3) return false;
  const auto opcode = ParseOpcode(items[0]);
  const auto from = ParseCount(items[1]);
  const auto count = items.size() == 3 ? ParseCount(items[2]) : std::optional<int>(-1);
  if (!opcode || !from || !count) return false;
  plan.AddCommandFailure(*opcode, failure, *from, *count);
  return true;
}

bool ApplyShortTransfer(FaultPlan& plan, const std::vector<std::string>& items) {
  if (items.size() != 3) return false;
  const auto opcode = ParseOpcode(items[0]);
  const auto nth = ParseCount(items[1]);
  const auto bytes = ParseNumber(items[2]);
  // Zero bytes are refused because TakeShortTransfer returns 0 to say that no fault is due.
  if (!opcode || !nth || !bytes || *bytes == 0 || *bytes > std::numeric_limits<std::uint32_t>::max())
    return false;
  plan.AddShortTransfer(*opcode, *nth, static_cast<std::uint32_t>(*bytes));
  return true;
}

}  // namespace

// The result has three states, so callers must test for a value first: an optional that holds
// false still converts to true in a condition.
std::optional<bool> ApplyFaultKey(FaultPlan& plan, const std::string& key, const std::string& value) {
  const std::vector<std::string> items = SplitList(value);
  if (key == "busy") return ApplyBusy(plan, items);
  if (key == "medium_error") return ApplyMediumError(plan, items);
  if (key == "reject") return ApplyRejection(plan, items);
  if (key == "remove_medium") return ApplyRemoval(plan, items);
  if (key == "no_sense") return ApplyCommandFailure(plan, CommandFailure::kNoSense, items);
  if (key == "time_out") return ApplyCommandFailure(plan, CommandFailure::kTimeOut, items);
  if (key == "short_transfer") return ApplyShortTransfer(plan, items);
  if (key == "invalid_next_writable") return ApplyInvalidNextWritableAddress(plan, items);
  return std::nullopt;
}

}  // namespace corvane::vr
