/*
 * Turns a layout's totals and sector counts into refusal texts, where an empty string means no
 * objection. Limits are tested in a fixed order, and the first one exceeded supplies the only text
 * returned.
 */
#include "compilation/disc_limits.h"

#include "compilation/disc_units.h"
#include "compilation/msf_time.h"

namespace corvane {

std::string DurationText(std::int64_t sectors) {
  constexpr std::int64_t kSectorsPerMinute = 60 * kSectorsPerSecond;
  // 449999 sectors give 99 minutes, 5999 % 60 = 59 seconds and 449999 % 75 = 74 frames.
  return PadNumber(2, "0", sectors / kSectorsPerMinute) + ":" +
         PadNumber(2, "0", sectors / kSectorsPerSecond % 60) + ":" + PadNumber(2, "0", sectors % kSectorsPerSecond);
}

std::string CdLimitRefusal(const TLayoutTables& tables) {
  if (tables.TrackCount > kMostTracks) {
    return "CAN'T BURN: " + std::to_string(tables.TrackCount) + " TRACKS, A CD HOLDS AT MOST " +
           std::to_string(kMostTracks);
  }
  // The layout leaves INDEX 00 out of this count.
  if (tables.MostIndexes > kMostIndexes) {
    return "CAN'T BURN: TRACK " + PadNumber(2, "0", tables.MostIndexesTrack) + " HAS " +
           std::to_string(tables.MostIndexes) + " INDEXES, A TRACK HOLDS AT MOST " + std::to_string(kMostIndexes);
  }
  // The lead-out is the last address the cue sheet gives.
  if (tables.LeadOut > kLastCdAddress) {
    return "CAN'T BURN: THE COMPILATION ENDS AT " + DurationText(tables.LeadOut) + ", PAST " +
           DurationText(kLastCdAddress) + ", THE LAST ADDRESS ON A CD";
  }
  return {};
}

std::string CapacityRefusal(std::int64_t needed, std::int64_t available) {
  // An exact fit passes; both counts are in sectors.
  if (needed <= available) return {};
  return "CAN'T BURN: THE COMPILATION NEEDS " + DurationText(needed) + " (" + std::to_string(needed) +
         " SECTORS), THE DISC HAS " + DurationText(available) + " (" + std::to_string(available) + ") FREE";
}

}  // namespace corvane
