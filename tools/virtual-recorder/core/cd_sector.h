#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "track_mode.h"

namespace corvane::vr {

inline constexpr std::size_t kCdSectorSize = 2352;
inline constexpr std::size_t kUserDataSize = 2048;

std::uint8_t ToBcd(int value);
// Three bytes of minutes, seconds and frames in BCD for a count of sectors, as sector headers
// and the Q sub-channel carry them.
void WriteBcdMsf(std::uint8_t* p, std::int32_t sectors);

// Where a stored sector of a data track keeps its 2048 bytes of user data.
std::size_t UserDataOffset(TrackMode mode);

// What the drive records for a block sent as user data only (2048, 2324, 2332 or 2336 bytes):
// sync and header added, EDC/ECC left zero.
std::array<std::uint8_t, kCdSectorSize> SectorFromUserData(std::int32_t lba,
                                                           std::span<const std::uint8_t> data,
                                                           TrackMode mode);

// The mode a raw data sector's header names (mode 1 unless it says 2).
TrackMode ModeOfRawDataSector(std::span<const std::uint8_t> sector);

}  // namespace corvane::vr
