#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recorded_track.h"

namespace corvane::vr {

// Where an index of a track begins, as a cue sheet or the Q sub-channel gives it.
struct IndexPoint {
  std::uint8_t control = 0;
  int track = 1;
  int index = 1;
  TrackMode mode = TrackMode::kAudio;
  std::int32_t address = 0;
};

// The tracks that index points in address order describe: a track starts at its index 1, takes
// control and mode from there, and ends where the next track's first index begins (the last one
// at the lead-out).
std::vector<RecordedTrack> TracksFromIndexPoints(std::span<const IndexPoint> points, std::int32_t leadOut);

}  // namespace corvane::vr
