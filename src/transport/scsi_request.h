#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/manual_reset_event.h"

namespace corvane {

static_assert(std::endian::native == std::endian::little, "transport blocks are little-endian");

#pragma pack(push, 1)

// Execute a SCSI command (request code 02h). Cleared, filled and handed to SendASPI32Command; the
// block and DataBuffer belong to the caller until Status leaves 00h.
//
// When Flags holds aspi::kFlagEventNotify, NotifyEvent points to a ManualResetEvent owned by the
// caller and the provider calls Set() on it once the request has completed (a provider that
// finishes before returning may also set it). Without the flag NotifyEvent is null and ignored.
struct TScsiRequest {
  std::uint8_t Command = 0;
  std::uint8_t Status = 0;
  std::uint8_t HostAdapter = 0;
  std::uint8_t Flags = 0;
  std::uint8_t Reserved1[4] = {};
  std::uint8_t Target = 0;
  std::uint8_t Lun = 0;
  std::uint8_t Reserved2[2] = {};
  std::uint32_t DataLength = 0;
  std::uint8_t* DataBuffer = nullptr;
  std::uint8_t SenseLength = 0;
  std::uint8_t CdbLength = 0;
  std::uint8_t HostStatus = 0;
  std::uint8_t TargetStatus = 0;
  ManualResetEvent* NotifyEvent = nullptr;
  // How long the command may take, for a provider that hands it to the system; 0: its own.
  std::uint32_t TimeOutMs = 0;
  std::uint8_t Reserved3[16] = {};
  std::uint8_t Cdb[16] = {};
  std::uint8_t Sense[33] = {};
};

#pragma pack(pop)

// Pointer-sized fields (DataBuffer, NotifyEvent) move every field after them on a 64-bit build.
static_assert(sizeof(void*) == 8, "block layout below is the 64-bit one");
static_assert(offsetof(TScsiRequest, Command) == 0);
static_assert(offsetof(TScsiRequest, Status) == 1);
static_assert(offsetof(TScsiRequest, HostAdapter) == 2);
static_assert(offsetof(TScsiRequest, Flags) == 3);
static_assert(offsetof(TScsiRequest, Target) == 8);
static_assert(offsetof(TScsiRequest, Lun) == 9);
static_assert(offsetof(TScsiRequest, DataLength) == 12);
static_assert(offsetof(TScsiRequest, DataBuffer) == 16);
static_assert(offsetof(TScsiRequest, SenseLength) == 24);
static_assert(offsetof(TScsiRequest, CdbLength) == 25);
static_assert(offsetof(TScsiRequest, HostStatus) == 26);
static_assert(offsetof(TScsiRequest, TargetStatus) == 27);
static_assert(offsetof(TScsiRequest, NotifyEvent) == 28);
static_assert(offsetof(TScsiRequest, TimeOutMs) == 36);
static_assert(offsetof(TScsiRequest, Cdb) == 56);
static_assert(offsetof(TScsiRequest, Sense) == 72);
static_assert(sizeof(TScsiRequest) == 105);

}  // namespace corvane
