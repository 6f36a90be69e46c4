/*
 * Converts between 18-byte packs and 24 six-bit symbols, walking the same 144 bits either way, so
 * unpacking restores what was packed.
 */
#include "burner/rw_sub_channel.h"

#include <algorithm>

namespace corvane {
namespace {

constexpr std::size_t kSymbolBits = 6;

}  // namespace

void PackToRwSymbols(std::span<const std::uint8_t, kRwPackBytes> pack,
                     std::span<std::uint8_t, kRwSymbolsPerPack> symbols) {
  // The loop only sets bits, so old contents must go first.
  std::fill(symbols.begin(), symbols.end(), 0);
  for (std::size_t bit = 0; bit < kRwPackBytes * 8; ++bit) {
    if ((pack[bit / 8] >> (7 - bit % 8) & 1) != 0) {
      // Bit 8, the top of pack[1], becomes 0x20 >> 2 = 0x08 in symbols[1].
      symbols[bit / kSymbolBits] =
          static_cast<std::uint8_t>(symbols[bit / kSymbolBits] | 0x20 >> (bit % kSymbolBits));
    }
  }
}

void RwSymbolsToPack(std::span<const std::uint8_t, kRwSymbolsPerPack> symbols,
                     std::span<std::uint8_t, kRwPackBytes> pack) {
  std::fill(pack.begin(), pack.end(), 0);
  for (std::size_t bit = 0; bit < kRwPackBytes * 8; ++bit) {
    // The shift runs from 5 to 0: a symbol's two high bits are ignored.
    if ((symbols[bit / kSymbolBits] >> (5 - bit % kSymbolBits) & 1) != 0) {
      pack[bit / 8] = static_cast<std::uint8_t>(pack[bit / 8] | 0x80 >> (bit % 8));
    }
  }
}

}  // namespace corvane
