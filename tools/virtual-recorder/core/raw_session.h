#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index_point.h"
#include "recorded_track.h"

namespace corvane::vr {

// A session written raw: the host sends lead-in, program area and lead-out itself, each block a
// 2352-byte sector followed by its sub-channel. The lead-in is where the session starts up to
// its first pregap; the lead-out begins at the first block whose Q sub-channel names track AAh.
// Tracks and index points are read from the Q sub-channel of the program area.
class RawSession {
 public:
  enum class Area { kLeadIn, kProgram, kLeadOut };

  explicit RawSession(std::int32_t programStart) : programStart_(programStart) {}

  // Notes the block written at `lba` and says where on the disc it lies.
  Area Take(std::int32_t lba, std::span<const std::uint8_t> block);

  bool LeadOutStarted() const { return leadOut_.has_value(); }
  std::int32_t LeadOut() const { return leadOut_.value_or(programStart_); }
  std::vector<RecordedTrack> Tracks() const;

 private:
  std::int32_t programStart_;
  std::optional<std::int32_t> leadOut_;
  std::vector<IndexPoint> points_;
};

}  // namespace corvane::vr
