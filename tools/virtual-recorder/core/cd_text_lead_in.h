#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::vr {

// The CD-TEXT a host writes into the lead-in of a session at once: blocks of 96 bytes of R-W
// sub-channel, six bits in each byte, four 18-byte packs in each block, the packs repeated
// over the whole lead-in.
class CdTextLeadIn {
 public:
  static constexpr std::size_t kBlockSize = 96;
  static constexpr std::size_t kPackSize = 18;
  using Pack = std::array<std::uint8_t, kPackSize>;

  // False, and nothing taken, when a pack of the block fails its CRC.
  bool Take(std::span<const std::uint8_t> block);
  // One round of the packs, from the first one written up to where it comes again.
  std::vector<std::uint8_t> Packs() const;

  static bool CrcHolds(const Pack& pack);

 private:
  std::vector<Pack> packs_;
  bool complete_ = false;  // the first pack came round again
};

}  // namespace corvane::vr
