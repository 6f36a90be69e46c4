#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

// The medium an MMC profile (GET CONFIGURATION's current profile) stands for, as the user knows
// it; empty for a profile without a medium name.
std::string_view ProfileName(std::uint16_t profile);

}  // namespace corvane
