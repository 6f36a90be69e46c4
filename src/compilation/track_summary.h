#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compilation/compilation.h"

namespace corvane {

// One track as the user sees it before a burn.
struct TTrackSummary {
  std::int32_t Number = 0;  // on the disc, from 1
  std::string Title;        // its own, else the file's tags when the file is the track's own
  std::string Performer;
  std::string Isrc;
  std::string FileName;            // where its INDEX 01 stands (maybe after its TRACK line's file)
  std::int64_t PregapSectors = 0;  // PREGAP silence and INDEX 00 audio
  std::int64_t Sectors = 0;        // from INDEX 01 to the end, its postgap included
};

// The compilation's tracks in disc order; empty when it cannot be laid out.
std::vector<TTrackSummary> DescribeTracks(const TCompilation& compilation);

// The whole disc's length in sectors: what the tracks take, with the two seconds before track 1.
std::int64_t DiscSectors(const std::vector<TTrackSummary>& tracks);

}  // namespace corvane
