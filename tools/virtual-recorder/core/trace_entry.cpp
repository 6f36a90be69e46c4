/*
 * Turns one traced command into a text line; a timed-out command ends early, as it has no status
 * or sense to show.
 */
#include "trace_entry.h"

#include <cstdio>

namespace corvane::vr {

std::string TraceEntry::ToLine() const {
  std::string line;
  char part[32];
  for (const auto byte : cdb) {
    std::snprintf(part, sizeof part, "%02X ", byte);
    line += part;
  }
  if (result.timedOut) {
    // The longest tail, "| 4294967295 | TIME-OUT", takes 23 characters, which fits the 32-byte
    // buffer.
    std::snprintf(part, sizeof part, "| %u | TIME-OUT", dataLength);
    return line + part;
  }
  std::snprintf(part, sizeof part, "| %u | %02X", dataLength, static_cast<unsigned>(result.status));
  line += part;
  if (result.status == ScsiStatus::kCheckCondition && !result.noSense) {
    std::snprintf(part, sizeof part, " %X/%02X/%02X", result.SenseKey(), result.Asc(), result.Ascq());
    line += part;
  }
  return line;
}

}  // namespace corvane::vr
