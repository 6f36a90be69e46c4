/*
 * Models what is recorded on a disc as sessions of tracks, and derives from that its status, the
 * track at an address and where the next recording goes. Blank builds a new disc, using
 * MarkFormatted for types that start out formatted. The address calculations work in sectors and
 * treat ends as exclusive.
 */
#include "medium.h"

#include <algorithm>

namespace corvane::vr {

namespace {
// Lengths in CD sectors, 75 to the second: 150 is two seconds and 4500 one minute.
constexpr std::int32_t kPregap = 150;
constexpr std::int32_t kFirstLeadOut = 6750;
constexpr std::int32_t kLaterLeadOut = 2250;
constexpr std::int32_t kLeadIn = 4500;
}  // namespace

DiscStatus Medium::Status() const {
  const auto& traits = Traits();
  if (type == MediumType::kDvdRam) return DiscStatus::kRandomAccess;
  // Formatted media hold a closed session from the start, so the flag decides here and not the
  // sessions.
  if (traits.randomWritable) return formatted ? DiscStatus::kComplete : DiscStatus::kBlank;
  if (type == MediumType::kCdRom || finalized || spoiled) return DiscStatus::kComplete;
  return sessions.empty() ? DiscStatus::kBlank : DiscStatus::kAppendable;
}

int Medium::TrackCount() const {
  int count = 0;
  for (const auto& session : sessions) count += static_cast<int>(session.tracks.size());
  return count;
}

// Skips sessions without tracks. The pointer leads into sessions and must not be kept across a
// change to them.
const RecordedTrack* Medium::LastTrack() const {
  for (auto session = sessions.rbegin(); session != sessions.rend(); ++session) {
    if (!session->tracks.empty()) return &session->tracks.back();
  }
  return nullptr;
}

const RecordedTrack* Medium::FindTrack(int number) const {
  for (const auto& session : sessions) {
    for (const auto& track : session.tracks) {
      if (track.number == number) return &track;
    }
  }
  return nullptr;
}

const RecordedTrack* Medium::TrackAt(std::int32_t address) const {
  for (const auto& session : sessions) {
    for (const auto& track : session.tracks) {
      if (address >= track.start && address < track.end) return &track;
    }
  }
  return nullptr;
}

const RecordedTrack* Medium::TrackOrPregapAt(std::int32_t address) const {
  for (const auto& session : sessions) {
    for (const auto& track : session.tracks) {
      // With index 0 at 1000 and the start at 1150, address 1100 belongs to this track here, while
      // TrackAt does not count it as part of the track.
      const std::int32_t first = track.indexes.empty() ? track.start : track.indexes.front().address;
      if (address >= std::min(first, track.start) && address < track.end) return &track;
    }
  }
  return nullptr;
}

std::int32_t Medium::NextTrackStart() const {
  const bool cd = Traits().isCd;
  if (sessions.empty()) return 0;
  const RecordedSession& last = sessions.back();
  if (!last.closed) {
    const RecordedTrack* track = LastTrack();
    const std::int32_t end = track ? track->end : 0;
    return cd ? end + kPregap : end;
  }
  if (!cd) return last.leadOut;
  // After a first CD session with its lead-out at 10000, the program area begins at 10000 + 6750 +
  // 4500 = 21250 and the track at 21400.
  return ProgramAreaAfter(sessions.size() - 1) + kPregap;
}

std::int32_t Medium::ProgramAreaAfter(std::size_t index) const {
  const std::int32_t leadOut = index == 0 ? kFirstLeadOut : kLaterLeadOut;
  return sessions[index].leadOut + leadOut + kLeadIn;
}

std::int32_t Medium::NextLeadInStart() const {
  // In that example, 21400 - 150 - 4500 gives 16750, right behind the first lead-out.
  return sessions.empty() ? kAtipLeadInStart : NextTrackStart() - kPregap - kLeadIn;
}

// Replaces all sessions by a closed one with a single data track over the full capacity, so
// capacity must be set before the call.
void Medium::MarkFormatted() {
  formatted = true;
  RecordedSession session;
  session.closed = true;
  session.leadOut = capacity;
  session.tracks.push_back(RecordedTrack{1, 0, capacity, 4, TrackMode::kMode1, {{1, 0}}});
  sessions = {session};
}

Medium Medium::Blank(MediumType type, int cdMinutes) {
  Medium medium;
  medium.type = type;
  medium.capacity = DefaultCapacity(type, cdMinutes);
  // Restricted overwrite is a formatted state of a DVD-RW; DVD-RAM comes formatted.
  if (type == MediumType::kDvdRam || type == MediumType::kDvdRwRestrictedOverwrite) medium.MarkFormatted();
  if (type == MediumType::kCdRom) {
    // A pressed disc: one data track of one minute.
    RecordedSession session;
    session.closed = true;
    session.leadOut = 4500;
    session.tracks.push_back(RecordedTrack{1, 0, 4500, 4, TrackMode::kMode1, {{1, 0}}});
    medium.sessions.push_back(session);
    medium.finalized = true;
  }
  return medium;
}

// The first session that has a catalog number decides; the result is empty if none has.
std::string Medium::Catalog() const {
  for (const auto& session : sessions) {
    if (!session.catalog.empty()) return session.catalog;
  }
  return {};
}

}  // namespace corvane::vr
