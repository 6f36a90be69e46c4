#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace corvane::vr {

// The part of a sector's Q sub-channel that places it on the disc: control nibble, ADR, and for
// ADR 1 the track (0 in the lead-in, AAh in the lead-out) and index, in binary.
struct QSubChannel {
  static constexpr int kLeadOutTrack = 0xAA;

  std::uint8_t control = 0;
  std::uint8_t adr = 0;
  int track = 0;
  int index = 0;

  bool IsPosition() const { return adr == 1; }

  // From the sub-channel that follows a raw sector: 16 bytes of formatted P-Q (the Q bytes
  // first), or 96 bytes of P-W with the Q bit in bit 6 of each byte (packed and raw P-W carry
  // P and Q alike). Empty for other lengths and for a position with digits that are not BCD.
  static std::optional<QSubChannel> FromSubChannel(std::span<const std::uint8_t> subChannel);
};

}  // namespace corvane::vr
