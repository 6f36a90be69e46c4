#pragma once

#include <cstdint>

namespace corvane {

// How the bytes a read job names become CD audio.
enum class TSourceCoding : std::uint8_t {
  kRaw,           // as they stand: CD audio, or the sectors of a raw image
  kRawBigEndian,  // 16-bit samples with their bytes swapped (a MOTOROLA file)
  kDecoded,       // decoded and converted; offsets count the decoded CD audio's bytes
};

}  // namespace corvane
