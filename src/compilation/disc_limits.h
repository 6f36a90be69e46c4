#pragma once

#include <cstdint>
#include <string>

#include "compilation/layout_tables.h"

namespace corvane {

// The last address a CD can have, 99:59:74, in sectors from 00:00:00.
inline constexpr std::int64_t kLastCdAddress = 449999;
inline constexpr std::int32_t kMostTracks = 99;
inline constexpr std::int32_t kMostIndexes = 99;

// Why a laid-out compilation cannot be on any CD (too many tracks or indexes, or an address past
// 99:59:74), e.g. "CAN'T BURN: 100 TRACKS, A CD HOLDS AT MOST 99"; empty when it can.
std::string CdLimitRefusal(const TLayoutTables& tables);

// Why a burn of `needed` sectors does not fit the `available` ones of the disc; empty when it
// fits.
std::string CapacityRefusal(std::int64_t needed, std::int64_t available);

// A length as minutes (as many as it has), seconds and frames: "81:00:00".
std::string DurationText(std::int64_t sectors);

}  // namespace corvane
