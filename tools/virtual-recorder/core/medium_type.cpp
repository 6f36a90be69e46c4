#include "medium_type.h"

#include <array>

namespace corvane::vr {

namespace {

struct Entry {
  MediumType type;
  MediumTraits traits;
};

// name, profile, isCd, recordable, erasable, blankable, formattable, randomWritable
constexpr std::array kEntries = {
    Entry{MediumType::kNone, {"none", 0x0000, false, false, false, false, false, false}},
    Entry{MediumType::kCdRom, {"cd-rom", 0x0008, true, false, false, false, false, false}},
    Entry{MediumType::kCdR, {"cd-r", 0x0009, true, true, false, false, false, false}},
    Entry{MediumType::kCdRw, {"cd-rw", 0x000A, true, true, true, true, false, false}},
    Entry{MediumType::kDvdR, {"dvd-r", 0x0011, false, true, false, false, false, false}},
    Entry{MediumType::kDvdRwRestrictedOverwrite, {"dvd-rw-ro", 0x0013, false, true, true, true, false, true}},
    Entry{MediumType::kDvdRwSequential, {"dvd-rw", 0x0014, false, true, true, true, false, false}},
    Entry{MediumType::kDvdRam, {"dvd-ram", 0x0012, false, true, true, false, true, true}},
    Entry{MediumType::kDvdPlusRw, {"dvd+rw", 0x001A, false, true, true, false, true, true}},
    Entry{MediumType::kDvdPlusR, {"dvd+r", 0x001B, false, true, false, false, false, false}},
};

}  // namespace

const MediumTraits& TraitsOf(MediumType type) {
  for (const auto& entry : kEntries) {
    if (entry.type == type) return entry.traits;
  }
  return kEntries[0].traits;
}

std::optional<MediumType> MediumTypeFromName(std::string_view name) {
  for (const auto& entry : kEntries) {
    if (entry.traits.name == name) return entry.type;
  }
  return std::nullopt;
}

std::int32_t DefaultCapacity(MediumType type, int cdMinutes) {
  switch (type) {
    case MediumType::kNone:
      return 0;
    case MediumType::kCdRom:
    case MediumType::kCdR:
    case MediumType::kCdRw:
      // Last possible lead-out start 73:59:74 or 79:59:74, as LBA.
      return (cdMinutes == 74 ? 73 * 4500 : 79 * 4500) + 59 * 75 + 74 - 150;
    case MediumType::kDvdRam:
      return 2236704;
    default:
      return 2295104;  // single-layer 4.7 GB
  }
}

}  // namespace corvane::vr
