#include "compilation/track_summary.h"

#include <algorithm>

#include "compilation/disc_units.h"
#include "compilation/track_plan.h"

namespace corvane {

std::vector<TTrackSummary> DescribeTracks(const TCompilation& compilation) {
  std::vector<TTrackPlan> plans;
  if (PlanTracks(compilation, plans) != TPlanResult::kDone) return {};
  std::vector<TTrackSummary> tracks;
  for (const TTrackPlan& plan : plans) {
    const TTrack& track = *plan.Track;
    TTrackSummary& summary = tracks.emplace_back();
    summary.Number = static_cast<std::int32_t>(tracks.size());
    // A file's tags name the track only when the file holds that track alone.
    const bool ownFile = plan.File->FirstTrack.get() == &track && !track.Next && !track.OwnTexts;
    summary.Title = !track.Title.empty() || !ownFile ? track.Title : plan.File->Title;
    summary.Performer = !track.Performer.empty() || !ownFile ? track.Performer : plan.File->Performer;
    summary.Isrc = track.Isrc;
    // The file where the track is heard from: its INDEX 01 may stand in a file after its TRACK line.
    const auto start = std::find_if(plan.Segments.begin(), plan.Segments.end(),
                                    [](const TIndexSegment& segment) { return !segment.IndexZero; });
    summary.FileName = (start != plan.Segments.end() ? start->File : plan.File)->FileName;
    summary.PregapSectors = track.Pregap + plan.GapSectors();
    summary.Sectors = plan.PlaySectors() + track.Postgap;
  }
  return tracks;
}

std::int64_t DiscSectors(const std::vector<TTrackSummary>& tracks) {
  std::int64_t sectors = tracks.empty() ? 0 : kTwoSecondSectors;
  for (const TTrackSummary& track : tracks) sectors += track.PregapSectors + track.Sectors;
  return sectors;
}

}  // namespace corvane
