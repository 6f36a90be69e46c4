#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "compilation/track_mode.h"

namespace corvane {

// One track of a source file; its indexes are the next IndexCount entries of the file's tables,
// followed by the leading indexes of the files after it that have no track of their own (a track
// whose INDEX 01 stands in the next file).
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
  // Its first index is INDEX 00: the part of the source before INDEX 01 is the track's pregap.
  bool HasIndexZero = false;
  // Number of the last index added, wherever it stands; -1 before the first.
  std::int32_t LastIndexNumber = -1;
  // Texts of the cue sheet (UTF-8) and the recording code, kept for the disc's text.
  std::string Title;
  std::string Performer;
  std::string SongWriter;
  std::string Isrc;
  // Title and Performer were given for this track and stand even when empty: its file's tags
  // do not fill them in.
  bool OwnTexts = false;
  std::unique_ptr<TTrack> Next;
};

}  // namespace corvane
