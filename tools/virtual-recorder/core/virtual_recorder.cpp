/*
 * Runs one command block at a time against a simulated disc and keeps the disc's layout saved in a
 * folder. Execute pads the CDB, applies injected faults, another recorder's claim and any busy
 * period, hands what remains to Dispatch, and turns the Reply into status, sense and residual,
 * with a trace entry for every outcome. The handlers share the medium state, the write job and the
 * buffer model under one mutex. Public methods that touch this state take the mutex; the private
 * helpers here do not, since it is not recursive and their callers already hold it.
 */
#include "virtual_recorder.h"

#include <algorithm>

#include "mmc_opcodes.h"
#include "problem_report.h"
#include "system_clock.h"

namespace corvane::vr {

// The initialisers read config_ and folder_, not the parameters, which have been moved from by
// then. This relies on both members being declared ahead of image_, claim_ and buffer_.
VirtualRecorder::VirtualRecorder(DriveConfig config, std::filesystem::path folder, MediumType initialMedium,
                                 std::shared_ptr<Clock> clock)
    : config_(std::move(config)),
      folder_(std::move(folder)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      image_(folder_ / kImageFileName),
      claim_(folder_),
      buffer_(std::uint32_t{config_.bufferSizeKb} * 1024) {
  // An error here is dropped on purpose: the recorder still starts, and SaveState reports any
  // error it gets when it writes the layout.
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  if (auto stored = MediumStore::Load(LayoutPath())) {
    state_ = std::move(*stored);
    // A recorder of another process on this folder may still be recording.
    if (state_.medium.unfinished && !RecordingLock::HeldOn(folder_)) RecoverUnfinishedRecording();
  } else {
    state_.medium = Medium::Blank(initialMedium);
    SaveState();
  }
  writeParameters_ = DefaultWriteParameters();
  currentReadSpeed_ = config_.maxReadSpeed;
  currentWriteSpeed_ = config_.MaxWriteSpeed();
}

// A recording still under way is completed, kept as damaged or spoiled by StopRecording, so the
// layout does not go on saying that it is running.
VirtualRecorder::~VirtualRecorder() {
  const std::lock_guard lock(mutex_);
  StopRecording();
}

bool VirtualRecorder::Claim() {
  const std::lock_guard lock(mutex_);
  if (claim_.Held()) return true;
  if (!claim_.TryLock()) return false;
  // With a recording of its own under way, this recorder keeps its state in memory: a reload would
  // replace the medium that the job is adding to. If no layout can be loaded, the present state
  // stays as well.
  if (job_.kind == WriteJob::Kind::kNone) {
    if (auto stored = MediumStore::Load(LayoutPath())) {
      state_ = std::move(*stored);
      if (state_.medium.unfinished && !RecordingLock::HeldOn(folder_)) RecoverUnfinishedRecording();
    }
    image_.Detach();
  }
  return true;
}

void VirtualRecorder::Release() {
  const std::lock_guard lock(mutex_);
  claim_.Unlock();
}

bool VirtualRecorder::ChangesMedium(std::uint8_t opcode) {
  switch (opcode) {
    case op::kWrite10:
    case op::kSendCueSheet:
    case op::kBlank:
    case op::kFormatUnit:
    case op::kCloseTrackSession:
    case op::kSynchronizeCache:
    case op::kSendOpcInformation:
      return true;
    default:
      return false;
  }
}

// The order of the checks decides which answer wins: a planned removal happens first, then come
// reservation conflict, busy, and time-out or missing sense. Those three return early, so they
// neither reach a handler nor start a planned not-ready period.
CommandResult VirtualRecorder::Execute(const CommandBlock& block) {
  const std::lock_guard lock(mutex_);
  std::array<std::uint8_t, kPaddedCdbLength> padded{};
  std::span<const std::uint8_t> cdb = block.cdb;
  if (cdb.size() < padded.size()) {
    std::copy(cdb.begin(), cdb.end(), padded.begin());
    cdb = padded;
  }
  // The unpadded length goes along, so that the trace shows the bytes sent and not the zeros
  // added.
  const Command command{cdb, block.cdb.size(), block.direction, block.data};
  CommandResult result;
  Reply reply;
  const std::uint8_t opcode = command.Byte(0);
  // Padded with zeros, an empty CDB would read as opcode 0, TEST UNIT READY, and succeed, so it is
  // rejected before the opcode is used.
  if (block.cdb.empty()) {
    reply = Fail(sense::kInvalidOpcode);
  } else {
    if (faults_.TakeRemoval(opcode)) TakeOutMedium();
    if (ChangesMedium(opcode) && claim_.HeldElsewhere()) {
      result.status = ScsiStatus::kReservationConflict;
      result.residual = static_cast<std::uint32_t>(command.data.size());
      RecordTrace(command, result);
      return result;
    }
    if (faults_.TakeBusy(opcode) || faults_.InBusyPeriod(opcode, clock_->NowMs())) {
      result.status = ScsiStatus::kBusy;
      result.residual = static_cast<std::uint32_t>(command.data.size());
      RecordTrace(command, result);
      return result;
    }
    if (const auto failure = faults_.TakeCommandFailure(opcode)) {
      if (*failure == CommandFailure::kTimeOut) {
        result.timedOut = true;
      } else {
        result.status = ScsiStatus::kCheckCondition;
        result.noSense = true;
      }
      result.residual = static_cast<std::uint32_t>(command.data.size());
      RecordTrace(command, result);
      return result;
    }
    // Asked for ahead of the rejection and busy checks, so a planned short transfer is taken even
    // when one of those answers the command.
    const std::uint32_t untaken = faults_.TakeShortTransfer(opcode);
    if (auto rejection = faults_.TakeRejection(opcode)) {
      reply = Fail(*rejection);
    } else if (clock_->NowMs() < busyUntilMs_ && !AllowedWhileBusy(opcode)) {
      reply = Fail(*CurrentNotReady());
    } else if (untaken > 0 && command.direction == DataDirection::kOut) {
      // The drive works on what it took: the bytes it never received read as zeros.
      std::vector<std::uint8_t> taken(command.data.begin(), command.data.end());
      // For 2048 bytes of data with 48 untaken, 2000 are kept and the last 48 become zeros. The
      // min keeps the subtraction from wrapping when the fault exceeds the data.
      const std::size_t kept = taken.size() - std::min<std::size_t>(untaken, taken.size());
      std::fill(taken.begin() + static_cast<std::ptrdiff_t>(kept), taken.end(), std::uint8_t{0});
      reply = Dispatch(Command{command.cdb, command.sentLength, command.direction, taken});
      // The handler saw a buffer of full length and may report all of it as taken; the cap makes
      // the residual show the shortfall.
      reply.transferred = std::min(reply.transferred, static_cast<std::uint32_t>(kept));
    } else {
      reply = Dispatch(command);
      // A command that sends data and is carried out took all of it (its parameter list).
      if (reply.good && command.direction == DataDirection::kOut)
        reply.transferred = static_cast<std::uint32_t>(command.data.size());
    }
    // Also applies after a command that failed with sense data. The pair holds the additional
    // sense qualifier and the duration in milliseconds.
    if (auto period = faults_.TakeNotReadyAfter(opcode)) {
      StartBusy(SenseData{sense::kKeyNotReady, 0x04, period->first}, period->second);
    }
  }
  if (!reply.good) {
    result.status = ScsiStatus::kCheckCondition;
    result.sense = ToFixedFormat(reply.sense);
  }
  // A 96-byte buffer that received 36 bytes leaves a residual of 60. The min keeps the unsigned
  // subtraction from wrapping if a handler reports more than the buffer holds.
  result.residual = static_cast<std::uint32_t>(command.data.size() -
                                               std::min<std::size_t>(reply.transferred, command.data.size()));
  RecordTrace(command, result);
  return result;
}

VirtualRecorder::Reply VirtualRecorder::Dispatch(const Command& command) {
  switch (command.Byte(0)) {
    case op::kTestUnitReady:
      return TestUnitReady();
    case op::kRewindUnit:
      return config_.acceptRewind ? Reply{} : Fail(sense::kInvalidOpcode);
    case op::kRequestSense:
      return RequestSense(command);
    case op::kFormatUnit:
      return FormatUnit(command);
    case op::kInquiry:
      return Inquiry(command);
    case op::kStartStopUnit:
      return StartStopUnit(command);
    case op::kPreventAllowRemoval:
      return PreventAllowRemoval(command);
    case op::kReadFormatCapacities:
      return ReadFormatCapacities(command);
    case op::kReadCapacity:
      return ReadCapacity(command);
    case op::kRead10:
      return Read10(command);
    case op::kWrite10:
      return Write(command);
    case op::kSynchronizeCache:
      return SynchronizeCache(command);
    case op::kReadSubChannel:
      return ReadSubChannel(command);
    case op::kPlayAudio10:
      return PlayAudio(command);
    case op::kReadTocPmaAtip:
      return ReadTocPmaAtip(command);
    case op::kGetConfiguration:
      return config_.getConfiguration ? GetConfiguration(command) : Fail(sense::kInvalidOpcode);
    case op::kReadDiscInformation:
      return ReadDiscInformation(command);
    case op::kReadTrackInformation:
      return ReadTrackInformation(command);
    case op::kSendOpcInformation:
      return SendOpcInformation(command);
    case op::kModeSelect10:
      return ModeSelect(command);
    case op::kModeSense10:
      return ModeSense(command);
    case op::kCloseTrackSession:
      return CloseTrackSession(command);
    case op::kReadBufferCapacity:
      return ReadBufferCapacity(command);
    case op::kSendCueSheet:
      return SendCueSheet(command);
    case op::kBlank:
      return Blank(command);
    case op::kReadDvdStructure:
      return ReadDvdStructure(command);
    case op::kSetCdSpeed:
      return SetCdSpeed(command);
    case op::kReadCd:
      return ReadCd(command);
    default:
      return Fail(sense::kInvalidOpcode);
  }
}

// TEST UNIT READY is left out, so a host that polls with it during a busy period gets the
// not-ready sense with its progress.
bool VirtualRecorder::AllowedWhileBusy(std::uint8_t opcode) const {
  switch (opcode) {
    case op::kInquiry:
    case op::kRequestSense:
    case op::kGetConfiguration:
    case op::kModeSense10:
    case op::kReadBufferCapacity:
      return true;
    default:
      return false;
  }
}

std::optional<SenseData> VirtualRecorder::CurrentNotReady() {
  const std::int64_t now = clock_->NowMs();
  if (now < busyUntilMs_) {
    SenseData sense = busySense_;
    sense.hasProgress = true;
    // 3 seconds into a 12-second period gives 0.25, reported as 16383 of 65535. StartBusy ignores
    // a zero duration, so the divisor is not zero.
    const double done =
        static_cast<double>(now - busyStartMs_) / static_cast<double>(busyUntilMs_ - busyStartMs_);
    sense.progress = static_cast<std::uint16_t>(std::clamp(done, 0.0, 1.0) * 65535.0);
    return sense;
  }
  return MediumAccessCheck();
}

// An open tray is reported first, whether or not a disc lies in it.
std::optional<SenseData> VirtualRecorder::MediumAccessCheck() {
  if (state_.trayOpen) return sense::kNoMediumTrayOpen;
  if (!state_.medium.Present()) return sense::kNoMediumTrayClosed;
  return std::nullopt;
}

void VirtualRecorder::StartBusy(SenseData sense, std::uint32_t durationMs) {
  // A zero duration leaves an earlier busy period running; any other replaces it.
  if (durationMs == 0) return;
  busyStartMs_ = clock_->NowMs();
  busyUntilMs_ = busyStartMs_ + durationMs;
  busySense_ = sense;
}

// The immediate form starts a busy period outside real-time mode too. The other form sleeps inside
// the command, with the mutex held, so calls from other threads wait as well.
void VirtualRecorder::TakeTime(SenseData progress, std::uint32_t durationMs, bool immediate) {
  if (immediate) {
    StartBusy(progress, durationMs);
  } else if (config_.timing.realTime) {
    clock_->SleepMs(durationMs);
  }
}

VirtualRecorder::Reply VirtualRecorder::SendData(const Command& command,
                                                 const std::vector<std::uint8_t>& reply,
                                                 std::size_t allocation) {
  // The host's buffer bounds the copy along with the allocation length: a 36-byte reply with
  // allocation 255 and a 20-byte buffer sends 20.
  const std::size_t count = std::min({reply.size(), allocation, command.data.size()});
  std::copy_n(reply.begin(), count, command.data.begin());
  return Reply{true, {}, static_cast<std::uint32_t>(count)};
}

// A failed save is reported but fails no command; the state in memory stays as changed.
void VirtualRecorder::SaveState() {
  if (const auto error = MediumStore::Save(LayoutPath(), state_))
    ReportProblem("cannot save " + LayoutPath().string() + ": " + error.message());
}

void VirtualRecorder::RecordTrace(const Command& command, const CommandResult& result) {
  TraceEntry entry;
  entry.cdb.assign(command.cdb.begin(),
                   command.cdb.begin() + static_cast<std::ptrdiff_t>(command.sentLength));
  entry.dataLength = static_cast<std::uint32_t>(command.data.size());
  entry.result = result;
  // The line is written before the entry is moved into trace_, which would leave it empty.
  if (traceFile_)
    traceFile_->Append(traceLabel_.empty() ? entry.ToLine() : traceLabel_ + " | " + entry.ToLine());
  trace_.push_back(std::move(entry));
}

void VirtualRecorder::InsertMedium(MediumType type, int cdMinutes) {
  const std::lock_guard lock(mutex_);
  image_.Erase();
  // EndJob and not StopRecording: a recording under way is dropped with the old disc, so none of
  // its tracks land on the new one.
  EndJob();
  cueSheet_.reset();
  buffer_.Stop();
  state_.medium = Medium::Blank(type, cdMinutes);
  state_.trayOpen = false;
  headPosition_ = 0;
  SaveState();
}

Medium VirtualRecorder::CurrentMedium() const {
  const std::lock_guard lock(mutex_);
  // Returned as a copy, because a reference would still be in use after the lock is released.
  return state_.medium;
}

bool VirtualRecorder::TrayOpen() const {
  const std::lock_guard lock(mutex_);
  return state_.trayOpen;
}

std::string VirtualRecorder::LayoutDescription() const {
  const std::lock_guard lock(mutex_);
  return MediumStore::Describe(state_);
}

std::uint32_t VirtualRecorder::BufferFill() const {
  const std::lock_guard lock(mutex_);
  return buffer_.Fill();
}

void VirtualRecorder::InjectBusy(int count, std::optional<std::uint8_t> opcode) {
  const std::lock_guard lock(mutex_);
  faults_.AddBusy(count, opcode);
}

void VirtualRecorder::InjectNotReadyAfter(std::uint8_t opcode, std::uint8_t ascq, std::uint32_t durationMs) {
  const std::lock_guard lock(mutex_);
  faults_.AddNotReadyAfter(opcode, ascq, durationMs);
}

void VirtualRecorder::InjectMediumError(std::int32_t address) {
  const std::lock_guard lock(mutex_);
  faults_.AddMediumError(address);
}

void VirtualRecorder::InjectRejection(std::uint8_t opcode, SenseData sense, int count) {
  const std::lock_guard lock(mutex_);
  faults_.AddRejection(opcode, sense, count);
}

void VirtualRecorder::InjectRemoval(std::uint8_t opcode, int count) {
  const std::lock_guard lock(mutex_);
  faults_.AddRemoval(opcode, count);
}

void VirtualRecorder::InjectFaults(const FaultPlan& plan) {
  const std::lock_guard lock(mutex_);
  faults_ = plan;
}

void VirtualRecorder::ClearFaults() {
  const std::lock_guard lock(mutex_);
  faults_.Clear();
}

std::vector<TraceEntry> VirtualRecorder::Trace() const {
  const std::lock_guard lock(mutex_);
  return trace_;
}

void VirtualRecorder::ClearTrace() {
  const std::lock_guard lock(mutex_);
  trace_.clear();
}

bool VirtualRecorder::SetTraceFile(const std::filesystem::path& file) {
  // The file is opened before the mutex is taken; the overload called below locks it, so locking
  // here too would deadlock.
  auto shared = file.empty() ? nullptr : std::make_shared<TraceFile>(file);
  const bool opened = !shared || shared->IsOpen();
  // A file that cannot be opened also ends tracing to the previous one. An empty path stops the
  // file trace and counts as success.
  SetTraceFile(opened ? std::move(shared) : nullptr, {});
  return opened;
}

void VirtualRecorder::SetTraceFile(std::shared_ptr<TraceFile> file, std::string label) {
  const std::lock_guard lock(mutex_);
  traceFile_ = std::move(file);
  traceLabel_ = std::move(label);
}

}  // namespace corvane::vr
