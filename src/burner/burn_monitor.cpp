/*
 * Turns a byte count into what a front end shows of a burn. The track ends are summed once at
 * construction; each Look then feeds the pace and reads speed, time left, percentage and track for
 * the same position.
 */
#include "burner/burn_monitor.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "burner/cue_burner.h"
#include "compilation/compilation_store.h"

namespace corvane {

TBurnMonitor::TBurnMonitor(const TCueBurner& burner)
    : TBurnMonitor(burner.TotalBytes(), burner.WriteMethod(), TrackEnds(TCompilationStore::Shared().Layout)) {}

TBurnMonitor::TBurnMonitor(std::int64_t totalBytes, TWriteMethod method, std::vector<std::int64_t> trackEnds)
    : totalBytes_(totalBytes), trackEnds_(std::move(trackEnds)), pace_(totalBytes, method) {}

std::vector<std::int64_t> TBurnMonitor::TrackEnds(const TLayoutTables& layout) {
  std::vector<std::int64_t> ends;
  std::int64_t offset = 0;
  // Several read jobs may make up one track: sizes 100, 200 and 50, with the second and third
  // marked as ends, give 300 and 350.
  for (std::int32_t i = 0; i < layout.FileQueueCount; ++i) {
    offset += layout.FileQueue[i].Size;
    if (layout.FileQueue[i].TrackEnd) ends.push_back(offset);
  }
  return ends;
}

int TBurnMonitor::TrackAt(std::int64_t position) const {
  if (trackEnds_.empty()) return 0;
  // A track's first byte counts for it; the stream's end is still the last track.
  const auto end = std::upper_bound(trackEnds_.begin(), trackEnds_.end(), position);
  // With ends 300 and 350, position 299 is in track 1 and 300 in track 2; 350 lies past the last
  // end and is held at track 2.
  const auto index = std::min<std::ptrdiff_t>(end - trackEnds_.begin(), std::ssize(trackEnds_) - 1);
  return static_cast<int>(index) + 1;
}

TBurnProgress TBurnMonitor::Look(Clock::time_point at, std::int64_t bytesWritten) {
  // Must come before the pace is read, or speed and time left would belong to the look before.
  pace_.Add(at, bytesWritten);
  TBurnProgress progress;
  progress.BytesWritten = bytesWritten;
  progress.TotalBytes = totalBytes_;
  // Rounded down, so 100 appears only when everything is written: 999 of 1000 bytes give 99. An
  // empty stream gives 0.
  progress.Percent =
      totalBytes_ > 0 ? static_cast<int>(std::clamp<std::int64_t>(bytesWritten * 100 / totalBytes_, 0, 100)) : 0;
  progress.SpeedFactor = pace_.SpeedFactor();
  progress.SecondsLeft = pace_.SecondsLeft();
  progress.Closing = pace_.Closing();
  progress.Track = TrackAt(bytesWritten);
  progress.TrackCount = static_cast<int>(trackEnds_.size());
  return progress;
}

}  // namespace corvane
