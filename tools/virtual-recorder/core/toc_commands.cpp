// What a reader builds its view of a recorded disc from: READ TOC/PMA/ATIP and READ CAPACITY.
#include <algorithm>

#include "msf.h"
#include "platform/byte_order.h"
#include "virtual_recorder.h"

namespace corvane::vr {

using byte_order::ReadBE16;
using byte_order::WriteBE16;
using byte_order::WriteBE32;

namespace {

// Values of the format field of READ TOC; a format without a constant here is refused as an
// invalid field.
constexpr std::uint8_t kFormattedToc = 0;
constexpr std::uint8_t kMultiSessionInfo = 1;
constexpr std::uint8_t kFullToc = 2;
constexpr std::uint8_t kAtip = 4;
constexpr std::uint8_t kCdText = 5;

constexpr std::uint8_t kAdrPosition = 0x10;  // ADR 1, in the high nibble before the control
constexpr std::uint8_t kAdrMultiSession = 0x50;
// The formatted TOC names the lead-out by this track number, the full TOC by point A2h.
constexpr std::uint8_t kLeadOutTrack = 0xAA;
constexpr std::uint8_t kFirstTrackPoint = 0xA0;
constexpr std::uint8_t kLastTrackPoint = 0xA1;
constexpr std::uint8_t kLeadOutPoint = 0xA2;
constexpr std::uint8_t kNextSessionPoint = 0xB0;
constexpr std::uint8_t kDiscTypeCdRomXa = 0x20;
constexpr std::uint32_t kReadBlockLength = 2048;

using Msf = std::array<std::uint8_t, 3>;

// A track descriptor of formats 0 and 1.
void AddTrackDescriptor(std::vector<std::uint8_t>& reply, std::uint8_t control, std::uint8_t track,
                        std::int32_t address, bool msf) {
  // The descriptor is reached by index because the resize may move the storage. Its bytes 0 and 3
  // are reserved and stay zero.
  const std::size_t at = reply.size();
  reply.resize(at + 8, 0);
  reply[at + 1] = static_cast<std::uint8_t>(kAdrPosition | (control & 0x0F));
  reply[at + 2] = track;
  WriteAddress(&reply[at + 4], address, msf);
}

// A descriptor of the full TOC: session, ADR/control, TNO (0 in the lead-in), POINT, MIN/SEC/FRAME,
// ZERO, PMIN/PSEC/PFRAME.
void AddPoint(std::vector<std::uint8_t>& reply, int session, std::uint8_t adrControl, std::uint8_t point,
              Msf time, std::uint8_t zero, Msf pointTime) {
  // Eleven bytes for each point, so a single final session with one track takes four points, 44
  // bytes.
  reply.insert(reply.end(), {static_cast<std::uint8_t>(session), adrControl, 0x00, point, time[0], time[1],
                             time[2], zero, pointTime[0], pointTime[1], pointTime[2]});
}

}  // namespace

// CD-TEXT and ATIP are answered first, since they need no closed session. The other formats are
// built from the closed sessions and fail when there are none.
VirtualRecorder::Reply VirtualRecorder::ReadTocPmaAtip(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const Medium& medium = state_.medium;
  const bool msf = (command.Byte(1) & 0x02) != 0;
  std::uint8_t format = command.Byte(2) & 0x0F;
  // Looked at when the newer field is 0: a control byte of 0x80 then selects format 2, the full
  // TOC.
  if (format == kFormattedToc) format = command.Byte(9) >> 6;  // the older place of the format
  const std::uint8_t number = command.Byte(6);
  const std::size_t allocation = ReadBE16(&command.cdb[7]);

  if (format == kCdText) {
    // The packs of the lead-in; a disc without them answers the header alone.
    if (!medium.Traits().isCd) return Fail(sense::kInvalidFieldInCdb);
    // Without packs the reply is the 4-byte header, whose length field says 2.
    std::vector<std::uint8_t> reply(4 + medium.cdText.size(), 0);
    std::copy(medium.cdText.begin(), medium.cdText.end(), reply.begin() + 4);
    WriteBE16(&reply[0], static_cast<std::uint16_t>(reply.size() - 2));
    return SendData(command, reply, allocation);
  }
  if (format == kAtip) {
    const bool cdRecordable = medium.type == MediumType::kCdR || medium.type == MediumType::kCdRw;
    if (!config_.atip || !cdRecordable) return Fail(sense::kInvalidFieldInCdb);
    return SendData(command, Atip(), allocation);
  }

  // Sessions still open do not show up in a TOC. Leaving out those without tracks also keeps the
  // front() and back() calls on tracks below valid.
  std::vector<const RecordedSession*> closed;
  for (const auto& session : medium.sessions) {
    if (session.closed && !session.tracks.empty()) closed.push_back(&session);
  }
  if (closed.empty()) return Fail(sense::kInvalidFieldInCdb);
  const std::uint8_t firstTrack = static_cast<std::uint8_t>(closed.front()->tracks.front().number);
  const std::uint8_t lastTrack = static_cast<std::uint8_t>(closed.back()->tracks.back().number);

  std::vector<std::uint8_t> reply(4, 0);
  if (format == kMultiSessionInfo) {
    reply[2] = 1;
    reply[3] = static_cast<std::uint8_t>(closed.back()->number);
    // A reader looks for the newest file system from the first track of the last session, so that
    // is the one described.
    const RecordedTrack& first = closed.back()->tracks.front();
    AddTrackDescriptor(reply, first.control, static_cast<std::uint8_t>(first.number), first.start, msf);
  } else if (format == kFormattedToc) {
    // AAh lies above the track numbers and has to be let through; it asks for the lead-out alone.
    if (number > lastTrack && number != kLeadOutTrack) return Fail(sense::kInvalidFieldInCdb);
    reply[2] = firstTrack;
    reply[3] = lastTrack;
    for (const auto* session : closed) {
      for (const auto& track : session->tracks) {
        // The number is the first track wanted: 0 lists the tracks of all closed sessions, 3
        // starts at track 3.
        if (number != kLeadOutTrack && track.number >= number) {
          AddTrackDescriptor(reply, track.control, static_cast<std::uint8_t>(track.number), track.start, msf);
        }
      }
    }
    // One lead-out ends the list, that of the last closed session; those of earlier sessions do
    // not appear in this format.
    AddTrackDescriptor(reply, closed.back()->tracks.back().control, kLeadOutTrack, closed.back()->leadOut,
                       msf);
  } else if (format == kFullToc && medium.Traits().isCd) {
    if (number > closed.back()->number) return Fail(sense::kInvalidFieldInCdb);
    // Replaces the whole reply, header included, so the session numbers have to be set after it.
    reply = FullToc(number);
    reply[2] = static_cast<std::uint8_t>(closed.front()->number);
    reply[3] = static_cast<std::uint8_t>(closed.back()->number);
  } else {
    return Fail(sense::kInvalidFieldInCdb);  // PMA, CD-TEXT: not recorded
  }
  // Counts what follows the length field: a header, one track and the lead-out give 4 + 16 - 2 =
  // 18.
  WriteBE16(&reply[0], static_cast<std::uint16_t>(reply.size() - 2));
  return SendData(command, reply, allocation);
}

// Sessions numbered below firstSession are left out, so 0 takes them all. The four header bytes
// are returned as zeros for the caller to fill.
std::vector<std::uint8_t> VirtualRecorder::FullToc(int firstSession) const {
  // Each closed session's lead-in tells its first and last track, its lead-out and its tracks,
  // and, where another session may follow, where that one's program area would begin.
  const Medium& medium = state_.medium;
  std::vector<std::uint8_t> reply(4, 0);
  for (std::size_t i = 0; i < medium.sessions.size(); ++i) {
    const RecordedSession& session = medium.sessions[i];
    if (!session.closed || session.tracks.empty() || session.number < firstSession) continue;
    const RecordedTrack& first = session.tracks.front();
    const RecordedTrack& last = session.tracks.back();
    // A single mode 2 track is enough to mark the session as CD-ROM XA.
    const bool xa = std::any_of(session.tracks.begin(), session.tracks.end(),
                                [](const RecordedTrack& track) { return track.mode == TrackMode::kMode2; });
    auto adr1 = [](const RecordedTrack& track) {
      return static_cast<std::uint8_t>(kAdrPosition | track.control);
    };
    // Points A0h and A1h carry a track number in PMIN, not a time, and A0h has the disc type in
    // PSEC. The lead-out and track points below carry real addresses.
    AddPoint(reply, session.number, adr1(first), kFirstTrackPoint, {}, 0,
             {static_cast<std::uint8_t>(first.number), xa ? kDiscTypeCdRomXa : std::uint8_t{0}, 0});
    AddPoint(reply, session.number, adr1(last), kLastTrackPoint, {}, 0,
             {static_cast<std::uint8_t>(last.number), 0, 0});
    AddPoint(reply, session.number, adr1(last), kLeadOutPoint, {}, 0, MsfBytes(session.leadOut));
    for (const auto& track : session.tracks) {
      AddPoint(reply, session.number, adr1(track), static_cast<std::uint8_t>(track.number), {}, 0,
               MsfBytes(track.start));
    }
    // A session with another after it gets the pointer even if that one is still open. The last
    // session gets it just while the disc can be appended to, so a finished disc ends without one.
    const bool followed = i + 1 < medium.sessions.size() || medium.Status() == DiscStatus::kAppendable;
    if (followed) {
      // ZERO holds the number of ADR 5 pointers (only B0h here); PMIN.. the last possible lead-out.
      AddPoint(reply, session.number, static_cast<std::uint8_t>(kAdrMultiSession | first.control),
               kNextSessionPoint, MsfBytes(medium.ProgramAreaAfter(i)), 1, MsfBytes(medium.capacity));
    }
  }
  return reply;
}

// Describes the blank itself, not what is recorded on it. ReadTocPmaAtip checks for a recordable
// CD before it calls this.
std::vector<std::uint8_t> VirtualRecorder::Atip() const {
  const Medium& medium = state_.medium;
  std::vector<std::uint8_t> reply(28, 0);
  WriteBE16(&reply[0], static_cast<std::uint16_t>(reply.size() - 2));
  reply[4] = 0x50;  // writing power and reference speed
  reply[5] = 0x40;  // unrestricted use
  // The 0x40 bit tells rewritable from write-once: 0xC0 for CD-RW, 0x80 for CD-R.
  reply[6] = static_cast<std::uint8_t>(0x80 | (medium.type == MediumType::kCdRw ? 0x40 : 0x00));
  const Msf leadIn = MsfBytes(kAtipLeadInStart);
  std::copy(leadIn.begin(), leadIn.end(), &reply[8]);
  // The capacity is itself the address of the last possible lead-out, so nothing is subtracted.
  const Msf lastLeadOut = MsfBytes(medium.capacity);
  std::copy(lastLeadOut.begin(), lastLeadOut.end(), &reply[12]);
  return reply;
}

VirtualRecorder::Reply VirtualRecorder::ReadCapacity(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  // The last recorded address, read in blocks of 2048 bytes as CD drives report them; a blank
  // disc has none and reports 0.
  const RecordedTrack* last = state_.medium.LastTrack();
  std::vector<std::uint8_t> reply(8, 0);
  // The end is exclusive: a last track with end 300 reports 299. The test for a track also keeps a
  // blank disc from reading through a null pointer.
  WriteBE32(&reply[0], static_cast<std::uint32_t>(last ? last->end - 1 : 0));
  WriteBE32(&reply[4], kReadBlockLength);
  // This command has no allocation length in its CDB, so all eight bytes are offered.
  return SendData(command, reply, reply.size());
}

}  // namespace corvane::vr
