/*
 * Sorts the blocks of a raw session by address and Q sub-channel and notes a point wherever track
 * or index changes; Tracks turns the points into tracks. Blocks must come in disc order, as each
 * is compared with the last point and the lead-out, once found, claims the rest of the program
 * side.
 */
#include "raw_session.h"

#include <algorithm>

#include "cd_sector.h"
#include "q_sub_channel.h"

namespace corvane::vr {

RawSession::Area RawSession::Take(std::int32_t lba, std::span<const std::uint8_t> block) {
  if (lba < programStart_) return Area::kLeadIn;
  if (leadOut_) return Area::kLeadOut;
  // A block no longer than a sector leaves an empty sub-channel and so adds no point.
  const auto main = block.first(std::min(block.size(), kCdSectorSize));
  const auto q = QSubChannel::FromSubChannel(block.subspan(main.size()));
  // Catalogue number and ISRC frames (ADR 2 and 3) stand in for a position now and then.
  if (!q || !q->IsPosition()) return Area::kProgram;
  if (q->track == QSubChannel::kLeadOutTrack) {
    leadOut_ = lba;
    return Area::kLeadOut;
  }
  if (q->track < 1 || q->track > 99) return Area::kProgram;
  if (points_.empty() || points_.back().track != q->track || points_.back().index != q->index) {
    const bool data = (q->control & 0x04) != 0;
    const TrackMode mode = data ? ModeOfRawDataSector(main) : TrackMode::kAudio;
    points_.push_back({q->control, q->track, q->index, mode, lba});
  }
  return Area::kProgram;
}

std::vector<RecordedTrack> RawSession::Tracks() const {
  return TracksFromIndexPoints(points_, LeadOut());
}

}  // namespace corvane::vr
