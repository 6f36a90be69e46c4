#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::vr {

// What a recorded track holds, which decides how READ (10) finds user data in a stored sector.
enum class TrackMode : std::uint8_t { kAudio, kMode1, kMode2 };

std::string_view TrackModeName(TrackMode mode);
std::optional<TrackMode> TrackModeFromName(std::string_view name);

}  // namespace corvane::vr
