/*
 * Defines the byte-packed block that names an earlier execute request to be aborted.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/scsi_request.h"

namespace corvane {

#pragma pack(push, 1)

// Abort a pending execute request (request code 03h).
struct TAbortRequest {
  std::uint8_t Command = 0;
  std::uint8_t Status = 0;
  std::uint8_t HostAdapter = 0;
  std::uint8_t Flags = 0;
  std::uint8_t Reserved1[4] = {};
  TScsiRequest* RequestToAbort = nullptr;
};

#pragma pack(pop)

static_assert(offsetof(TAbortRequest, HostAdapter) == 2);
static_assert(offsetof(TAbortRequest, RequestToAbort) == 8);
// Eight bytes of header plus an eight-byte pointer, so this holds only on 64-bit targets.
static_assert(sizeof(TAbortRequest) == 16);

}  // namespace corvane
