#pragma once

#include <cstdint>
#include <vector>

#include "platform/manual_reset_event.h"
#include "transport/scsi_request.h"

namespace corvane {

// What the provider is given in place of the caller's request: a copy of the request, its own
// completion event and its own data buffer. A provider that finishes late writes here, never into
// storage the caller has already taken back.
struct CommandSlot {
  TScsiRequest request;
  ManualResetEvent event;
  std::vector<std::uint8_t> data;
};

}  // namespace corvane
