#pragma once

#include <cstdint>

namespace corvane {

// One sector: 588 stereo frames of 16-bit samples at 44.1 kHz, 1/75 second.
inline constexpr std::int64_t kSectorSize = 2352;
inline constexpr std::int64_t kSectorsPerSecond = 75;
// The two seconds before track 1 (and the drive's own pregap of a track written at once).
inline constexpr std::int64_t kTwoSecondSectors = 150;
inline constexpr std::int64_t kTwoSecondBytes = kTwoSecondSectors * kSectorSize;  // 352800

// Kind of a source file, also handed to the write process with a track's data.
inline constexpr std::uint8_t kSourceWave = 0;
inline constexpr std::uint8_t kSourceBinary = 2;
// Kinds of the read jobs that do not hand on a source kind.
inline constexpr std::uint8_t kQueuePregapSilence = 5;
inline constexpr std::uint8_t kQueuePostgapSilence = 6;
inline constexpr std::uint8_t kQueueStreamData = 7;

}  // namespace corvane
