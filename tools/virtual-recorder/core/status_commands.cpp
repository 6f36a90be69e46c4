// Commands that report the drive, the medium and the recorded layout (the TOC aside).
#include <algorithm>

#include "mmc_opcodes.h"
#include "msf.h"
#include "platform/byte_order.h"
#include "virtual_recorder.h"

namespace corvane::vr {

using byte_order::ReadBE16;
using byte_order::ReadBE32;
using byte_order::WriteBE16;
using byte_order::WriteBE32;

namespace {

// Cuts text longer than the width and fills shorter text with blanks, as the fixed ASCII fields of
// INQUIRY need. The reply must already reach at + width, since nothing here grows it.
void PutPadded(std::vector<std::uint8_t>& reply, std::size_t at, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    reply[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

}  // namespace

VirtualRecorder::Reply VirtualRecorder::TestUnitReady() {
  if (auto notReady = CurrentNotReady()) return Fail(*notReady);
  return {};
}

// Takes the condition from CurrentNotReady, as TestUnitReady does, but sends it as data instead of
// failing with it, so a host can poll the progress of a long operation.
VirtualRecorder::Reply VirtualRecorder::RequestSense(const Command& command) {
  const SenseData current = CurrentNotReady().value_or(sense::kNone);
  const auto bytes = ToFixedFormat(current);
  return SendData(command, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), command.Byte(4));
}

// Makes no readiness check, so a host can identify the drive with the tray open or empty. The EVPD
// bit hands over to VitalProductData; without it a page code is refused.
VirtualRecorder::Reply VirtualRecorder::Inquiry(const Command& command) {
  if ((command.Byte(1) & 0x01) != 0) return VitalProductData(command);
  if (command.Byte(2) != 0) return Fail(sense::kInvalidFieldInCdb);
  std::vector<std::uint8_t> reply(36, 0);
  reply[0] = config_.deviceType;
  reply[1] = 0x80;  // removable
  reply[2] = 0x05;
  reply[3] = 0x02;
  reply[4] = static_cast<std::uint8_t>(reply.size() - 5);
  // Counts the bytes after this one: 36 - 5 = 31.
  PutPadded(reply, 8, config_.vendor, 8);
  PutPadded(reply, 16, config_.product, 16);
  PutPadded(reply, 32, config_.revision, 4);
  return SendData(command, reply, ReadBE16(&command.cdb[3]));
}

VirtualRecorder::Reply VirtualRecorder::VitalProductData(const Command& command) {
  constexpr std::uint8_t kSupportedPages = 0x00;
  constexpr std::uint8_t kUnitSerialNumber = 0x80;
  constexpr std::uint8_t kDeviceIdentification = 0x83;
  const std::uint8_t page = command.Byte(2);
  // The header goes in first with its length left at zero; the length is set after the switch,
  // when the size of the page is known.
  std::vector<std::uint8_t> reply(4, 0);
  reply[0] = config_.deviceType;
  reply[1] = page;
  const std::string& serial = config_.serialNumber;
  switch (page) {
    case kSupportedPages:
      reply.insert(reply.end(), {kSupportedPages, kUnitSerialNumber, kDeviceIdentification});
      break;
    case kUnitSerialNumber:
      // The serial number is not padded, so the page is as long as the configured text.
      reply.insert(reply.end(), serial.begin(), serial.end());
      break;
    case kDeviceIdentification: {
      // One designator for the logical unit, T10 vendor ID based: vendor, then product and serial.
      std::vector<std::uint8_t> designator(24, 0);
      PutPadded(designator, 0, config_.vendor, 8);
      PutPadded(designator, 8, config_.product, 16);
      designator.insert(designator.end(), serial.begin(), serial.end());
      // Code set ASCII, designator type T10 vendor ID, a reserved byte and the length. The length
      // has one byte, so 24 bytes of vendor and product leave room for a serial number of at most
      // 231 characters.
      reply.insert(reply.end(), {0x02, 0x01, 0x00, static_cast<std::uint8_t>(designator.size())});  // ASCII
      reply.insert(reply.end(), designator.begin(), designator.end());
      break;
    }
    default:
      return Fail(sense::kInvalidFieldInCdb);
  }
  // Leaves out the four header bytes: the list of supported pages has 7 - 4 = 3.
  WriteBE16(&reply[2], static_cast<std::uint16_t>(reply.size() - 4));
  return SendData(command, reply, ReadBE16(&command.cdb[3]));
}

// Collects the features of the configured drive first and filters them by request type afterwards:
// 0 takes those from the starting feature on, 1 takes the current ones among these, and 2 takes
// the starting feature alone. An empty drive is answered too.
VirtualRecorder::Reply VirtualRecorder::GetConfiguration(const Command& command) {
  const std::uint8_t requestType = command.Byte(1) & 0x03;
  if (requestType == 3) return Fail(sense::kInvalidFieldInCdb);
  const std::uint16_t startingFeature = ReadBE16(&command.cdb[2]);
  const bool loaded = !state_.trayOpen && state_.medium.Present();
  // No profile in the list has the number 0, so without a medium none is marked current.
  const std::uint16_t currentProfile = loaded ? state_.medium.Traits().profile : 0;
  const bool cdRecordable =
      loaded && (state_.medium.type == MediumType::kCdR || state_.medium.type == MediumType::kCdRw);

  // A persistent feature is current whatever the tray holds; the writing features are current
  // only with a recordable CD loaded.
  struct Feature {
    std::uint16_t code;
    bool persistent;
    bool current;
    std::vector<std::uint8_t> data;
  };
  // Filled in ascending order of feature code, which the reply keeps.
  std::vector<Feature> features;

  std::vector<std::uint16_t> profiles;
  const std::uint8_t read = config_.readCapabilities;
  const std::uint8_t write = config_.writeCapabilities;
  // The two masks use the same bit positions. Bit 0x08 counts in the reading mask alone, while the
  // other bits tested here count in either. With read 0x08 and write 0 the list is 001B, 001A,
  // 0010, 0008.
  if (read & 0x08) profiles.insert(profiles.end(), {0x001B, 0x001A});
  if ((read | write) & 0x10) profiles.insert(profiles.end(), {0x0014, 0x0013});
  if ((read | write) & 0x20) profiles.push_back(0x0012);
  if ((read | write) & 0x10) profiles.push_back(0x0011);
  if (read & 0x08) profiles.push_back(0x0010);
  if ((read | write) & 0x02) profiles.push_back(0x000A);
  if ((read | write) & 0x01) profiles.push_back(0x0009);
  // Added without a condition, so the profile list has at least one entry.
  profiles.push_back(0x0008);
  std::vector<std::uint8_t> profileList;
  for (const auto profile : profiles) {
    const std::uint8_t descriptor[4] = {static_cast<std::uint8_t>(profile >> 8),
                                        static_cast<std::uint8_t>(profile),
                                        static_cast<std::uint8_t>(profile == currentProfile ? 1 : 0), 0};
    profileList.insert(profileList.end(), descriptor, descriptor + 4);
  }
  features.push_back({0x0000, true, true, profileList});
  features.push_back({0x0001, true, true, {0x00, 0x00, 0x00, 0x01}});  // core: SCSI
  features.push_back({0x0003, true, true, {0x29, 0x00, 0x00, 0x00}});  // removable: tray, eject, lock
  const std::uint8_t buf = config_.bufferUnderrunFree ? 0x40 : 0x00;
  const std::uint8_t testWrite = (write & 0x04) ? 0x04 : 0x00;
  const std::uint8_t rewritable = (write & 0x02) ? 0x02 : 0x00;
  // The two low write bits are those that add profiles 0009 and 000A, so a drive that writes
  // neither kind of CD does not offer this feature.
  if (config_.acceptTrackAtOnce && (write & 0x03)) {
    const std::uint16_t dataTypes = TrackAtOnceBlockTypes();
    features.push_back({0x002D,
                        false,
                        cdRecordable,
                        {static_cast<std::uint8_t>(buf | testWrite | rewritable), 0,
                         static_cast<std::uint8_t>(dataTypes >> 8), static_cast<std::uint8_t>(dataTypes)}});
  }
  // Session at once and raw writing share one feature; it is present when either is accepted, and
  // the method bits tell which.
  if ((config_.acceptSessionAtOnce || config_.acceptRaw) && (write & 0x03)) {
    // Raw writing may add a session to an appendable disc (raw multi-session).
    const std::uint8_t methods =
        static_cast<std::uint8_t>((config_.acceptSessionAtOnce ? 0x20 : 0) | (config_.acceptRaw ? 0x18 : 0));
    features.push_back(
        {0x002E,
         false,
         cdRecordable,
         {static_cast<std::uint8_t>(buf | methods | testWrite | rewritable | (config_.cdText ? 0x01 : 0x00)),
          0x00, 0x0F, 0xF8}});
  }

  std::vector<std::uint8_t> reply(8, 0);
  WriteBE16(&reply[6], currentProfile);
  for (const auto& feature : features) {
    // With starting feature 0x0002, request type 0 begins at 0x0003, while type 2 finds no match
    // and leaves the bare header.
    if (requestType == 2 ? feature.code != startingFeature : feature.code < startingFeature) continue;
    if (requestType == 1 && !feature.current) continue;
    reply.push_back(static_cast<std::uint8_t>(feature.code >> 8));
    reply.push_back(static_cast<std::uint8_t>(feature.code));
    reply.push_back(
        static_cast<std::uint8_t>((feature.persistent ? 0x02 : 0x00) | (feature.current ? 0x01 : 0x00)));
    // The length has to fit one byte. The longest data is the profile list, at most 10 profiles of
    // 4 bytes, 40 in all.
    reply.push_back(static_cast<std::uint8_t>(feature.data.size()));
    reply.insert(reply.end(), feature.data.begin(), feature.data.end());
  }
  // The length leaves out its own four bytes, so a reply without features says 4.
  WriteBE32(&reply[0], static_cast<std::uint32_t>(reply.size() - 4));
  return SendData(command, reply, ReadBE16(&command.cdb[7]));
}

VirtualRecorder::Reply VirtualRecorder::ReadDiscInformation(const Command& command) {
  if ((command.Byte(1) & 0x07) != 0) return Fail(sense::kInvalidFieldInCdb);
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const Medium& medium = state_.medium;
  DiscStatus status = medium.Status();
  // A test write does not count as recording, so a blank disc goes on being reported as blank
  // during one.
  const bool recording = job_.kind != WriteJob::Kind::kNone && !job_.test;
  // While a real recording runs, the medium itself may still say blank; the host is told
  // appendable instead. Randomly writable media keep their status.
  if (status == DiscStatus::kBlank && recording && !medium.Traits().randomWritable)
    status = DiscStatus::kAppendable;
  std::vector<std::uint8_t> reply(34, 0);
  WriteBE16(&reply[0], static_cast<std::uint16_t>(reply.size() - 2));

  std::uint8_t lastSessionState = 0;  // empty
  // Neither of these states takes another session, so the last one counts as complete.
  if (status == DiscStatus::kComplete || status == DiscStatus::kRandomAccess) {
    lastSessionState = 3;
  } else if (medium.HasOpenSession() || recording) {
    lastSessionState = 1;
  }
  // The status value goes unshifted into the low bits, so the numbers of DiscStatus have to match
  // the field the host reads. An erasable disc with session state 1 and a status value of 1 gives
  // 0x10 | 0x04 | 0x01 = 0x15.
  reply[2] = static_cast<std::uint8_t>((medium.Traits().erasable ? 0x10 : 0) | (lastSessionState << 2) |
                                       static_cast<std::uint8_t>(status));
  reply[3] = 1;
  const RecordedTrack* lastTrack = medium.LastTrack();
  const int lastNumber = lastTrack ? lastTrack->number : 0;
  int sessions = static_cast<int>(medium.sessions.size());
  int firstInLast = 1;
  int lastInLast = 1;
  const bool writable = status == DiscStatus::kBlank || status == DiscStatus::kAppendable;
  // Two closed sessions ending with track 5 on an appendable disc are reported as 3 sessions, with
  // track 6 as both first and last track of the last one.
  if (writable && !medium.HasOpenSession()) {
    ++sessions;  // the empty session that the next recording opens
    firstInLast = lastInLast = lastNumber + 1;
  } else if (!medium.sessions.empty()) {
    const auto& last = medium.sessions.back();
    // An open session may have no track yet; its first one will then take the next number.
    firstInLast = last.tracks.empty() ? lastNumber + 1 : last.tracks.front().number;
    // In an open session the track still to be written counts as the last, one past the last
    // recorded.
    lastInLast = writable ? lastNumber + 1 : lastNumber;
  }
  reply[4] = static_cast<std::uint8_t>(sessions);
  reply[5] = static_cast<std::uint8_t>(firstInLast);
  reply[6] = static_cast<std::uint8_t>(lastInLast);
  reply[7] = 0x20;  // unrestricted use
  // A CD gets the start of the next lead-in and the last possible lead-out as MSF. Other writable
  // media get the capacity as a block number and leave bytes 16 to 19 zero.
  if (writable && medium.Traits().isCd) {
    WriteMsf(&reply[16], medium.NextLeadInStart());
    WriteMsf(&reply[20], medium.capacity);
  } else if (writable) {
    WriteBE32(&reply[20], static_cast<std::uint32_t>(medium.capacity));
  } else {
    // All ones tell the host that there is no address for a further session.
    std::fill(reply.begin() + 16, reply.begin() + 24, std::uint8_t{0xFF});
  }
  return SendData(command, reply, ReadBE16(&command.cdb[7]));
}

// Describes a recorded track. Nothing can be appended to it, so the next writable address and the
// free blocks stay zero and the bit that would make the address valid stays clear.
std::vector<std::uint8_t> VirtualRecorder::TrackInformation(const RecordedTrack& track, int session) const {
  std::vector<std::uint8_t> reply(36, 0);
  WriteBE16(&reply[0], static_cast<std::uint16_t>(reply.size() - 2));
  reply[2] = static_cast<std::uint8_t>(track.number);
  reply[3] = static_cast<std::uint8_t>(session);
  reply[5] = static_cast<std::uint8_t>((track.control & 0x0F) | (track.damaged ? 0x20 : 0x00));
  reply[6] = track.mode == TrackMode::kMode1 ? 0x01 : track.mode == TrackMode::kMode2 ? 0x02 : 0x0F;
  reply[7] = 0x02;  // last recorded address valid
  WriteBE32(&reply[8], static_cast<std::uint32_t>(track.start));
  WriteBE32(&reply[24], static_cast<std::uint32_t>(track.Length()));
  // The end is exclusive: a track with end 300 has 299 as its last address.
  WriteBE32(&reply[28], static_cast<std::uint32_t>(track.end - 1));
  return reply;
}

// Describes the track that the next write goes to, or the one being written. The start is where
// its program data begins, and next is the address the host has to write first; they differ when
// the host writes the pregap or lead-in itself and as a job moves on.
std::vector<std::uint8_t> VirtualRecorder::InvisibleTrackInformation() const {
  const Medium& medium = state_.medium;
  const RecordedTrack* last = medium.LastTrack();
  std::int32_t start = medium.NextTrackStart();
  std::int32_t next = start;
  // A track job brings its own start. Other jobs give just the next address and leave the start
  // that the medium reports.
  if (job_.kind == WriteJob::Kind::kTrack) {
    start = job_.track.start;
    next = job_.next;
  } else if (job_.kind != WriteJob::Kind::kNone) {
    next = job_.next;
  } else if (medium.Traits().isCd && WriteType() == 2) {
    // 150 blocks are two seconds; with a track start of 0 the host begins at -150.
    next = start - 150;  // session at once: the host writes the pregap
  } else if (medium.Traits().isCd && WriteType() == 3) {
    next = medium.NextLeadInStart();  // raw: the host writes the lead-in too
  }
  std::vector<std::uint8_t> reply(36, 0);
  WriteBE16(&reply[0], static_cast<std::uint16_t>(reply.size() - 2));
  reply[2] = static_cast<std::uint8_t>((last ? last->number : 0) + 1);
  // An open session takes the new track; without one the number is that of the session the next
  // write would open.
  reply[3] = static_cast<std::uint8_t>(
      medium.HasOpenSession() ? medium.sessions.back().number : static_cast<int>(medium.sessions.size()) + 1);
  // There is no recorded track to ask, so control and data mode come from the write parameters in
  // force.
  reply[5] = writeParameters_[3] & 0x0F;
  const std::uint8_t blockType = writeParameters_[4] & 0x0F;
  // 0x40 marks the track as blank. Block type 8 gives data mode 1, 9 and above give mode 2, and
  // those below 8 give 0x0F.
  reply[6] = static_cast<std::uint8_t>(0x40 | (blockType == 8 ? 0x01 : blockType >= 9 ? 0x02 : 0x0F));
  reply[7] = 0x01;  // next writable address valid
  // Free blocks count from the first pregap: a raw session's lead-in is not user area.
  const std::int32_t free = std::max(0, medium.capacity - std::max(next, start - 150));
  WriteBE32(&reply[8], static_cast<std::uint32_t>(start));
  WriteBE32(&reply[12], static_cast<std::uint32_t>(next));
  // With start 0, next -150 and capacity 1000 this is 1150. A next address further back in the
  // lead-in gives the same, and one at or past the capacity gives 0.
  WriteBE32(&reply[16], static_cast<std::uint32_t>(free));
  WriteBE32(&reply[24], static_cast<std::uint32_t>(free));
  return reply;
}

// Wraps TrackInformationReply so that a configured fault can withdraw the next writable address.
// The fault is taken before the reply is built, so a command that then fails has asked for it as
// well.
VirtualRecorder::Reply VirtualRecorder::ReadTrackInformation(const Command& command) {
  const bool invalidAddress = faults_.TakeInvalidNextWritableAddress();
  const Reply reply = TrackInformationReply(command);
  // Byte 7 holds the valid bit. With a shorter transfer it did not reach the host's buffer, which
  // may even end before it.
  if (invalidAddress && reply.good && reply.transferred > 7)
    command.data[7] &= static_cast<std::uint8_t>(~0x01);
  return reply;
}

VirtualRecorder::Reply VirtualRecorder::TrackInformationReply(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const Medium& medium = state_.medium;
  const std::uint8_t addressType = command.Byte(1) & 0x03;
  const std::uint32_t number = ReadBE32(&command.cdb[2]);
  const std::size_t allocation = ReadBE16(&command.cdb[7]);
  const DiscStatus status = medium.Status();
  // Just sequentially recorded media have an invisible track; the branches below refuse to
  // describe one on other media.
  const bool writable = (status == DiscStatus::kBlank || status == DiscStatus::kAppendable) &&
                        medium.Traits().recordable && !medium.Traits().randomWritable;
  const RecordedTrack* last = medium.LastTrack();
  const int lastNumber = last ? last->number : 0;

  // Compares addresses, not contents, so the argument must be the element in medium.sessions
  // itself; a copy would not be found and would yield session 1.
  auto sessionOf = [&](const RecordedTrack& wanted) {
    for (const auto& session : medium.sessions) {
      for (const auto& track : session.tracks) {
        if (&track == &wanted) return session.number;
      }
    }
    return 1;
  };

  switch (addressType) {
    case 0: {  // logical block address
      // Signed because the pregap of the first track lies below zero: 0xFFFFFF6A is -150.
      const auto lba = static_cast<std::int32_t>(number);
      if (const RecordedTrack* track = medium.TrackAt(lba)) {
        return SendData(command, TrackInformation(*track, sessionOf(*track)), allocation);
      }
      // Recorded tracks were tried first, so this covers what is unwritten, including the 150
      // blocks of pregap before the next track.
      if (writable && lba >= medium.NextTrackStart() - 150 && lba < medium.capacity) {
        return SendData(command, InvisibleTrackInformation(), allocation);
      }
      return Fail(sense::kInvalidFieldInCdb);
    }
    case 1: {  // track number
      // The invisible track answers to 0xFF and to the number after the last track, such as 6 on a
      // writable disc with five tracks.
      if (number == 0xFF || (writable && number == static_cast<std::uint32_t>(lastNumber + 1))) {
        if (!writable) return Fail(sense::kInvalidFieldInCdb);
        return SendData(command, InvisibleTrackInformation(), allocation);
      }
      if (const RecordedTrack* track = medium.FindTrack(static_cast<int>(number)); track && number > 0) {
        return SendData(command, TrackInformation(*track, sessionOf(*track)), allocation);
      }
      return Fail(sense::kInvalidFieldInCdb);
    }
    case 2: {  // session number
      for (const auto& session : medium.sessions) {
        // A session is described by its first track, so one without tracks is passed over.
        if (static_cast<std::uint32_t>(session.number) == number && !session.tracks.empty()) {
          return SendData(command, TrackInformation(session.tracks.front(), session.number), allocation);
        }
      }
      // One past the known sessions stands for the session that a later write would open.
      if (writable && number == medium.sessions.size() + 1) {
        return SendData(command, InvisibleTrackInformation(), allocation);
      }
      return Fail(sense::kInvalidFieldInCdb);
    }
    default:
      return Fail(sense::kInvalidFieldInCdb);
  }
}

// Makes no readiness check, because a missing medium is itself one of the answers.
VirtualRecorder::Reply VirtualRecorder::ReadFormatCapacities(const Command& command) {
  const std::size_t allocation = ReadBE16(&command.cdb[7]);
  std::vector<std::uint8_t> reply(12, 0);
  auto descriptor = [&reply](std::size_t at, std::uint32_t blocks, std::uint8_t byte4,
                             std::uint32_t parameter) {
    // The first descriptor fits the initial 12 bytes. A second one at 12 grows the reply to 20,
    // and the list length in byte 3 from 8 to 16.
    if (reply.size() < at + 8) reply.resize(at + 8, 0);
    WriteBE32(&reply[at], blocks);
    reply[at + 4] = byte4;
    byte_order::WriteBE24(&reply[at + 5], parameter);
  };
  const Medium& medium = state_.medium;
  if (state_.trayOpen || !medium.Present()) {
    descriptor(4, 0, 0x03, 2048);  // no medium present
  } else {
    const auto capacity = static_cast<std::uint32_t>(medium.capacity);
    // Randomly writable media carry a flag of their own for this; the others count as formatted
    // once they are no longer blank.
    const bool formatted =
        medium.Traits().randomWritable ? medium.formatted : medium.Status() != DiscStatus::kBlank;
    descriptor(4, capacity, formatted ? 0x02 : 0x01, 2048);
    // The format type takes the upper six bits of byte 4, hence the shifts here and below: 0x26
    // becomes 0x98.
    if (medium.type == MediumType::kDvdRam) descriptor(12, capacity, 0x00 << 2, 2048);
    if (medium.type == MediumType::kDvdPlusRw) descriptor(12, capacity, 0x26 << 2, 0);
  }
  reply[3] = static_cast<std::uint8_t>(reply.size() - 4);
  return SendData(command, reply, allocation);
}

VirtualRecorder::Reply VirtualRecorder::ReadBufferCapacity(const Command& command) {
  // Has to come before the fill is read, or the host would get the level of an earlier moment.
  if (config_.timing.realTime) UpdateBuffer();
  const bool blocks = (command.Byte(1) & 0x01) != 0;
  std::vector<std::uint8_t> reply(12, 0);
  WriteBE16(&reply[0], 10);
  // The inner minimum keeps the unsigned difference from wrapping if the fill exceeds the
  // capacity; the result is then 0.
  const std::uint32_t blank = buffer_.Capacity() - std::min(buffer_.Capacity(), buffer_.Fill());
  if (blocks) {
    reply[3] = 0x01;
    // Rounds down to whole blocks, so 5000 free bytes are reported as 2. The total length stays
    // zero in this form.
    WriteBE32(&reply[8], blank / 2048);
  } else {
    WriteBE32(&reply[4], buffer_.Capacity());
    WriteBE32(&reply[8], blank);
  }
  return SendData(command, reply, ReadBE16(&command.cdb[7]));
}

}  // namespace corvane::vr
