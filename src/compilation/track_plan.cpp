/*
 * Flattens the files of a compilation and their tracks into one list of plans, each with the index
 * segments that make up its track. A first pass collects the segments and marks each INDEX 00,
 * which the gap and play sums rely on. The check for playable sectors waits for a second pass,
 * because a later file can still extend an earlier track.
 */
#include "compilation/track_plan.h"

namespace corvane {
namespace {

TIndexSegment SegmentOf(const TFiles& file, std::int32_t k, bool indexZero) {
  return {&file, std::int64_t{file.IndexStart[k]}, file.IndexLength[k], indexZero};
}

}  // namespace

std::int64_t TTrackPlan::GapSectors() const {
  std::int64_t sectors = 0;
  for (const TIndexSegment& segment : Segments) {
    if (segment.IndexZero) sectors += segment.Sectors;
  }
  return sectors;
}

std::int64_t TTrackPlan::PlaySectors() const {
  std::int64_t sectors = 0;
  for (const TIndexSegment& segment : Segments) {
    if (!segment.IndexZero) sectors += segment.Sectors;
  }
  return sectors;
}

TPlanResult PlanTracks(const TCompilation& compilation, std::vector<TTrackPlan>& plans) {
  plans.clear();
  for (const TFiles* file = compilation.FirstFile(); file; file = file->Next.get()) {
    if (!file->FirstTrack && (file->LeadingIndexCount == 0 || plans.empty())) {
      return TPlanResult::kFileWithoutTracks;
    }
    // Runs on across the file's tracks: with one leading index and tracks of two and one indexes,
    // entry 0 goes to the previous track, 1 and 2 to the first, 3 to the second.
    std::int32_t k = 0;
    // Indexes before the file's first TRACK go on with the track before.
    for (; k < file->LeadingIndexCount; ++k) {
      TTrackPlan& plan = plans.back();
      // A leading index is the INDEX 00 only while its track has no segment yet.
      plan.Segments.push_back(SegmentOf(*file, k, plan.Segments.empty() && plan.Track->HasIndexZero));
    }
    for (const TTrack* track = file->FirstTrack.get(); track; track = track->Next.get()) {
      TTrackPlan& plan = plans.emplace_back();
      plan.Track = track;
      plan.File = file;
      for (std::int32_t j = 0; j < track->IndexCount; ++j, ++k) {
        plan.Segments.push_back(SegmentOf(*file, k, j == 0 && track->HasIndexZero));
      }
    }
  }
  for (const TTrackPlan& plan : plans) {
    if (plan.PlaySectors() == 0) return TPlanResult::kTrackWithoutIndex;
  }
  return TPlanResult::kDone;
}

}  // namespace corvane
