// Reading back what was recorded: READ (10) for data sectors, READ CD for any CD sector with its
// sub-channel, READ SUB-CHANNEL and a silent PLAY AUDIO.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "cd_sector.h"
#include "msf.h"
#include "platform/byte_order.h"
#include "q_sub_channel.h"
#include "virtual_recorder.h"

namespace corvane::vr {

using byte_order::ReadBE16;
using byte_order::ReadBE24;
using byte_order::ReadBE32;
using byte_order::WriteBE16;

namespace {

// READ CD, byte 10.
constexpr std::uint8_t kNoSubChannel = 0;
constexpr std::uint8_t kRawPw = 1;
constexpr std::uint8_t kFormattedQ = 2;

// READ SUB-CHANNEL formats.
constexpr std::uint8_t kCurrentPosition = 1;
constexpr std::uint8_t kCatalogueNumber = 2;
constexpr std::uint8_t kIsrc = 3;

// As a start address, this makes PlayAudio begin at the head's present position.
constexpr std::uint32_t kCurrentAddress = 0xFFFFFFFF;

// A track-relative address: MSF counts the distance from index 1 (down through the pregap).
void WriteRelativeAddress(std::uint8_t* p, std::int32_t relative, bool msf) {
  if (msf) {
    WriteMsfLength(p, std::abs(relative));
  } else {
    // The LBA form keeps the sign as two's complement: ten sectors before index 1 is FFFFFFF6h.
    byte_order::WriteBE32(p, static_cast<std::uint32_t>(relative));
  }
}

}  // namespace

// Blocks are checked and copied one at a time, so a failure midway leaves the earlier ones in the
// host's buffer and the head on the last block that passed its checks.
VirtualRecorder::Reply VirtualRecorder::Read10(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const auto lba = static_cast<std::int32_t>(ReadBE32(&command.cdb[2]));
  const std::uint32_t blocks = ReadBE16(&command.cdb[7]);
  // Tested for the whole transfer at once, so that each subspan below stays inside the buffer.
  // Zero blocks pass, and the command succeeds without looking at the address.
  if (command.data.size() < std::size_t{blocks} * kUserDataSize) return Fail(sense::kInvalidFieldInCdb);
  const Medium& medium = state_.medium;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const std::int32_t address = lba + static_cast<std::int32_t>(i);
    const RecordedTrack* track = medium.TrackAt(address);
    if (!track) return Fail(sense::kLbaOutOfRange);
    if (!track->IsData()) return Fail(sense::kIllegalModeForTrack);
    if (faults_.HasMediumError(address, 1)) return Fail(sense::kUnrecoveredReadError);
    headPosition_ = address;
    auto destination = command.data.subspan(i * kUserDataSize, kUserDataSize);
    // A CD image is read in whole 2352-byte sectors, and the 2048 bytes of user data are cut out
    // at an offset that depends on the track's mode. Other media are read as plain 2048-byte
    // blocks.
    if (medium.Traits().isCd) {
      std::array<std::uint8_t, kCdSectorSize> sector{};
      image_.Read(address, kCdSectorSize, sector);
      std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(UserDataOffset(track->mode)), kUserDataSize,
                  destination.begin());
    } else {
      image_.Read(address, kUserDataSize, destination);
    }
  }
  Reply reply;
  reply.transferred = blocks * static_cast<std::uint32_t>(kUserDataSize);
  return reply;
}

VirtualRecorder::Reply VirtualRecorder::ReadCd(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const Medium& medium = state_.medium;
  if (!medium.Traits().isCd) return Fail(sense::kCannotReadIncompatibleFormat);
  // The sector type the host insists on: 0 takes any, 1 audio, 2 mode 1, and 3 or more mode 2. A
  // track of another type fails the command in the loop below.
  const std::uint8_t expected = (command.Byte(1) >> 2) & 0x07;
  const auto lba = static_cast<std::int32_t>(ReadBE32(&command.cdb[2]));
  const std::uint32_t blocks = ReadBE24(&command.cdb[6]);
  // Selects the main channel data: 00h none, 10h the user data, F8h the whole sector. Other
  // combinations are refused.
  const std::uint8_t fields = command.Byte(9);
  const std::uint8_t subChannel = command.Byte(10) & 0x07;
  // Partial headers, C2 pointers and de-interleaved R-W are not simulated.
  if ((fields != 0x00 && fields != 0x10 && fields != 0xF8) ||
      (subChannel != kNoSubChannel && subChannel != kRawPw && subChannel != kFormattedQ)) {
    return Fail(sense::kInvalidFieldInCdb);
  }
  const std::string catalog = medium.Catalog();
  std::size_t written = 0;
  // Appends a part to the host's buffer, or refuses it whole when it would not fit. Parts vary in
  // size with track mode and sub-channel, so the space is checked here and not once up front.
  auto put = [&](std::span<const std::uint8_t> part) {
    if (written + part.size() > command.data.size()) return false;
    std::copy(part.begin(), part.end(), command.data.begin() + static_cast<std::ptrdiff_t>(written));
    written += part.size();
    return true;
  };
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const std::int32_t address = lba + static_cast<std::int32_t>(i);
    // A pregap reads as part of its track, as the Q sub-channel tells.
    const RecordedTrack* track = medium.TrackOrPregapAt(address);
    if (!track) return Fail(sense::kLbaOutOfRange);
    // Tested for each block, since one read may run from a track of one mode into a track of
    // another.
    const bool fits = expected == 0 || (expected == 1 && track->mode == TrackMode::kAudio) ||
                      (expected == 2 && track->mode == TrackMode::kMode1) ||
                      (expected >= 3 && track->mode == TrackMode::kMode2);
    if (!fits) return Fail(sense::kIllegalModeForTrack);
    if (faults_.HasMediumError(address, 1)) return Fail(sense::kUnrecoveredReadError);
    headPosition_ = address;
    if (fields != 0) {
      std::array<std::uint8_t, kCdSectorSize> sector{};
      image_.Read(address, kCdSectorSize, sector);
      std::span<const std::uint8_t> part(sector);
      // User data is 2324 bytes for mode 2 and 2048 for mode 1. An audio sector is all user data,
      // so it is sent whole for 10h as well.
      if (track->IsData() && fields == 0x10) {
        part = part.subspan(UserDataOffset(track->mode),
                            track->mode == TrackMode::kMode2 ? 2324 : kUserDataSize);
      }
      if (!put(part)) return Fail(sense::kInvalidFieldInCdb);
    }
    // The sub-channel goes straight after its own sector's main data: a whole sector makes 2352 +
    // 16 = 2368 bytes with formatted Q and 2352 + 96 = 2448 with raw P-W.
    const QSubChannel q = QSubChannel::OnDisc(*track, address, catalog);
    if (subChannel == kFormattedQ && !put(q.Formatted())) return Fail(sense::kInvalidFieldInCdb);
    if (subChannel == kRawPw && !put(q.RawPw())) return Fail(sense::kInvalidFieldInCdb);
  }
  Reply reply;
  reply.transferred = static_cast<std::uint32_t>(written);
  return reply;
}

VirtualRecorder::Reply VirtualRecorder::ReadSubChannel(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const Medium& medium = state_.medium;
  const bool msf = (command.Byte(1) & 0x02) != 0;
  const bool subQ = (command.Byte(2) & 0x40) != 0;
  const std::uint8_t format = command.Byte(3);
  std::vector<std::uint8_t> reply(4, 0);
  // Copied into the reply here, before the status is reset at the end.
  reply[1] = audioStatus_;
  if (subQ) {
    // The header is four bytes, so the full reply has 16 bytes for a position and 24 for a code.
    // From byte 5 the longer form has room for 15 characters, enough for the 13 of a catalog
    // number or the 12 of an ISRC.
    std::vector<std::uint8_t> data(format == kCurrentPosition ? 12 : 20, 0);
    data[0] = format;
    if (format == kCurrentPosition) {
      // Where the last read or play left the head; nothing recorded there: no Q (ADR 0).
      if (const RecordedTrack* track = medium.TrackOrPregapAt(headPosition_)) {
        const QSubChannel q = QSubChannel::At(*track, headPosition_);
        // ADR is in the high nibble and control in the low one, the reverse of the first byte that
        // QSubChannel::Bytes writes.
        data[1] = static_cast<std::uint8_t>(q.adr << 4 | q.control);
        data[2] = static_cast<std::uint8_t>(q.track);
        data[3] = static_cast<std::uint8_t>(q.index);
        WriteAddress(&data[4], q.absolute, msf);
        WriteRelativeAddress(&data[8], q.relative, msf);
      }
    } else if (format == kIsrc) {
      // The valid bit (TCVAL) is set only where the cue sheet gave the track an ISRC.
      const RecordedTrack* track = medium.FindTrack(command.Byte(6));
      if (!track) return Fail(sense::kInvalidFieldInCdb);
      // The 10h is ADR 1 in the same nibble order.
      data[1] = static_cast<std::uint8_t>(0x10 | track->control);
      data[2] = static_cast<std::uint8_t>(track->number);
      if (!track->isrc.empty()) {
        data[4] = 0x80;
        std::copy(track->isrc.begin(), track->isrc.end(), data.begin() + 5);
      }
    } else if (format == kCatalogueNumber) {
      if (const std::string catalog = medium.Catalog(); !catalog.empty()) {
        data[4] = 0x80;  // MCVAL
        std::copy(catalog.begin(), catalog.end(), data.begin() + 5);
      }
    } else {
      return Fail(sense::kInvalidFieldInCdb);
    }
    reply.insert(reply.end(), data.begin(), data.end());
  }
  // The length leaves out the four header bytes: 12 for a position, 20 for a code, and 0 when the
  // host did not ask for Q.
  WriteBE16(&reply[2], static_cast<std::uint16_t>(reply.size() - 4));
  // A finished play is reported once.
  if (audioStatus_ == kPlayCompleted) audioStatus_ = kNoAudioStatus;
  return SendData(command, reply, ReadBE16(&command.cdb[7]));
}

VirtualRecorder::Reply VirtualRecorder::PlayAudio(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const Medium& medium = state_.medium;
  if (!medium.Traits().isCd) return Fail(sense::kCannotReadIncompatibleFormat);
  const std::uint32_t start = ReadBE32(&command.cdb[2]);
  const std::uint32_t length = ReadBE16(&command.cdb[7]);
  // This comes before the address is looked at, so a zero length succeeds with any start and
  // leaves head and audio status alone.
  if (length == 0) return {};  // nothing to play is no error
  const std::int32_t first = start == kCurrentAddress ? headPosition_ : static_cast<std::int32_t>(start);
  // Computed in 64 bits, as a start near the top of the 32-bit range plus the length would
  // overflow. The result is the last block played: start 100 with length 50 gives 149.
  const std::int64_t last = std::int64_t{first} + length - 1;
  const RecordedTrack* track = medium.TrackOrPregapAt(first);
  // The whole range must lie in one track or its pregap; a play that would run on into the next
  // track is refused.
  if (!track || last >= track->end) return Fail(sense::kLbaOutOfRange);
  if (track->IsData()) return Fail(sense::kIllegalModeForTrack);
  // There is no sound to make: the play is over at once, the head where it began.
  headPosition_ = first;
  // Stays set until READ SUB-CHANNEL has reported it.
  audioStatus_ = kPlayCompleted;
  return {};
}

}  // namespace corvane::vr
