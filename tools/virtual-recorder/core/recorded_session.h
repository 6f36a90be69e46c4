#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recorded_track.h"

namespace corvane::vr {

// A session; an open one has tracks but no lead-in and lead-out yet.
struct RecordedSession {
  int number = 1;
  bool closed = false;
  std::int32_t leadOut = 0;  // start of the lead-out once closed
  std::vector<RecordedTrack> tracks;
  std::string catalog{};  // media catalog number (13 digits) of the cue sheet, empty without one
};

}  // namespace corvane::vr
