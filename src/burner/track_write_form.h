#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// How a track-at-once burn writes one track: the page's track mode and data block type, the
// size of the blocks sent, and what becomes of the source's sectors on the way.
struct TTrackWriteForm {
  enum class Conversion {
    kAsIs,           // the source's sectors are the blocks
    kMode1UserData,  // 2352-byte mode 1 sectors: their 2048 bytes of user data
    kMode2Compact,   // 2352-byte mode 2 sectors: subheader and data, 2332 bytes
  };

  bool audio = true;
  std::uint8_t control = 0;        // the track's Q control nibble (flags, data bit)
  std::uint8_t dataBlockType = 0;  // page 05h byte 4
  std::uint16_t blockSize = 2352;
  Conversion conversion = Conversion::kAsIs;
  std::string isrc;  // an audio track's recording code; empty for none
};

// The form of a track of the shared compilation and its layout; empty after the last track.
std::optional<TTrackWriteForm> TrackWriteForm(std::uint8_t trackNumber);

}  // namespace corvane
