#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane {

// CD-TEXT packs in the R-W sub-channel of the lead-in: each 18-byte pack spread over 24 symbols
// of six bits (one byte each, the two high bits clear), the most significant bit first; four
// packs fill a 96-byte block.
inline constexpr std::size_t kRwPackBytes = 18;
inline constexpr std::size_t kRwSymbolsPerPack = 24;
inline constexpr std::size_t kRwBlockSize = 96;

void PackToRwSymbols(std::span<const std::uint8_t, kRwPackBytes> pack,
                     std::span<std::uint8_t, kRwSymbolsPerPack> symbols);
void RwSymbolsToPack(std::span<const std::uint8_t, kRwSymbolsPerPack> symbols,
                     std::span<std::uint8_t, kRwPackBytes> pack);

}  // namespace corvane
