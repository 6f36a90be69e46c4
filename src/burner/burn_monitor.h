#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "burner/burn_pace.h"
#include "compilation/layout_tables.h"
#include "drive/write_method.h"

namespace corvane {

class TCueBurner;

// One look at a running burn, as a front end shows it.
struct TBurnProgress {
  std::int64_t BytesWritten = 0;
  std::int64_t TotalBytes = 0;
  int Percent = 0;  // of the stream handed to the drive
  std::optional<double> SpeedFactor;
  std::optional<std::int64_t> SecondsLeft;
  bool Closing = false;  // the whole stream is written: the drive closes the disc
  int Track = 0;         // the track being written, from 1; 0 when the layout names none
  int TrackCount = 0;
};

// Follows a burn from its start: the pace (speed, time left) and the track being written, found
// from the stream position and where the layout ends each track. The window and corvane-cli
// both show what it gives.
class TBurnMonitor {
 public:
  using Clock = TBurnPace::Clock;

  // For the burn that BurnCD just started: its stream, write method and laid-out tracks.
  explicit TBurnMonitor(const TCueBurner& burner);
  // trackEnds: the stream offset just past each track, in order.
  TBurnMonitor(std::int64_t totalBytes, TWriteMethod method, std::vector<std::int64_t> trackEnds);

  TBurnProgress Look(Clock::time_point at, std::int64_t bytesWritten);

  // Where each track's part of the data stream ends, from the layout's read jobs.
  static std::vector<std::int64_t> TrackEnds(const TLayoutTables& layout);

 private:
  int TrackAt(std::int64_t position) const;

  const std::int64_t totalBytes_;
  const std::vector<std::int64_t> trackEnds_;
  TBurnPace pace_;
};

}  // namespace corvane
