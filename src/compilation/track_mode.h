#pragma once

#include <cstdint>

namespace corvane {

// Mode of a track as the cue sheet names it. Stored as the byte the compilation was given, so a
// value outside this list can reach the layout, which refuses it.
enum TTrackMode : std::uint8_t {
  ttAudio = 0,       // "AUDIO"
  ttCDG = 1,         // "CDG"
  ttMode1_2048 = 2,  // "MODE1/2048"
  ttMode1_2352 = 3,  // "MODE1/2352"
  ttMode2_2336 = 4,  // no cue sheet word; nothing creates it
  ttMode2_2352 = 5,  // "MODE2/2048" and "MODE2/2352"
  ttCDI2336 = 6,     // "CDI/2336"
  ttCDI2352 = 7,     // "CDI/2352"
};

}  // namespace corvane
