#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_result.h"

namespace corvane::vr {

// One command as the drive received and answered it.
struct TraceEntry {
  std::vector<std::uint8_t> cdb;
  std::uint32_t dataLength = 0;
  CommandResult result;

  std::uint8_t Opcode() const { return cdb.empty() ? 0 : cdb[0]; }
  // One line: CDB bytes, data length, status (TIME-OUT for none), and key/ASC/ASCQ after a
  // check condition that brought sense data.
  std::string ToLine() const;
};

}  // namespace corvane::vr
