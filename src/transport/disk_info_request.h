/*
 * Lays out the 24-byte block with which a caller asks an ASPI provider for the system drive number
 * behind one adapter, target and LUN.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

#pragma pack(push, 1)

// Get disk information (request code 06h); final when SendASPI32Command returns.
struct TDiskInfoRequest {
  // SptiEmulation::SptiSendCommand reads this first byte to choose the block's type, so it must
  // stay at offset 0.
  std::uint8_t Command = 0;
  std::uint8_t Status = 0;
  std::uint8_t HostAdapter = 0;
  std::uint8_t Flags = 0;
  std::uint8_t Reserved1[4] = {};
  std::uint8_t Target = 0;
  std::uint8_t Lun = 0;
  std::uint8_t DriveFlags = 0;
  std::uint8_t Int13Drive = 0;  // the system's drive number, 0 = A
  std::uint8_t Reserved2[12] = {};
};

#pragma pack(pop)

static_assert(offsetof(TDiskInfoRequest, Status) == 1);
static_assert(offsetof(TDiskInfoRequest, HostAdapter) == 2);
static_assert(offsetof(TDiskInfoRequest, Target) == 8);
static_assert(offsetof(TDiskInfoRequest, Lun) == 9);
static_assert(offsetof(TDiskInfoRequest, DriveFlags) == 10);
static_assert(offsetof(TDiskInfoRequest, Int13Drive) == 11);
// Twelve bytes up to Int13Drive plus twelve reserved.
static_assert(sizeof(TDiskInfoRequest) == 24);

}  // namespace corvane
