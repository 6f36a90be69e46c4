#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

// Classifications of the loaded medium, indexes into DiscTypeNames.
inline constexpr std::uint16_t kDiscUnknown = 0;
inline constexpr std::uint16_t kDiscCdRom = 1;
inline constexpr std::uint16_t kDiscCdR = 2;
inline constexpr std::uint16_t kDiscCdRw = 3;
inline constexpr std::uint16_t kDiscDvdRom = 4;
inline constexpr std::uint16_t kDiscDvdR = 5;
inline constexpr std::uint16_t kDiscDvdRam = 6;
inline constexpr std::uint16_t kDiscDvdRw = 7;
inline constexpr std::uint16_t kDiscDvdRwSequential = 8;
inline constexpr std::uint16_t kDiscDvdPlusRw = 9;
inline constexpr std::uint16_t kDiscDdcdRom = 10;
inline constexpr std::uint16_t kDiscDdcdR = 11;
inline constexpr std::uint16_t kDiscDdcdRw = 12;

inline constexpr std::array<std::string_view, 13> DiscTypeNames = {
    "UNKNOWN", "CD-ROM", "CD-R",   "CD-RW",    "DVD-ROM", "DVD-R",  "DVD-RAM",
    "DVD-RW",  "DVD-RW", "DVD+RW", "DDCD-ROM", "DDCD-R",  "DDCD-RW"};

// The name of a classification; "UNKNOWN" for a value outside the list.
std::string_view DiscTypeName(std::uint16_t type);

// The last classification a caller stored; one for the whole program.
std::uint16_t DiscType();
void SetDiscType(std::uint16_t value);

}  // namespace corvane
