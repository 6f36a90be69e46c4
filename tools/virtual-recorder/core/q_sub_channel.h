#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "recorded_track.h"

namespace corvane::vr {

// A sector's Q sub-channel: control nibble, ADR, and for ADR 1 the track (0 in the lead-in, AAh in
// the lead-out), index and the two times, in binary; for ADR 2 the media catalog number, for ADR 3
// the track's ISRC, each with the absolute frame.
struct QSubChannel {
  static constexpr int kLeadOutTrack = 0xAA;

  std::uint8_t control = 0;
  std::uint8_t adr = 0;
  int track = 0;
  int index = 0;
  std::int32_t relative = 0;  // sectors from the track's index 1, negative in its pregap
  std::int32_t absolute = 0;  // the sector's LBA
  std::string code;           // ADR 2: the 13 digits; ADR 3: the 12 characters

  bool IsPosition() const { return adr == 1; }

  // The position of `address`, which lies in `track` or in its pregap.
  static QSubChannel At(const RecordedTrack& track, std::int32_t address);
  // What the disc carries there: the position, except in one block of every hundred for the
  // catalog number (anywhere in the program area) and in another for the track's ISRC (from its
  // index 1 on), as a pressed disc has them.
  static QSubChannel OnDisc(const RecordedTrack& track, std::int32_t address, const std::string& catalog);

  // The 12 bytes of Q as recorded: control/ADR, track, index, relative MSF, zero, absolute MSF
  // (BCD), then the inverted CRC-16.
  std::array<std::uint8_t, 12> Bytes() const;
  // What READ CD returns as formatted Q: the 12 bytes and 4 of padding.
  std::array<std::uint8_t, 16> Formatted() const;
  // Raw P-W: a bit of P (set in a pause, index 0) and one of Q in each byte; R-W carry nothing.
  std::array<std::uint8_t, 96> RawPw() const;

  // From the sub-channel that follows a raw sector: 16 bytes of formatted P-Q (the Q bytes
  // first), or 96 bytes of P-W with the Q bit in bit 6 of each byte (packed and raw P-W carry
  // P and Q alike). Empty for other lengths and for a position with digits that are not BCD.
  static std::optional<QSubChannel> FromSubChannel(std::span<const std::uint8_t> subChannel);
};

}  // namespace corvane::vr
