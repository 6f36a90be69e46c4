// Recording: SEND CUE SHEET, WRITE (10), SYNCHRONIZE CACHE, CLOSE TRACK/SESSION and OPC.
#include <algorithm>
#include <array>

#include "platform/byte_order.h"
#include "virtual_recorder.h"

namespace corvane::vr {

using byte_order::ReadBE16;
using byte_order::ReadBE24;
using byte_order::ReadBE32;

namespace {

constexpr std::size_t kCdSectorSize = 2352;
constexpr std::size_t kDvdSectorSize = 2048;

// Bytes per block of each data block type of the write parameters page (0 where reserved).
constexpr std::array<std::size_t, 14> kBlockSizes = {2352, 2368, 2448, 2448, 0,    0,    0,
                                                     0,    2048, 2336, 2048, 2056, 2324, 2332};

// Yields 0 for the reserved types and for 14 and 15, which a four-bit type can hold but the table
// does not cover.
std::size_t BlockSizeOfType(std::uint8_t blockType) {
  return blockType < kBlockSizes.size() ? kBlockSizes[blockType] : 0;
}

// One decimal digit per nibble, so 59 becomes 0x59; holds for 0 to 99.
std::uint8_t Bcd(int value) {
  return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

}  // namespace

std::optional<SenseData> VirtualRecorder::CheckWritableMedium() const {
  if (state_.trayOpen) return sense::kNoMediumTrayOpen;
  const Medium& medium = state_.medium;
  if (!medium.Present()) return sense::kNoMediumTrayClosed;
  if (!medium.Traits().recordable) return sense::kCannotWriteIncompatibleFormat;
  // A random-writable medium needs just its format and skips the status test below, so a complete
  // one can still be overwritten.
  if (medium.Traits().randomWritable) {
    if (!medium.formatted) return SenseData{sense::kKeyIllegalRequest, 0x30, 0x10};  // not formatted
    return std::nullopt;
  }
  if (medium.Status() == DiscStatus::kComplete) return sense::kInvalidAddressForWrite;
  return std::nullopt;
}

std::size_t VirtualRecorder::TrackAtOnceBlockSize() const {
  return BlockSizeOfType(writeParameters_[4] & 0x0F);
}

// Keeps the parsed plan in cueSheet_, from which Write later takes the start, block sizes and
// lead-out of the session. It is refused while a job is open because that job may be reading the
// current plan. A sheet that fails to parse leaves an earlier one in place.
VirtualRecorder::Reply VirtualRecorder::SendCueSheet(const Command& command) {
  if (auto unwritable = CheckWritableMedium()) return Fail(*unwritable);
  if (!state_.medium.Traits().isCd) return Fail(sense::kCannotWriteIncompatibleFormat);
  if (WriteType() != 2 || job_.kind != WriteJob::Kind::kNone) return Fail(sense::kCommandSequenceError);
  const std::size_t length = ReadBE24(&command.cdb[6]);
  if (command.direction != DataDirection::kOut || length > command.data.size()) {
    return Fail(sense::kParameterListLengthError);
  }
  const Medium& medium = state_.medium;
  const RecordedTrack* last = medium.LastTrack();
  SenseData failure;
  // The plan begins 150 sectors before the next track start, so a next start of 0 gives -150.
  // Track numbers go on from the last recorded track, or begin at 1.
  auto plan = CueSheetPlan::Parse(command.data.first(length), medium.NextTrackStart() - 150,
                                  (last ? last->number : 0) + 1, medium.capacity, failure);
  if (!plan) return Fail(failure);
  cueSheet_ = std::move(plan);
  Reply reply;
  reply.transferred = static_cast<std::uint32_t>(length);
  return reply;
}

// Decides whether the address and write type fit the open job, opening a job on the first write,
// then hands the data to WriteSectors. Random-writable media never open a job here; session and
// track jobs must be written without gaps.
VirtualRecorder::Reply VirtualRecorder::Write(const Command& command) {
  if (auto unwritable = CheckWritableMedium()) return Fail(*unwritable);
  // Signed, because a session starts below zero: 0xFFFFFF6A is -150.
  const auto lba = static_cast<std::int32_t>(ReadBE32(&command.cdb[2]));
  const std::uint32_t blocks = ReadBE16(&command.cdb[7]);
  // Zero blocks succeed without opening a job, which also keeps the divisor in WriteSectors from
  // being zero.
  if (blocks == 0) return {};
  if (command.direction != DataDirection::kOut) return Fail(sense::kInvalidFieldInCdb);
  const Medium& medium = state_.medium;
  // Summed in 64 bits, so an address near the top of the 32-bit range cannot wrap round to a small
  // one.
  if (std::int64_t{lba} + blocks > medium.capacity) return Fail(sense::kLbaOutOfRange);

  if (medium.Traits().randomWritable) {
    if (lba < 0) return Fail(sense::kLbaOutOfRange);
  } else if (medium.Traits().isCd && WriteType() == 2) {
    if (job_.kind == WriteJob::Kind::kNone) {
      if (!cueSheet_) return Fail(sense::kCommandSequenceError);
      job_.kind = WriteJob::Kind::kSession;
      job_.test = TestWriteOn();
      job_.next = cueSheet_->Start();
    }
    if (job_.kind != WriteJob::Kind::kSession) return Fail(sense::kCommandSequenceError);
    if (lba != job_.next) return Fail(sense::kInvalidAddressForWrite);
    // Ending exactly at the lead-out is allowed; SynchronizeCache takes that position as the sign
    // of a full session.
    if (lba + static_cast<std::int32_t>(blocks) > cueSheet_->LeadOut())
      return Fail(sense::kInvalidAddressForWrite);
  } else if (medium.Traits().isCd && WriteType() == 3) {
    return Fail(sense::kCommandSequenceError);  // raw recording is not simulated
  } else {
    // Reached when the write type was changed while a session job was still open.
    if (job_.kind == WriteJob::Kind::kSession) return Fail(sense::kCommandSequenceError);
    if (job_.kind == WriteJob::Kind::kNone) {
      if (lba != medium.NextTrackStart()) return Fail(sense::kInvalidAddressForWrite);
      const RecordedTrack* last = medium.LastTrack();
      job_.kind = WriteJob::Kind::kTrack;
      job_.test = TestWriteOn() && medium.Traits().isCd;
      job_.next = lba;
      job_.track = RecordedTrack{};
      job_.track.number = (last ? last->number : 0) + 1;
      job_.track.start = lba;
      // Bit 0x04 of the control nibble marks a data track, so media other than CD always get it.
      job_.track.control = medium.Traits().isCd ? (writeParameters_[3] & 0x0F) : 0x04;
      const bool data = !medium.Traits().isCd || (job_.track.control & 0x04) != 0;
      const std::uint8_t blockType = writeParameters_[4] & 0x0F;
      // With control 4, block type 8 gives Mode 1 and type 10 gives Mode 2, though both carry 2048
      // bytes.
      job_.track.mode = !data                                       ? TrackMode::kAudio
                        : (blockType == 8 || !medium.Traits().isCd) ? TrackMode::kMode1
                                                                    : TrackMode::kMode2;
    }
    if (lba != job_.next) return Fail(sense::kInvalidAddressForWrite);
  }
  return WriteSectors(command, lba, blocks);
}

// Settles the size, the medium faults and the buffer for the whole command before the first sector
// is stored, so a refused command leaves the image untouched.
VirtualRecorder::Reply VirtualRecorder::WriteSectors(const Command& command, std::int32_t lba,
                                                     std::uint32_t blocks) {
  const Medium& medium = state_.medium;
  const bool cd = medium.Traits().isCd;
  // Sizes are held per block because one command in a session may cross cue sheet entries with
  // different block sizes.
  std::vector<std::size_t> sizes(blocks);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    if (!cd) {
      sizes[i] = kDvdSectorSize;
    } else if (job_.kind == WriteJob::Kind::kSession) {
      sizes[i] = cueSheet_->BlockSizeAt(lba + static_cast<std::int32_t>(i));
    } else {
      sizes[i] = TrackAtOnceBlockSize();
    }
  }
  std::size_t expected = 0;
  for (const auto size : sizes) expected += size;
  if (command.data.size() != expected) {
    // A whole number of blocks of another size: the track was meant in another mode.
    const std::size_t perBlock = command.data.size() / blocks;
    // For 16 blocks of type 8, 32768 bytes are expected. 37376 bytes make 2336 a block, a known
    // size, so the mode is blamed; 30000 make 1875, which is no block size, so the command is.
    const bool otherBlockSize =
        command.data.size() % blocks == 0 &&
        (perBlock == kDvdSectorSize ||
         std::find(std::begin(kBlockSizes), std::end(kBlockSizes), perBlock) != std::end(kBlockSizes));
    return Fail(otherBlockSize ? sense::kIllegalModeForTrack : sense::kInvalidFieldInCdb);
  }
  if (faults_.HasMediumError(lba, static_cast<std::int32_t>(blocks))) {
    SpoilMedium();
    return Fail(sense::kWriteError);
  }
  if (config_.timing.realTime) {
    if (auto lost = StreamIntoBuffer(static_cast<std::uint32_t>(expected))) {
      SpoilMedium();
      return Fail(*lost);
    }
  }
  // Outside a track job the mode is not known here, and StoreSector then goes by block size alone:
  // 2048 bytes become Mode 1.
  const TrackMode mode = job_.kind == WriteJob::Kind::kTrack ? job_.track.mode : TrackMode::kAudio;
  // A test write passes the same checks and buffer timing and still advances job_.next, but stores
  // nothing.
  const bool test = job_.kind != WriteJob::Kind::kNone && job_.test;
  std::size_t offset = 0;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const auto block = command.data.subspan(offset, sizes[i]);
    if (!test) StoreSector(lba + static_cast<std::int32_t>(i), block, mode);
    offset += sizes[i];
  }
  // Moved on only after success, so a write refused for its size can be repeated at the same
  // address.
  if (job_.kind != WriteJob::Kind::kNone) job_.next = lba + static_cast<std::int32_t>(blocks);
  Reply reply;
  reply.transferred = static_cast<std::uint32_t>(expected);
  return reply;
}

void VirtualRecorder::StoreSector(std::int32_t lba, std::span<const std::uint8_t> block, TrackMode mode) {
  if (!state_.medium.Traits().isCd) {
    image_.Write(lba, kDvdSectorSize, block);
    return;
  }
  // Bytes past 2352 are dropped: a 2448-byte block loses its last 96.
  if (block.size() >= kCdSectorSize) {
    image_.Write(lba, kCdSectorSize, block.first(kCdSectorSize));
    return;
  }
  // User data only: the drive adds sync and header (EDC/ECC are left zero).
  std::array<std::uint8_t, kCdSectorSize> sector{};
  // The sync pattern is a zero, ten 0xFF and a zero; the cleared array already supplies bytes 0
  // and 11.
  std::fill(sector.begin() + 1, sector.begin() + 11, std::uint8_t{0xFF});
  // The header counts minutes, seconds and frames from 150 sectors before address 0, at 75 frames
  // a second: address 0 gives 150, which is 00:02:00.
  const std::int32_t a = lba + 150;
  sector[12] = Bcd(a / 4500);
  sector[13] = Bcd(a / 75 % 60);
  sector[14] = Bcd(a % 75);
  const bool mode2 = mode == TrackMode::kMode2 || block.size() != 2048;
  sector[15] = mode2 ? 2 : 1;
  // Mode 2 blocks of 2048 or 2324 bytes come without the 8-byte subheader, so they go after its
  // place at 24. The others start right after the header at 16; 2336 bytes from there end exactly
  // at 2352.
  const std::size_t at = (block.size() == 2048 && mode2) || block.size() == 2324 ? 24 : 16;
  std::copy(block.begin(), block.end(), sector.begin() + static_cast<std::ptrdiff_t>(at));
  image_.Write(lba, kCdSectorSize, sector);
}

// Sets underrun_ but never clears it, so a loss seen here is still there for the next
// StreamIntoBuffer to report. SpoilMedium and SynchronizeCache clear it.
void VirtualRecorder::UpdateBuffer() {
  if (buffer_.Advance(clock_->NowMs(), BytesPerSecond()) && !BufeOn()) underrun_ = true;
}

std::optional<SenseData> VirtualRecorder::StreamIntoBuffer(std::uint32_t bytes) {
  UpdateBuffer();
  if (underrun_) return sense::kLossOfStreaming;
  if (const std::int64_t wait = buffer_.WaitForRoom(bytes, BytesPerSecond()); wait > 0) {
    // The host is held back until there is room, and the buffer is then brought up to the new time
    // before the bytes are added.
    clock_->SleepMs(wait);
    UpdateBuffer();
  }
  buffer_.Add(bytes, clock_->NowMs());
  return std::nullopt;
}

void VirtualRecorder::SpoilMedium() {
  // Both flags are read before job_ is cleared, as the decision to spoil depends on them. Test
  // writes and random-writable media lose the job but are not marked spoiled.
  const bool wasWriting = job_.kind != WriteJob::Kind::kNone;
  const bool test = job_.test;
  job_ = {};
  cueSheet_.reset();
  buffer_.Stop();
  underrun_ = false;
  if (wasWriting && !test && !state_.medium.Traits().randomWritable) {
    state_.medium.spoiled = true;
    SaveState();
  }
}

// Does nothing without a track job, so CloseTrackSession can call it unconditionally. The end is
// exclusive: a track from 0 with 96 blocks written ends at 96.
void VirtualRecorder::CommitOpenTrack() {
  if (job_.kind != WriteJob::Kind::kTrack) return;
  RecordedTrack track = job_.track;
  const bool test = job_.test;
  track.end = job_.next;
  job_ = {};
  // A job whose first write failed has equal start and end and leaves no track behind.
  if (test || track.end == track.start) return;
  if (state_.medium.Traits().isCd) {
    // Index 0 marks a 150-sector pregap: a track starting at 0 has it at -150.
    track.indexes = {{0, track.start - 150}, {1, track.start}};
  } else {
    track.indexes = {{1, track.start}};
  }
  auto& sessions = state_.medium.sessions;
  // The first track after a closed session opens a new one, which stays open until CloseSession.
  if (sessions.empty() || sessions.back().closed) {
    RecordedSession session;
    session.number = static_cast<int>(sessions.size()) + 1;
    sessions.push_back(session);
  }
  sessions.back().tracks.push_back(std::move(track));
  SaveState();
}

// Needs cueSheet_ set and a session job written up to the lead-out. The session is added already
// closed, with its tracks taken from the plan rather than from what was written.
void VirtualRecorder::CompleteSession() {
  const bool test = job_.test;
  job_ = {};
  if (!test) {
    auto& sessions = state_.medium.sessions;
    RecordedSession session;
    session.number = static_cast<int>(sessions.size()) + 1;
    session.closed = true;
    session.leadOut = cueSheet_->LeadOut();
    session.tracks = cueSheet_->Tracks();
    sessions.push_back(std::move(session));
    state_.medium.finalized = !MultiSessionAllowed();
    SaveState();
  }
  // Dropped last, as the lead-out and tracks are read from it above. A test run drops it too, so
  // the real recording needs its cue sheet sent again.
  cueSheet_.reset();
}

// Needs at least one session; CloseTrackSession makes sure of an open one first.
void VirtualRecorder::CloseSession(bool allowNext) {
  auto& session = state_.medium.sessions.back();
  session.closed = true;
  session.leadOut = session.tracks.empty() ? 0 : session.tracks.back().end;
  state_.medium.finalized = !allowNext;
  SaveState();
}

VirtualRecorder::Reply VirtualRecorder::SynchronizeCache(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const bool immediate = (command.Byte(1) & 0x02) != 0;
  if (config_.timing.realTime && buffer_.Streaming()) {
    // Advance is called directly and its result ignored: a buffer that runs empty at this point is
    // the end of the data, not a loss of streaming.
    buffer_.Advance(clock_->NowMs(), BytesPerSecond());
    const std::int64_t drain = buffer_.TimeToDrain(BytesPerSecond());
    if (immediate) {
      // The reply goes out at once and the drive reports busy for the drain time, while the track
      // or session below is committed without waiting.
      StartBusy(sense::kLongWriteInProgress, static_cast<std::uint32_t>(drain));
    } else {
      clock_->SleepMs(drain);
    }
  }
  buffer_.Stop();
  underrun_ = false;
  // A track ends at any synchronize, and the next write starts a new one. A session short of its
  // lead-out stays open and can be continued.
  if (job_.kind == WriteJob::Kind::kTrack) {
    CommitOpenTrack();
  } else if (job_.kind == WriteJob::Kind::kSession && job_.next == cueSheet_->LeadOut()) {
    CompleteSession();
  }
  return {};
}

VirtualRecorder::Reply VirtualRecorder::CloseTrackSession(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const bool immediate = (command.Byte(1) & 0x01) != 0;
  const std::uint8_t function = command.Byte(2) & 0x07;
  if (function != 1 && function != 2) return Fail(sense::kInvalidFieldInCdb);
  if (job_.kind == WriteJob::Kind::kSession) return Fail(sense::kCommandSequenceError);
  // Read before CommitOpenTrack clears the job. A test track leaves no session to close, and this
  // flag lets the close succeed all the same.
  const bool test = job_.kind == WriteJob::Kind::kTrack && job_.test;
  buffer_.Stop();
  CommitOpenTrack();
  if (function == 2) {
    if (state_.medium.HasOpenSession()) {
      CloseSession(MultiSessionAllowed());
    } else if (!test && !TestWriteOn()) {
      return Fail(sense::kCommandSequenceError);  // nothing recorded to close
    }
    // Closing a session takes this time, closing a track none. An immediate close turns it into a
    // busy period even when timing is not real.
    const std::uint32_t duration = config_.timing.closeSessionMs;
    if (immediate) {
      StartBusy(sense::kOperationInProgress, duration);
    } else if (config_.timing.realTime) {
      clock_->SleepMs(duration);
    }
  }
  return {};
}

VirtualRecorder::Reply VirtualRecorder::SendOpcInformation(const Command& command) {
  if (auto unwritable = CheckWritableMedium()) return Fail(*unwritable);
  // Calibration is just a delay, taken when bit 0 of byte 1 asks for it; parameter data sent with
  // the command is not looked at.
  if ((command.Byte(1) & 0x01) != 0 && config_.timing.realTime) clock_->SleepMs(config_.timing.opcMs);
  return {};
}

}  // namespace corvane::vr
