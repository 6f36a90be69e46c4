#pragma once

#include <cstdint>

namespace corvane {

// One entry of the cue sheet sent to the drive with SEND CUE SHEET, in wire order.
struct TCueSheetEntry {
  std::uint8_t CtlAdr = 0;  // control nibble of the track, ADR 1
  std::uint8_t Tno = 0;     // 0 lead-in, 1.. tracks, 0xAA lead-out
  std::uint8_t Index = 0;
  std::uint8_t DataForm = 0;
  std::uint8_t Scms = 0;
  std::uint8_t Minutes = 0;
  std::uint8_t Seconds = 0;
  std::uint8_t Frames = 0;

  friend bool operator==(const TCueSheetEntry&, const TCueSheetEntry&) = default;
};

// The ADR nibbles of CtlAdr: an address (track, index, lead-in, lead-out), the media catalog
// number (a pair of entries, N1-N7 and N8-N13), a track's ISRC (a pair, I1-I6 and I7-I12).
inline constexpr std::uint8_t kCueAdrAddress = 0x01;
inline constexpr std::uint8_t kCueAdrCatalog = 0x02;
inline constexpr std::uint8_t kCueAdrIsrc = 0x03;

static_assert(sizeof(TCueSheetEntry) == 8, "the drive reads the cue sheet as 8-byte entries");

}  // namespace corvane
