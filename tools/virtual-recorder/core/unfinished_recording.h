#pragma once

#include <cstdint>

#include "recorded_track.h"

namespace corvane::vr {

// A recording under way, kept in the layout from its first stored sector until it ends, so that
// a recorder that finds it there after the program or the recorder stopped knows what the disc
// holds.
struct UnfinishedRecording {
  enum class Kind : std::uint8_t { kTrackAtOnce, kSessionAtOnce, kRaw };
  Kind kind = Kind::kTrackAtOnce;
  RecordedTrack track;  // track at once: the track being written; it ends where the image ends
};

}  // namespace corvane::vr
