#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "track_mode.h"

namespace corvane::vr {

struct TrackIndex {
  int number = 1;
  std::int32_t address = 0;
};

// A track on the medium: start is its index 1, end the first address after its data.
struct RecordedTrack {
  int number = 1;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::uint8_t control = 0;  // Q sub-channel control nibble
  TrackMode mode = TrackMode::kAudio;
  std::vector<TrackIndex> indexes;
  bool damaged = false;  // its recording was cut short
  std::string isrc{};    // its recording code (12 characters), empty when the cue sheet had none

  std::int32_t Length() const { return end - start; }
  bool IsData() const { return mode != TrackMode::kAudio; }
};

}  // namespace corvane::vr
