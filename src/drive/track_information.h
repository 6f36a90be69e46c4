#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

#pragma pack(push, 1)

// READ TRACK INFORMATION reply; the numeric fields are in host order, the rest as the drive sent it.
struct TTrackInformation {
  std::uint16_t DataLength = 0;
  std::uint8_t TrackBytes[6] = {};  // track and session numbers, flags
  std::int32_t TrackStartAddress = 0;
  std::int32_t NextWritableAddress = 0;
  std::uint32_t FreeBlocks = 0;
  std::uint32_t FixedPacketSize = 0;
  std::uint32_t TrackSize = 0;
  std::int32_t LastRecordedAddress = 0;
  std::uint8_t TrailingBytes[6] = {};
};

#pragma pack(pop)

static_assert(offsetof(TTrackInformation, TrackStartAddress) == 8);
static_assert(offsetof(TTrackInformation, NextWritableAddress) == 12);
static_assert(offsetof(TTrackInformation, LastRecordedAddress) == 28);
static_assert(sizeof(TTrackInformation) == 38);

}  // namespace corvane
