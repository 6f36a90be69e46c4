/*
 * Groups consecutive index points into tracks in one pass, then sets each track's end in a second,
 * once the track after it is known.
 */
#include "index_point.h"

namespace corvane::vr {

std::vector<RecordedTrack> TracksFromIndexPoints(std::span<const IndexPoint> points, std::int32_t leadOut) {
  std::vector<RecordedTrack> tracks;
  for (const auto& point : points) {
    if (tracks.empty() || tracks.back().number != point.track) {
      RecordedTrack track;
      track.number = point.track;
      track.control = point.control;
      track.mode = point.mode;
      track.start = point.address;
      tracks.push_back(track);
    }
    RecordedTrack& track = tracks.back();
    track.indexes.push_back({point.index, point.address});
    if (point.index == 1) {
      track.start = point.address;
      track.control = point.control;
      track.mode = point.mode;
    }
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    // If the next track has index 0 at 1000 and index 1 at 1150, this one ends at 1000 while the
    // next starts at 1150.
    tracks[i].end = i + 1 < tracks.size() ? tracks[i + 1].indexes.front().address : leadOut;
  }
  return tracks;
}

}  // namespace corvane::vr
