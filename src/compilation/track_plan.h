#pragma once

#include <cstdint>
#include <vector>

#include "compilation/compilation.h"
#include "compilation/source_file.h"
#include "compilation/track.h"

namespace corvane {

// One index of a track: the part of a source file from the index up to the next one.
struct TIndexSegment {
  const TFiles* File = nullptr;
  std::int64_t Position = 0;  // sectors from the start of the file's audio
  std::int64_t Sectors = 0;
  bool IndexZero = false;  // the track's INDEX 00: its pregap
};

// A track with its indexes in disc order, wherever its files split it.
struct TTrackPlan {
  const TTrack* Track = nullptr;
  const TFiles* File = nullptr;  // the file of its TRACK line
  std::vector<TIndexSegment> Segments;

  // Sectors from INDEX 00 (when it has one) up to INDEX 01.
  std::int64_t GapSectors() const;
  // Sectors from INDEX 01 to the track's end.
  std::int64_t PlaySectors() const;
};

enum class TPlanResult {
  kDone,
  kFileWithoutTracks,  // a file holds neither a track nor a continuation of the previous one
  kTrackWithoutIndex,  // a track without an index beyond INDEX 00
};

// The compilation's tracks in order, each with its index segments.
TPlanResult PlanTracks(const TCompilation& compilation, std::vector<TTrackPlan>& plans);

}  // namespace corvane
