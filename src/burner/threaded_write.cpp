#include "burner/threaded_write.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "burner/cue_burner.h"
#include "compilation/audio_source.h"
#include "compilation/compilation_store.h"
#include "drive/disc_type.h"
#include "platform/sleep.h"
#include "transport/aspi_provider.h"
#include "transport/spti_emulation.h"

namespace corvane {
namespace {

constexpr std::uint8_t kNotReadyAsc = 0x04;
constexpr std::uint16_t kRawSectorSize = 2352;
constexpr std::int64_t kRawSectorHeader = 16;  // sync and header before a data sector's user data
constexpr std::int64_t kMode1UserDataSize = 2048;
constexpr std::int32_t kSessionAtOnceStart = -150;
constexpr std::uint16_t kRestingPageType = kDiscCdRom;
constexpr std::uint8_t kNextWritableAddressValid = 0x01;  // NWA_V, byte 7 of the track information

bool IsDvd(std::uint16_t type) {
  return type >= kDiscDvdR && type <= kDiscDvdPlusRw;
}

}  // namespace

TThreadedWrite::TThreadedWrite(TCueBurner& Burner, TCueCacheThread& cache, TDriveJobClaim claim)
    : burner_(Burner), cache_(cache), claim_(std::move(claim)) {}

TThreadedWrite::~TThreadedWrite() {
  TerminateAndWait();
}

void TThreadedWrite::Execute() {
  trackAtOnce_ = burner_.WriteMethod() == wmTAO;
  Prepare();
  // Stopped before a session was opened: there is nothing to write and nothing to open.
  if (Failed()) {
    EndBurn();
    return;
  }
  if (!OpenSession()) {
    Log(">>> BURN PROCESS START FAILED");
    Finish("BURN PROCESS START FAILED [" + burner_.LastCommandError() + "]");
    return;
  }
  WriteStream();
  EndBurn();
}

void TThreadedWrite::Prepare() {
  // A text the cache has set stays: it is the reason this burn must stop.
  burner_.bytesWritten_.store(trackAtOnce_ ? kTrackAtOnceStartBytes : 0);
  discType_ = burner_.DetectDiscType();
  SetDiscType(discType_);

  burner_.TestUnitReady(5000);
  burner_.StartStopUnit(false);
  burner_.TestUnitReady(5000);
  burner_.RewindUnit();
  burner_.SetCdSpeed(burner_.ReadSpeed(), burner_.WriteSpeed());
  const std::uint16_t speed = burner_.CurrentWriteSpeedX();
  burner_.SetWriteParameters(burner_.UnderrunProtection(), false, false);
  if (!burner_.SetWriteParameters(burner_.UnderrunProtection(), false, false)) FailOnWriteParameters();
  burner_.UpdateDiscInformation();

  Log(">>> STARTING WRITE PROCESS ON " + std::string(DiscTypeName(discType_)) + " AT " +
      std::to_string(speed) + "X");
  if (burner_.TestWrite()) Log(">>> TEST/DUMMY WRITE");
}

bool TThreadedWrite::OpenSession() {
  const TLayoutTables& layout = TCompilationStore::Shared().Layout;
  if (trackAtOnce_) {
    form_ = TrackWriteForm(1).value_or(TTrackWriteForm{});
    if (!burner_.SetTrackWriteParameters(burner_.UnderrunProtection(), false, form_)) FailOnWriteParameters();
    blockSize_ = form_.blockSize;
    // A disc that already holds a session is appended to where the drive says.
    ReadNextWritableAddress();
  } else {
    const std::int32_t next =
        burner_.ReadTrackInformation(0xFF) ? burner_.TrackInformation().NextWritableAddress : 0;
    if (next != kSessionAtOnceStart) {
      char text[9];
      std::snprintf(text, sizeof text, "%08X", static_cast<std::uint32_t>(next));
      Log(std::string(">>> INFO : ") + text);
    }
    lba_ = kSessionAtOnceStart;
    blockSize_ = kRawSectorSize;
    const auto* sheet = reinterpret_cast<const std::uint8_t*>(layout.CueSheet.data());
    if (!burner_.SendCueSheet(
            {sheet, static_cast<std::size_t>(layout.CueSheetCount) * sizeof(TCueSheetEntry)}))
      return false;
    Log(">>> BURN PROCESS STARTED");
  }
  // Every command of the burn goes to the drive on the handle the burn opened.
  SptiEmulation::Instance().SetCloseAfterCommand(false);
  return true;
}

void TThreadedWrite::WriteStream() {
  std::int32_t count = Take();
  if (trackAtOnce_ && burner_.PerformOPC()) burner_.SendOpcInformation();
  if (Failed()) return;
  while (count != 0) {
    burner_.SetCurrentFile(cache_.CurrentFileName());
    if (count > 0) {
      if (!WriteBlock(count)) return;
      if (trackAtOnce_ && endOfTrack_ == 1 && !EndTrack()) return;
    }
    do {
      count = Take();
      // The block just taken is not written: whatever stopped the cache stops the burn.
      if (Failed()) return;
    } while (count == -1);
  }
  // The stream ended; a burn is whole only when every byte of it reached the drive.
  const std::int64_t written = burner_.BytesWritten();
  const std::int64_t total = burner_.TotalBytes();
  if (written != total) {
    Fail("DATA STREAM ENDED EARLY: " + std::to_string(written) + " OF " + std::to_string(total) +
         " BYTES WRITTEN");
  }
}

bool TThreadedWrite::WriteBlock(std::int32_t count) {
  burner_.bytesWritten_.fetch_add(count);
  if (trackAtOnce_) {
    std::int64_t bytes = count;
    switch (form_.conversion) {
      case TTrackWriteForm::Conversion::kMode2Compact:
        CompactMode2Sectors(block_, bytes);
        break;
      case TTrackWriteForm::Conversion::kMode1UserData:
        bytes = Mode1UserData(bytes);
        break;
      case TTrackWriteForm::Conversion::kAsIs:
        break;
    }
    count = static_cast<std::int32_t>(bytes);
  }
  if (discType_ != kDiscDvdRam && pollCountdown_ == 0) {
    std::uint32_t size = 0;
    std::uint32_t free = 0;
    if (burner_.ReadBufferCapacity(size, free)) pollCountdown_ = 5;
  }
  --pollCountdown_;

  const auto blocks = static_cast<std::uint16_t>(count / blockSize_);
  const Outcome outcome = RetryWhileBusy(
      [&] { return burner_.WriteBlocks(lba_, blocks, block_, static_cast<std::uint32_t>(count)); }, true);
  if (outcome != Outcome::Done) {
    FailOn(outcome);
    return false;
  }
  lba_ += blocks;
  return true;
}

std::int64_t TThreadedWrite::Mode1UserData(std::int64_t bytes) {
  const std::int64_t sectors = bytes / kRawSectorSize;
  for (std::int64_t i = 0; i < sectors; ++i) {
    std::memmove(block_ + i * kMode1UserDataSize, block_ + i * kRawSectorSize + kRawSectorHeader,
                 kMode1UserDataSize);
  }
  return sectors * kMode1UserDataSize;
}

bool TThreadedWrite::EndTrack() {
  // The settings chosen here are for the next track, from the tags of the one that ended.
  const Outcome flushed =
      RetryWhileBusy([&] { return burner_.SynchronizeCache(TSCSIDevice::kClosingTimeOutMs, false); }, false);
  if (flushed != Outcome::Done) {
    FailOn(flushed);
    return false;
  }
  burner_.TestUnitReady(5000);
  burner_.RewindUnit();
  burner_.UpdateDiscInformation();
  // The next track is written as what it is: an audio track of a BINARY image is audio too.
  if (const auto next = TrackWriteForm(++trackNumber_)) {
    form_ = *next;
    if (!burner_.SetTrackWriteParameters(burner_.UnderrunProtection(), false, form_)) {
      FailOnWriteParameters();
      return false;
    }
  }
  if (!ReadNextWritableAddress()) return false;
  if (burner_.PerformOPC()) burner_.SendOpcInformation();
  blockSize_ = form_.blockSize;
  return true;
}

bool TThreadedWrite::ReadNextWritableAddress() {
  const Outcome outcome = RetryWhileBusy([&] { return burner_.ReadTrackInformation(0xFF); }, false);
  if (outcome == Outcome::Refused) {
    Fail("CAN'T READ THE NEXT WRITABLE ADDRESS [" + burner_.LastCommandError() + "]");
    return false;
  }
  if (outcome != Outcome::Done) {
    FailOn(outcome);
    return false;
  }
  if ((burner_.TrackInformation().TrackBytes[5] & kNextWritableAddressValid) == 0) {
    Fail("THE DRIVE HAS NO NEXT WRITABLE ADDRESS: THE DISC TAKES NO MORE TRACKS");
    return false;
  }
  lba_ = burner_.TrackInformation().NextWritableAddress;
  return true;
}

void TThreadedWrite::EndBurn() {
  SptiEmulation::Instance().SetCloseAfterCommand(true);
  std::uint32_t size = 0;
  std::uint32_t free = 0;
  if (discType_ != kDiscDvdRam) burner_.ReadBufferCapacity(size, free);
  const Outcome flushed =
      RetryWhileBusy([&] { return burner_.SynchronizeCache(TSCSIDevice::kClosingTimeOutMs, false); }, false);
  if (flushed != Outcome::Done) FailOn(flushed);
  burner_.ReadBufferCapacity(size, free);
  if (trackAtOnce_) {
    // Closed with the page refused, the session would end as the drive last held it.
    if (!burner_.SetWriteParameters(burner_.UnderrunProtection(), !burner_.FinalizeDisc(), true))
      FailOnWriteParameters();
    CloseSession();
  }

  // The outcome is settled here: a stop asked for from now on finds nothing left to stop.
  const std::string error = cache_.ErrorText();
  if (error.empty()) {
    burner_.WaitUntilReady(kReadyWaitMs, 5000, [this] { return cache_.Aborted(); });
    burner_.ResetWriteParameters(false, false, kRestingPageType);
    burner_.StartStopUnit(false);
    burner_.PreventAllowRemoval(true);
    if (!IsDvd(discType_)) burner_.RewindUnit();
  }
  if (ProviderName() == AspiProvider::kEmulationName) ReinitializeProvider();
  Finish(error);
}

void TThreadedWrite::CloseSession() {
  const auto close = [&] { return burner_.CloseTrackSession(false, TSCSIDevice::CloseImmediate()); };
  for (std::uint32_t retries = 0;;) {
    if (close()) return;
    // After a stop the drive gets this one close: the disc is ended as far as it goes.
    if (cache_.Aborted()) return;
    if (!burner_.TargetBusy() && LastAsc() != kNotReadyAsc) break;
    platform::Sleep(kCloseRetrySleepMs);
    if (++retries >= kCloseRetries) {
      Fail("WRITER BUSY/BUFFER FULL");
      return;
    }
  }
  // Some drives refuse the first close of a session and take the second.
  if (!close()) Fail(WriterErrorText());
}

void TThreadedWrite::Finish(const std::string& error) {
  burner_.ReleaseCache();
  claim_.Release();
  // The handler may destroy the burner, and the handler with it: it runs from a copy, and
  // nothing of the burner is touched after it.
  const TWriteDoneEvent done = burner_.OnWriteDone;
  if (done) done(burner_, error);
}

std::int32_t TThreadedWrite::Take() {
  return cache_.TakeBlockInPlace(block_, typeTag_, endOfTrack_);
}

void TThreadedWrite::Fail(const std::string& text) {
  cache_.SetErrorText(text);
  cache_.Abort();
}

void TThreadedWrite::FailOnWriteParameters() {
  Fail("WRITE PARAMETERS REFUSED [" + burner_.LastCommandError() + "]");
}

void TThreadedWrite::FailOn(Outcome outcome) {
  switch (outcome) {
    case Outcome::BusyTooLong:
      Fail("WRITER BUSY/BUFFER FULL");
      break;
    case Outcome::Refused:
      Fail(WriterErrorText());
      break;
    case Outcome::Done:
    case Outcome::Stopped:
      break;  // nothing failed here, or the cache already holds the reason
  }
}

TThreadedWrite::Outcome TThreadedWrite::RetryWhileBusy(const std::function<bool()>& command, bool abortable) {
  for (std::uint32_t retries = 0;;) {
    if (abortable && cache_.Aborted()) return Outcome::Stopped;
    if (command()) return Outcome::Done;
    // A time-out, a lost drive or a CHECK CONDITION without sense is no sign of a busy drive:
    // another attempt would only wait as long again.
    if (!burner_.TargetBusy() && LastAsc() != kNotReadyAsc) return Outcome::Refused;
    // Once a stop was asked for, nobody waits for a busy drive any longer.
    if (cache_.Aborted()) return Outcome::Stopped;
    platform::Sleep(kBusyRetrySleepMs);
    if (++retries >= kBusyRetries) return Outcome::BusyTooLong;
  }
}

std::string TThreadedWrite::WriterErrorText() const {
  std::string text = burner_.LastCommandError();
  // A command given up on, or refused without sense data, leaves the drive's text empty.
  if (text.empty())
    text = burner_.LastCommandTimedOut() ? "COMMAND TIMEOUT" : "CHECK CONDITION WITHOUT SENSE DATA";
  return "WRITER ERROR [" + text + "]";
}

std::uint8_t TThreadedWrite::LastAsc() const {
  return burner_.LastSense()[12];
}

void TThreadedWrite::Log(const std::string& text) const {
  burner_.DebugMessage(text, kLogProgress);
}

}  // namespace corvane
