#pragma once

#include <cstdint>

namespace corvane {

// How a burn writes the disc. Disc at once and session at once are burned alike.
enum TWriteMethod : std::uint8_t {
  wmDAO = 0,
  wmSAO = 1,
  wmTAO = 2,
};

}  // namespace corvane
