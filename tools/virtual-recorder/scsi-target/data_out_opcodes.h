#pragma once

#include <cstdint>

namespace corvane::vr::tcmu {

// The ring tells a handler the data's length but not its direction; these commands carry data
// to the drive, every other one with data reads from it.
bool CarriesDataOut(std::uint8_t opcode);

}  // namespace corvane::vr::tcmu
