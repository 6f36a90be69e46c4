// Recording: SEND CUE SHEET, WRITE (10), SYNCHRONIZE CACHE, CLOSE TRACK/SESSION and OPC.
#include <algorithm>
#include <array>
#include <numeric>

#include "cd_sector.h"
#include "disc_identity_codes.h"
#include "platform/byte_order.h"
#include "problem_report.h"
#include "virtual_recorder.h"

namespace corvane::vr {

using byte_order::ReadBE16;
using byte_order::ReadBE24;
using byte_order::ReadBE32;

namespace {

constexpr std::size_t kDvdSectorSize = 2048;
// Write types as WriteType() reads them from the page; on a CD that is not randomly writable, any
// value but these two is handled as track at once.
constexpr std::uint8_t kSessionAtOnce = 2;
constexpr std::uint8_t kRaw = 3;
// A raw session may run its own lead-out past the last possible lead-out start.
constexpr std::int32_t kRawLeadOutRoom = 6750;
// A CD numbers its tracks 1 to 99.
constexpr int kLastCdTrack = 99;

// Bytes per block of each data block type of the write parameters page (0 where reserved).
constexpr std::array<std::size_t, 14> kBlockSizes = {2352, 2368, 2448, 2448, 0,    0,    0,
                                                     0,    2048, 2336, 2048, 2056, 2324, 2332};

// The type comes from a four-bit field, so 14 and 15 lie past the table; they give 0, like the
// reserved entries.
std::size_t BlockSizeOfType(std::uint8_t blockType) {
  return blockType < kBlockSizes.size() ? kBlockSizes[blockType] : 0;
}

// Zero is ruled out first because the table holds zeros for reserved types, and the search would
// find them.
bool IsBlockSize(std::size_t size) {
  return size != 0 && std::find(kBlockSizes.begin(), kBlockSizes.end(), size) != kBlockSizes.end();
}

}  // namespace

// Checks run from the drive to the disc: tray, presence, recordable, then the disc's state. A
// randomly writable disc is judged by its formatting alone and returns before the completeness
// test, so a complete status does not stop it from being overwritten.
std::optional<SenseData> VirtualRecorder::CheckWritableMedium() const {
  if (state_.trayOpen) return sense::kNoMediumTrayOpen;
  const Medium& medium = state_.medium;
  if (!medium.Present()) return sense::kNoMediumTrayClosed;
  if (!medium.Traits().recordable) return sense::kCannotWriteIncompatibleFormat;
  if (medium.Traits().randomWritable) {
    if (!medium.formatted) return SenseData{sense::kKeyIllegalRequest, 0x30, 0x10};  // not formatted
    return std::nullopt;
  }
  if (medium.Status() == DiscStatus::kComplete) return sense::kInvalidAddressForWrite;
  return std::nullopt;
}

// The block type is the low four bits of byte 4; type 8, for example, gives 2048 bytes.
std::size_t VirtualRecorder::PageBlockSize() const {
  return BlockSizeOfType(writeParameters_[4] & 0x0F);
}

// Checks a cue sheet and keeps it as the plan for the session at once that follows. The recording
// itself starts with the first WRITE (10). A sheet that is refused leaves an earlier accepted one
// in place, since cueSheet_ is assigned only at the end.
VirtualRecorder::Reply VirtualRecorder::SendCueSheet(const Command& command) {
  if (auto unwritable = CheckWritableMedium()) return Fail(*unwritable);
  if (!state_.medium.Traits().isCd) return Fail(sense::kCannotWriteIncompatibleFormat);
  // Refusing a sheet during a recording keeps the one that AcceptSessionAtOnceWrite, WriteSectors
  // and AwaitingData go by from changing under them.
  if (WriteType() != kSessionAtOnce || job_.kind != WriteJob::Kind::kNone) {
    return Fail(sense::kCommandSequenceError);
  }
  const std::size_t length = ReadBE24(&command.cdb[6]);
  if (command.direction != DataDirection::kOut || length > command.data.size()) {
    return Fail(sense::kParameterListLengthError);
  }
  const Medium& medium = state_.medium;
  const RecordedTrack* last = medium.LastTrack();
  SenseData failure;
  // The session begins 150 sectors before the next track's start, so a next start of 0 gives -150.
  // Track numbers go on from the last recorded track, or begin at 1.
  auto plan = CueSheetPlan::Parse(command.data.first(length), medium.NextTrackStart() - 150,
                                  (last ? last->number : 0) + 1, medium.capacity, failure);
  if (!plan) return Fail(failure);
  if (plan->TextLeadIn()) {
    // A drive that cannot write R-W in the lead-in refuses the lead-in's data form.
    if (!config_.cdText) return Fail(sense::kInvalidFieldInParameterList);
    plan->SetLeadInStart(medium.NextLeadInStart());
  }
  cueSheet_ = std::move(plan);
  Reply reply;
  reply.transferred = static_cast<std::uint32_t>(length);
  return reply;
}

// Checks what is common to all recording modes, lets the Accept method of the mode in force check
// the address and start the job, then leaves the data to WriteSectors.
VirtualRecorder::Reply VirtualRecorder::Write(const Command& command) {
  if (auto unwritable = CheckWritableMedium()) return Fail(*unwritable);
  const auto lba = static_cast<std::int32_t>(ReadBE32(&command.cdb[2]));
  const std::uint32_t blocks = ReadBE16(&command.cdb[7]);
  // No blocks is a success and starts no recording. The return also keeps zero from reaching
  // WriteSectors, which divides by the count.
  if (blocks == 0) return {};
  if (command.direction != DataDirection::kOut) return Fail(sense::kInvalidFieldInCdb);
  const Medium& medium = state_.medium;
  const bool cd = medium.Traits().isCd;
  const bool raw = cd && WriteType() == kRaw;
  // Added in 64 bits, since a large address plus the count could overflow 32. With a capacity of
  // 360000, ten blocks at 359990 just fit; a raw write may run on to 366750.
  if (std::int64_t{lba} + blocks > medium.capacity + (raw ? kRawLeadOutRoom : 0)) {
    return Fail(sense::kLbaOutOfRange);
  }

  // Noted before the Accept methods run, as they set job_.kind with the first write.
  const bool starting = job_.kind == WriteJob::Kind::kNone;
  std::optional<SenseData> refused;
  // A randomly writable disc has no write job: the kind stays kNone and sectors may be written in
  // any order from address 0 up.
  if (medium.Traits().randomWritable) {
    if (lba < 0) refused = sense::kLbaOutOfRange;
  } else if (cd && WriteType() == kSessionAtOnce) {
    refused = AcceptSessionAtOnceWrite(lba, blocks);
  } else if (raw) {
    refused = AcceptRawWrite(lba);
  } else {
    refused = AcceptTrackAtOnceWrite(lba);
  }
  if (refused) return Fail(*refused);
  Reply reply = WriteSectors(command, lba, blocks);
  // A first write the drive refused starts no recording.
  if (starting && !reply.good && reply.sense.key == sense::kKeyIllegalRequest) EndJob();
  return reply;
}

// The first write must come at the start of an accepted cue sheet and turns it into a job; later
// ones must follow on without a gap.
std::optional<SenseData> VirtualRecorder::AcceptSessionAtOnceWrite(std::int32_t lba, std::uint32_t blocks) {
  if (job_.kind == WriteJob::Kind::kNone) {
    if (!cueSheet_) return sense::kCommandSequenceError;
    if (lba != cueSheet_->Start()) return sense::kInvalidAddressForWrite;
    job_.kind = WriteJob::Kind::kSession;
    job_.test = TestWriteOn();
    job_.next = lba;
    job_.leadIn = CdTextLeadIn{};
  }
  // Reached when the page was switched to session at once while a recording of another kind is
  // still open.
  if (job_.kind != WriteJob::Kind::kSession) return sense::kCommandSequenceError;
  if (lba != job_.next) return sense::kInvalidAddressForWrite;
  // A write may end exactly at the lead-out: with the lead-out at 1000 and the next address 990,
  // 10 blocks pass and 11 are refused.
  if (lba + static_cast<std::int32_t>(blocks) > cueSheet_->LeadOut()) return sense::kInvalidAddressForWrite;
  return std::nullopt;
}

std::optional<SenseData> VirtualRecorder::AcceptRawWrite(std::int32_t lba) {
  const Medium& medium = state_.medium;
  if (job_.kind == WriteJob::Kind::kNone) {
    // A raw session is a whole session, from its lead-in on.
    if (medium.HasOpenSession()) return sense::kCommandSequenceError;
    if (lba != medium.NextLeadInStart()) return sense::kInvalidAddressForWrite;
    job_.kind = WriteJob::Kind::kRaw;
    job_.test = TestWriteOn();
    job_.next = lba;
    // The raw session is given the address 150 sectors before the next track's start, the same one
    // that SendCueSheet passes to its parser.
    job_.raw.emplace(medium.NextTrackStart() - 150);
  }
  if (job_.kind != WriteJob::Kind::kRaw) return sense::kCommandSequenceError;
  if (lba != job_.next) return sense::kInvalidAddressForWrite;
  return std::nullopt;
}

// The first write opens a track at the next free track start and fixes its number, control bits,
// mode and codes from the page as it stands. Later changes to the page do not alter the open
// track.
std::optional<SenseData> VirtualRecorder::AcceptTrackAtOnceWrite(std::int32_t lba) {
  const Medium& medium = state_.medium;
  if (job_.kind == WriteJob::Kind::kNone) {
    if (lba != medium.NextTrackStart()) return sense::kInvalidAddressForWrite;
    const bool cd = medium.Traits().isCd;
    const RecordedTrack* last = medium.LastTrack();
    // The limit holds for CDs only; other media go on numbering.
    if (cd && last && last->number >= kLastCdTrack) return sense::kNoMoreTrackReservations;
    job_.kind = WriteJob::Kind::kTrack;
    // The test-write bit counts only on a CD; on other media the track is recorded.
    job_.test = TestWriteOn() && cd;
    job_.next = lba;
    job_.track = RecordedTrack{};
    job_.track.number = (last ? last->number : 0) + 1;
    job_.track.start = lba;
    job_.track.control = cd ? (writeParameters_[3] & 0x0F) : 0x04;
    const bool data = !cd || (job_.track.control & 0x04) != 0;
    const std::uint8_t blockType = writeParameters_[4] & 0x0F;
    // Control bit 0x04 marks data. On a CD, control 0 gives audio, control 4 with block type 8
    // gives mode 1, and control 4 with block type 10 gives mode 2. Other media are always mode 1
    // data.
    job_.track.mode = !data                     ? TrackMode::kAudio
                      : (blockType == 8 || !cd) ? TrackMode::kMode1
                                                : TrackMode::kMode2;
    // The page's codes as the track begins are the ones its Q carries; MODE SELECT checked them.
    if (cd) {
      job_.catalog = PageCodes::Catalog(writeParameters_).value_or(std::string());
      if (!data) job_.track.isrc = PageCodes::Isrc(writeParameters_).value_or(std::string());
    }
  }
  if (job_.kind != WriteJob::Kind::kTrack) return sense::kCommandSequenceError;
  // Applies to the first write too, where job_.next was just set to the same address.
  if (lba != job_.next) return sense::kInvalidAddressForWrite;
  return std::nullopt;
}

// Works in stages: block sizes, data length, which blocks to keep, faults, buffer timing, storage.
// job_.next and job_.raw move on only after all have passed, so a write refused for its length can
// be sent again at the same address.
VirtualRecorder::Reply VirtualRecorder::WriteSectors(const Command& command, std::int32_t lba,
                                                     std::uint32_t blocks) {
  const Medium& medium = state_.medium;
  std::vector<std::size_t> sizes(blocks);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    if (!medium.Traits().isCd) {
      sizes[i] = kDvdSectorSize;
    } else if (job_.kind == WriteJob::Kind::kSession) {
      // Looked up sector by sector, because the cue sheet may give different sizes within one
      // write.
      sizes[i] = cueSheet_->BlockSizeAt(lba + static_cast<std::int32_t>(i));
    } else {
      sizes[i] = PageBlockSize();
    }
  }
  const std::size_t expected = std::accumulate(sizes.begin(), sizes.end(), std::size_t{0});
  if (command.data.size() != expected) {
    // A whole number of blocks of another size: the track was meant in another mode.
    const bool otherBlockSize =
        command.data.size() % blocks == 0 && IsBlockSize(command.data.size() / blocks);
    // If the page says 2048 and ten blocks arrive as 23520 bytes, each is 2352, a known size, so
    // the mode is blamed. 23000 bytes would make 2300 each, which no type has, so the CDB is.
    return Fail(otherBlockSize ? sense::kIllegalModeForTrack : sense::kInvalidFieldInCdb);
  }

  // A raw session's blocks say themselves where they lie; only the program area is kept.
  std::vector<bool> keep(blocks, true);
  // The blocks are taken into a copy, which replaces job_.raw only after the write succeeds. A
  // refusal halfway through thus leaves the job's raw session as it was.
  std::optional<RawSession> raw = job_.raw;
  if (job_.kind == WriteJob::Kind::kRaw) {
    std::size_t offset = 0;
    for (std::uint32_t i = 0; i < blocks; ++i) {
      const std::int32_t address = lba + static_cast<std::int32_t>(i);
      const auto area = raw->Take(address, command.data.subspan(offset, sizes[i]));
      // Write let raw addresses run past the capacity for the sake of the lead-out; program
      // sectors there are still refused.
      if (area == RawSession::Area::kProgram && address >= medium.capacity)
        return Fail(sense::kLbaOutOfRange);
      keep[i] = area == RawSession::Area::kProgram;
      offset += sizes[i];
    }
  } else if (job_.kind == WriteJob::Kind::kSession && lba < cueSheet_->ProgramStart()) {
    // The lead-in is not kept in the image; its CD-TEXT packs are, once their CRCs hold.
    std::size_t offset = 0;
    // One write may straddle the border: its blocks before the program start go to the CD-TEXT
    // reader, the rest are stored.
    for (std::uint32_t i = 0; i < blocks; ++i) {
      if (lba + static_cast<std::int32_t>(i) < cueSheet_->ProgramStart()) {
        keep[i] = false;
        if (!job_.leadIn.Take(command.data.subspan(offset, sizes[i]))) return Fail(sense::kInvalidFieldInParameterList);
      }
      offset += sizes[i];
    }
  }

  // Checked before anything is stored, so no sector of the failing write reaches the image, not
  // even those ahead of the bad address.
  if (faults_.HasMediumError(lba, static_cast<std::int32_t>(blocks))) {
    SpoilMedium();
    return Fail(sense::kWriteError);
  }
  // Buffer timing is modelled in real-time mode only; otherwise the buffer never streams and no
  // underrun can arise.
  if (config_.timing.realTime) {
    if (auto lost = StreamIntoBuffer(static_cast<std::uint32_t>(expected))) {
      SpoilMedium();
      return Fail(*lost);
    }
  }
  const TrackMode mode = job_.kind == WriteJob::Kind::kTrack ? job_.track.mode : TrackMode::kAudio;
  // A test recording passes the same checks, faults and timing, but touches neither the image nor
  // the layout.
  const bool test = job_.kind != WriteJob::Kind::kNone && job_.test;
  if (!test) {
    // The unfinished mark also tells that BeginRecording has run, so the layout is saved once per
    // recording and not with every write.
    if (job_.kind != WriteJob::Kind::kNone && !state_.medium.unfinished) BeginRecording();
    if (const auto failure = StoreBlocks(lba, command.data, sizes, keep, mode)) {
      // The image could not take the sectors (disk full, folder gone): the disc is as good as spoiled.
      ReportProblem("cannot write " + image_.Path().string() + ": " + failure.message());
      SpoilMedium();
      return Fail(sense::kWriteError);
    }
  }
  if (job_.kind != WriteJob::Kind::kNone) job_.next = lba + static_cast<std::int32_t>(blocks);
  job_.raw = std::move(raw);
  Reply reply;
  reply.transferred = static_cast<std::uint32_t>(expected);
  return reply;
}

// Takes one of two ways: blocks that are already whole sectors and all kept go straight to the
// image. Otherwise they are converted and gathered in staging_, and each unbroken run is written
// at its own address.
std::error_code VirtualRecorder::StoreBlocks(std::int32_t lba, std::span<const std::uint8_t> data,
                                             std::span<const std::size_t> sizes,
                                             const std::vector<bool>& keep, TrackMode mode) {
  const bool cd = state_.medium.Traits().isCd;
  const std::size_t sectorSize = cd ? kCdSectorSize : kDvdSectorSize;
  const bool wholeSectors =
      std::all_of(sizes.begin(), sizes.end(), [sectorSize](std::size_t size) { return size == sectorSize; });
  if (wholeSectors && std::find(keep.begin(), keep.end(), false) == keep.end()) {
    return image_.Write(lba, sectorSize, data);  // the blocks are the sectors: no copy
  }
  staging_.clear();
  std::int32_t runStart = lba;
  // An empty run counts as stored, so this may be called after every dropped block and once more
  // at the end. Clearing a vector keeps its memory, which the next run reuses.
  auto storeRun = [&] {
    const std::error_code failure =
        staging_.empty() ? std::error_code{} : image_.Write(runStart, sectorSize, staging_);
    staging_.clear();
    return failure;
  };
  std::size_t offset = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::int32_t address = lba + static_cast<std::int32_t>(i);
    const auto block = data.subspan(offset, sizes[i]);
    offset += sizes[i];
    // A dropped block ends the run, as the sectors after it belong at a later address. With 102
    // dropped from 100 to 104, one write goes to 100 and one to 103, two sectors each.
    if (!keep[i]) {
      if (const auto failure = storeRun()) return failure;
      continue;
    }
    if (staging_.empty()) runStart = address;
    if (!cd || block.size() >= kCdSectorSize) {
      // A 2448-byte block keeps its first 2352 bytes and loses 96.
      const auto sector = block.first(sectorSize);  // a raw block's sub-channel is not kept
      staging_.insert(staging_.end(), sector.begin(), sector.end());
    } else {
      const auto sector = SectorFromUserData(address, block, mode);
      staging_.insert(staging_.end(), sector.begin(), sector.end());
    }
  }
  // The last run has no dropped block after it to trigger its write.
  return storeRun();
}

// Once a session has reached its lead-out, or a raw one has started it, an empty buffer is the
// normal end and no underrun.
bool VirtualRecorder::AwaitingData() const {
  switch (job_.kind) {
    case WriteJob::Kind::kTrack:
      return true;  // the drive learns where the track ends only from the flush
    case WriteJob::Kind::kSession:
      return job_.next < cueSheet_->LeadOut();
    case WriteJob::Kind::kRaw:
      return !job_.raw->LeadOutStarted();
    default:
      return false;
  }
}

void VirtualRecorder::UpdateBuffer() {
  // Advance stands first because it must run on each call to drain the buffer, whatever the other
  // tests say. The flag stays set until SpoilMedium or SynchronizeCache clears it, so an underrun
  // noticed here is still reported by a later command.
  if (buffer_.Advance(clock_->NowMs(), BytesPerSecond()) && !BufeOn() && AwaitingData()) underrun_ = true;
}

std::optional<SenseData> VirtualRecorder::StreamIntoBuffer(std::uint32_t bytes) {
  UpdateBuffer();
  if (underrun_) return sense::kLossOfStreaming;
  // With a capacity of 1,000,000 bytes and 990,000 in the buffer, adding 20,480 is 10,480 too
  // many; at 1,000,000 bytes a second that means a wait of 11 ms.
  if (const std::int64_t wait = buffer_.WaitForRoom(bytes, BytesPerSecond()); wait > 0) {
    clock_->SleepMs(wait);
    // Drains what was recorded during the sleep; without this the new bytes would be added to the
    // old fill and exceed the capacity.
    UpdateBuffer();
  }
  buffer_.Add(bytes, clock_->NowMs());
  return std::nullopt;
}

// Ends a recording that failed. The job's kind and test flag are read first, because EndJob clears
// them. A test recording or a randomly writable disc is not spoiled, and needs no save, as neither
// puts an unfinished mark in the layout.
void VirtualRecorder::SpoilMedium() {
  const bool wasWriting = job_.kind != WriteJob::Kind::kNone;
  const bool test = job_.test;
  EndJob();
  cueSheet_.reset();
  buffer_.Stop();
  underrun_ = false;
  if (wasWriting && !test && !state_.medium.Traits().randomWritable) {
    state_.medium.spoiled = true;
    SaveState();
  }
}

void VirtualRecorder::BeginRecording() {
  UnfinishedRecording unfinished;
  switch (job_.kind) {
    case WriteJob::Kind::kTrack:
      unfinished = {UnfinishedRecording::Kind::kTrackAtOnce, job_.track};
      break;
    case WriteJob::Kind::kSession:
      unfinished.kind = UnfinishedRecording::Kind::kSessionAtOnce;
      break;
    case WriteJob::Kind::kRaw:
      unfinished.kind = UnfinishedRecording::Kind::kRaw;
      break;
    case WriteJob::Kind::kNone:
      return;
  }
  // Locked before the layout tells, so that no other recorder takes the recording for a dead one.
  recordingLock_.emplace(folder_);
  state_.medium.unfinished = unfinished;
  SaveState();
}

// Clears the job, the unfinished mark and the lock together but saves nothing. Callers copy what
// they still need from job_ beforehand and save the layout once they have recorded the outcome.
void VirtualRecorder::EndJob() {
  job_ = {};
  state_.medium.unfinished.reset();
  recordingLock_.reset();
}

// A test recording leaves no trace on the disc whichever branch it takes: CommitOpenTrack,
// FinishSession and SpoilMedium each look at the job's test flag.
void VirtualRecorder::StopRecording() {
  switch (job_.kind) {
    case WriteJob::Kind::kTrack:
      // Only the flush tells the drive where a track at once ends.
      CommitOpenTrack(true);
      break;
    case WriteJob::Kind::kSession:
      // With the whole program area in, the drive writes the lead-out by itself.
      if (job_.next == cueSheet_->LeadOut()) {
        FinishSession(cueSheet_->LeadOut(), cueSheet_->Tracks(), cueSheet_->Catalog(), job_.leadIn.Packs());
      } else {
        SpoilMedium();
      }
      break;
    case WriteJob::Kind::kRaw:
      if (job_.raw->LeadOutStarted()) {
        FinishSession(job_.raw->LeadOut(), job_.raw->Tracks());
      } else {
        SpoilMedium();
      }
      break;
    case WriteJob::Kind::kNone:
      break;
  }
}

void VirtualRecorder::RecoverUnfinishedRecording() {
  // Copied, since the mark is cleared on the next line while its kind and track are still needed.
  const UnfinishedRecording unfinished = *state_.medium.unfinished;
  state_.medium.unfinished.reset();
  if (unfinished.kind == UnfinishedRecording::Kind::kTrackAtOnce) {
    RecordedTrack track = unfinished.track;
    // The image may end before the track starts if none of its sectors were stored. With a start
    // of 5000 and an image end of 4800, the track ends at 5000, is empty, and AppendTrack drops
    // it.
    track.end =
        std::max(track.start, image_.End(state_.medium.Traits().isCd ? kCdSectorSize : kDvdSectorSize));
    track.damaged = true;
    AppendTrack(std::move(track));
  } else {
    // Its lead-in is written and its lead-out never will be.
    state_.medium.spoiled = true;
  }
  SaveState();
}

void VirtualRecorder::CommitOpenTrack(bool damaged) {
  // Lets CloseTrackSession call this without first checking for an open track.
  if (job_.kind != WriteJob::Kind::kTrack) return;
  RecordedTrack track = job_.track;
  const std::string catalog = job_.catalog;
  const bool test = job_.test;
  // job_.next is the address after the last accepted block, so the end is exclusive.
  track.end = job_.next;
  track.damaged = damaged;
  EndJob();
  if (test) return;
  // Worked out before the track is moved away. AppendTrack drops an empty track and opens no
  // session for it, so sessions.back() may be used only when something was written.
  const bool written = track.end != track.start;
  AppendTrack(std::move(track));
  // A session's catalog number is the one its first track was written with.
  if (written && state_.medium.sessions.back().tracks.size() == 1) state_.medium.sessions.back().catalog = catalog;
  SaveState();
}

void VirtualRecorder::AppendTrack(RecordedTrack track) {
  // Returns before a session is opened, so an empty track cannot leave an empty session behind.
  if (track.end == track.start) return;
  if (state_.medium.Traits().isCd) {
    // On a CD, index 0 marks the pregap 150 sectors ahead: a track that starts at 5000 gets index
    // 0 at 4850.
    track.indexes = {{0, track.start - 150}, {1, track.start}};
  } else {
    track.indexes = {{1, track.start}};
  }
  auto& sessions = state_.medium.sessions;
  // A track joins the last session while that is open; otherwise a new one is started, numbered
  // from 1.
  if (sessions.empty() || sessions.back().closed) {
    RecordedSession session;
    session.number = static_cast<int>(sessions.size()) + 1;
    sessions.push_back(session);
  }
  sessions.back().tracks.push_back(std::move(track));
}

// The tracks, catalog and CD-TEXT come in by value, which matters because EndJob and the reset of
// cueSheet_ clear the objects that callers took them from.
void VirtualRecorder::FinishSession(std::int32_t leadOut, std::vector<RecordedTrack> tracks,
                                    std::string catalog, std::vector<std::uint8_t> cdText) {
  const bool test = job_.test;
  EndJob();
  cueSheet_.reset();
  if (test) return;
  auto& sessions = state_.medium.sessions;
  RecordedSession session;
  session.number = static_cast<int>(sessions.size()) + 1;
  session.closed = true;
  session.leadOut = leadOut;
  session.tracks = std::move(tracks);
  session.catalog = std::move(catalog);
  // The disc's CD-TEXT is the first session's.
  if (sessions.empty()) state_.medium.cdText = std::move(cdText);
  // Added only after the test for an empty list, which must see the sessions that came before this
  // one.
  sessions.push_back(std::move(session));
  // The disc stays open for more sessions only if both multi-session bits of the page are set as
  // the recording ends.
  state_.medium.finalized = !MultiSessionAllowed();
  SaveState();
}

// The caller must have made sure that a session is open, because back() needs one. The lead-out
// begins where the last track ends.
void VirtualRecorder::CloseSession(bool allowNext) {
  auto& session = state_.medium.sessions.back();
  session.closed = true;
  session.leadOut = session.tracks.empty() ? 0 : session.tracks.back().end;
  state_.medium.finalized = !allowNext;
  SaveState();
}

// Flushes the buffer, then ends whatever recording is complete: an open track always, a session or
// raw recording only once it has reached its lead-out. An incomplete one stays under way, and the
// command still succeeds.
VirtualRecorder::Reply VirtualRecorder::SynchronizeCache(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const bool immediate = (command.Byte(1) & 0x02) != 0;
  if (config_.timing.realTime && buffer_.Streaming()) {
    UpdateBuffer();
    // Checked before the commit below, so a recording that ran dry is spoiled and not entered as a
    // good track or session.
    if (underrun_) {
      SpoilMedium();
      return Fail(sense::kLossOfStreaming);
    }
    const auto drain = static_cast<std::uint32_t>(buffer_.TimeToDrain(BytesPerSecond()));
    // With the immediate bit the layout is updated at once, while the drive reports itself not
    // ready for as long as the drain takes.
    TakeTime(sense::kLongWriteInProgress, drain, immediate);
  }
  // Ends streaming, so a pause after the flush does not count as an underrun; the next Add starts
  // the timing afresh.
  buffer_.Stop();
  underrun_ = false;
  if (job_.kind == WriteJob::Kind::kTrack) {
    CommitOpenTrack();
  } else if (job_.kind == WriteJob::Kind::kSession && job_.next == cueSheet_->LeadOut()) {
    FinishSession(cueSheet_->LeadOut(), cueSheet_->Tracks(), cueSheet_->Catalog(), job_.leadIn.Packs());
  } else if (job_.kind == WriteJob::Kind::kRaw && job_.raw->LeadOutStarted()) {
    FinishSession(job_.raw->LeadOut(), job_.raw->Tracks());
  }
  return {};
}

// Function 1 closes the open track; function 2 does that and then closes the session.
VirtualRecorder::Reply VirtualRecorder::CloseTrackSession(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const bool immediate = (command.Byte(1) & 0x01) != 0;
  const std::uint8_t function = command.Byte(2) & 0x07;
  if (function != 1 && function != 2) return Fail(sense::kInvalidFieldInCdb);
  // Session at once and raw recordings end with their lead-out, not with a close.
  if (job_.kind == WriteJob::Kind::kSession || job_.kind == WriteJob::Kind::kRaw) {
    return Fail(sense::kCommandSequenceError);
  }
  // Read before CommitOpenTrack, which ends the job and clears its test flag.
  const bool test = job_.kind == WriteJob::Kind::kTrack && job_.test;
  buffer_.Stop();
  CommitOpenTrack();
  if (function == 2) {
    if (state_.medium.HasOpenSession()) {
      CloseSession(MultiSessionAllowed());
    } else if (!test && !TestWriteOn()) {
      return Fail(sense::kCommandSequenceError);  // nothing recorded to close
    }
    // Reached after a test close as well, which takes as long as a real one.
    TakeTime(sense::kOperationInProgress, config_.timing.closeSessionMs, immediate);
  }
  return {};
}

VirtualRecorder::Reply VirtualRecorder::SendOpcInformation(const Command& command) {
  // OPC calibrates the laser on the power calibration area: it needs a recordable disc, not a
  // writable address, so a finished CD-RW may be calibrated before it is blanked.
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  if (!state_.medium.Traits().recordable) return Fail(sense::kCannotWriteIncompatibleFormat);
  // Bit 0 of byte 1 asks for the calibration itself. Without it, or outside real-time mode, the
  // command only checks the disc and returns at once.
  if ((command.Byte(1) & 0x01) != 0 && config_.timing.realTime) clock_->SleepMs(config_.timing.opcMs);
  return {};
}

}  // namespace corvane::vr
