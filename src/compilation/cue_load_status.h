#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// Where a cue sheet load stopped, and why.
struct TCueLoadStatus {
  std::string LastError;        // text of the failure; empty when the failure was logged instead
  std::int32_t LineNumber = 0;  // lines read, blank ones included
};

}  // namespace corvane
