#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "medium_type.h"
#include "recorded_session.h"
#include "unfinished_recording.h"

namespace corvane::vr {

// Where the lead-in of a blank CD begins (97:26:66), as its ATIP tells.
inline constexpr std::int32_t kAtipLeadInStart = 97 * 4500 + 26 * 75 + 66 - 450150;

enum class DiscStatus : std::uint8_t { kBlank = 0, kAppendable = 1, kComplete = 2, kRandomAccess = 3 };

// The disc in the drive and what is recorded on it.
struct Medium {
  MediumType type = MediumType::kNone;
  std::int32_t capacity = 0;
  bool finalized = false;  // no further session may be added
  bool spoiled = false;    // an interrupted recording left it unusable until erased
  bool formatted = false;  // random-writable media
  std::vector<RecordedSession> sessions;
  std::optional<UnfinishedRecording> unfinished;
  std::vector<std::uint8_t> cdText;  // the CD-TEXT packs of the first lead-in, 18 bytes each

  bool Present() const { return type != MediumType::kNone; }
  const MediumTraits& Traits() const { return TraitsOf(type); }
  DiscStatus Status() const;
  bool HasOpenSession() const { return !sessions.empty() && !sessions.back().closed; }
  int TrackCount() const;
  const RecordedTrack* LastTrack() const;
  const RecordedTrack* FindTrack(int number) const;
  const RecordedTrack* TrackAt(std::int32_t address) const;
  // The track whose pregap or data holds `address`, as its Q sub-channel names it.
  const RecordedTrack* TrackOrPregapAt(std::int32_t address) const;
  // The disc's media catalog number: the first session's that has one; empty without.
  std::string Catalog() const;
  // Where the next track starts (after its 2-second pregap on a CD).
  std::int32_t NextTrackStart() const;
  // Where the lead-in of the next session begins on a CD.
  std::int32_t NextLeadInStart() const;
  // Where the program area of a session after the closed session `index` (0 the first) begins
  // on a CD: after that session's lead-out and the next one's lead-in.
  std::int32_t ProgramAreaAfter(std::size_t index) const;

  // Random-writable media once formatted: one data track over the whole capacity.
  void MarkFormatted();

  static Medium Blank(MediumType type, int cdMinutes = 80);
};

}  // namespace corvane::vr
