#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// The pieces of a running burn's progress that the window and corvane-cli both show.

// "1:45", "12:03", "1:02:03".
std::string ClockText(std::int64_t seconds);
// "16.0x, 2.7 MB/s" (a MB of 1048576 bytes, as the sizes are shown).
std::string SpeedText(double factor);
// "Track 3 of 12"; empty without tracks.
std::string TrackText(int track, int count);

}  // namespace corvane
