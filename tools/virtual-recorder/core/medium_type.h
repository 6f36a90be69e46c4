#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::vr {

enum class MediumType : std::uint8_t {
  kNone,
  kCdRom,
  kCdR,
  kCdRw,
  kDvdR,
  kDvdRwRestrictedOverwrite,
  kDvdRwSequential,
  kDvdRam,
  kDvdPlusRw,
  kDvdPlusR,
};

// Facts about a kind of medium that every command needs.
struct MediumTraits {
  std::string_view name;  // as in settings and layout files: "cd-r", "dvd+rw", ...
  std::uint16_t profile;  // MMC profile number
  bool isCd;
  bool recordable;      // can be written at all
  bool erasable;        // erasable bit of the disc information
  bool blankable;       // BLANK applies
  bool formattable;     // FORMAT UNIT applies
  bool randomWritable;  // written at any address once formatted
};

const MediumTraits& TraitsOf(MediumType type);
std::optional<MediumType> MediumTypeFromName(std::string_view name);

// Sectors of the user area: the last possible start of the lead-out for CDs (74 or 80 minutes),
// the recordable capacity for DVDs.
std::int32_t DefaultCapacity(MediumType type, int cdMinutes);

}  // namespace corvane::vr
