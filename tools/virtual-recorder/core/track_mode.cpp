/*
 * Maps track modes to the names "audio", "mode1" and "mode2" and back; an unknown name gives no
 * value, while an unlisted mode reads as "audio".
 */
#include "track_mode.h"

namespace corvane::vr {

std::string_view TrackModeName(TrackMode mode) {
  switch (mode) {
    case TrackMode::kMode1:
      return "mode1";
    case TrackMode::kMode2:
      return "mode2";
    default:
      return "audio";
  }
}

std::optional<TrackMode> TrackModeFromName(std::string_view name) {
  if (name == "audio") return TrackMode::kAudio;
  if (name == "mode1") return TrackMode::kMode1;
  if (name == "mode2") return TrackMode::kMode2;
  return std::nullopt;
}

}  // namespace corvane::vr
