#pragma once

#include <cstdint>
#include <memory>

#include "compilation/track_mode.h"

namespace corvane {

// One track of a source file; its indexes are the next IndexCount entries of the file's tables.
struct TTrack {
  TTrack() = default;
  explicit TTrack(TTrackMode mode) : Mode(mode) {}
  // Unlinks the rest of the list one node at a time: a long list must not recurse.
  ~TTrack() {
    std::unique_ptr<TTrack> rest = std::move(Next);
    while (rest) rest = std::move(rest->Next);
  }
  TTrack(const TTrack&) = delete;
  TTrack& operator=(const TTrack&) = delete;

  TTrackMode Mode = ttAudio;
  bool CopyPermitted = false;  // FLAGS "DCP"
  bool FourChannel = false;    // FLAGS "4CH"
  bool PreEmphasis = false;    // FLAGS "PRE"
  std::int32_t Pregap = 0;     // sectors
  std::int32_t Postgap = 0;    // sectors
  std::int32_t IndexCount = 0;
  std::unique_ptr<TTrack> Next;
};

}  // namespace corvane
