#include "cd_text_lead_in.h"

#include <algorithm>

#include "sub_channel_crc.h"

namespace corvane::vr {

namespace {

constexpr std::size_t kPacksPerBlock = 4;
constexpr std::size_t kSymbolsPerPack = 24;

}  // namespace

bool CdTextLeadIn::CrcHolds(const Pack& pack) {
  const std::uint16_t crc = SubChannelCrc(std::span(pack).first(16));
  return pack[16] == (crc >> 8) && pack[17] == (crc & 0xFF);
}

bool CdTextLeadIn::Take(std::span<const std::uint8_t> block) {
  if (block.size() != kBlockSize) return false;
  std::array<Pack, kPacksPerBlock> packs{};
  for (std::size_t p = 0; p < kPacksPerBlock; ++p) {
    // 24 symbols of six bits make the pack's 144 bits, the most significant first.
    std::size_t bit = 0;
    for (std::size_t s = 0; s < kSymbolsPerPack; ++s) {
      const std::uint8_t symbol = block[p * kSymbolsPerPack + s] & 0x3F;
      for (int b = 5; b >= 0; --b, ++bit) {
        if ((symbol >> b & 1) != 0) packs[p][bit / 8] = static_cast<std::uint8_t>(packs[p][bit / 8] | 0x80 >> (bit % 8));
      }
    }
    if (!CrcHolds(packs[p])) return false;
  }
  for (const Pack& pack : packs) {
    if (complete_) break;
    if (!packs_.empty() && pack == packs_.front()) {
      complete_ = true;
      break;
    }
    packs_.push_back(pack);
  }
  return true;
}

std::vector<std::uint8_t> CdTextLeadIn::Packs() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(packs_.size() * kPackSize);
  for (const Pack& pack : packs_) bytes.insert(bytes.end(), pack.begin(), pack.end());
  return bytes;
}

}  // namespace corvane::vr
