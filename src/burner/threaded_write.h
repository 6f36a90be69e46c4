#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <string>

#include "burner/cue_cache_thread.h"
#include "burner/track_write_form.h"
#include "compilation/cue_sheet_entry.h"
#include "drive/drive_job_claim.h"
#include "platform/thread.h"

namespace corvane {

class TCueBurner;

// The write process of one burn: prepares the drive, opens the session (the cue sheet for
// session at once, the write parameters for track at once), writes the cache's blocks with
// WRITE (10) at consecutive addresses, closes each track of a track-at-once burn, flushes and
// closes, and raises the burner's OnWriteDone with the outcome.
//
// A failure or an abort of the cache stops the writing at the next block; the drive is still
// flushed and the session closed. The writer releases the cache and its claim on the drive
// before OnWriteDone.
class TThreadedWrite final : public platform::Thread {
 public:
  static constexpr std::int32_t kTrackAtOnceStartBytes = 352800;  // the pregap the drive writes
  static constexpr std::uint32_t kBusyRetrySleepMs = 100;
  static constexpr std::uint32_t kBusyRetries = 5000;
  static constexpr std::uint32_t kCloseRetrySleepMs = 1000;
  static constexpr std::uint32_t kCloseRetries = 1000;
  // How long the drive may take to become ready once the disc is closed.
  static constexpr std::int32_t kReadyWaitMs = 240000;

  TThreadedWrite(TCueBurner& Burner, TCueCacheThread& cache, TDriveJobClaim claim);
  ~TThreadedWrite() override;

 protected:
  void Execute() override;

 private:
  enum class Outcome { Done, Refused, BusyTooLong, Stopped };

  void Prepare();
  // False when the drive refused the cue sheet.
  bool OpenSession();
  void WriteStream();
  // Where the lead-in of the session begins, as READ DISC INFORMATION told; empty without one.
  std::optional<std::int32_t> LeadInStart() const;
  // The lead-in entry asks for R-W sub-channel from the host, starting at `leadIn`.
  static void MarkTextLeadIn(std::vector<TCueSheetEntry>& sheet, std::int32_t leadIn);
  // Writes the CD-TEXT packs over the lead-in, up to the first pregap; a failure fails the burn.
  void WriteCdTextLeadIn(std::int32_t leadIn);
  bool WriteBlock(std::int32_t count);
  // Moves the user data of the 2352-byte mode 1 sectors in the buffer to its front; their size.
  std::int64_t Mode1UserData(std::int64_t bytes);
  bool EndTrack();
  // Where the next track starts, as the drive says, waiting while it is not ready; false, with
  // the burn failed, when the drive gives no valid address.
  bool ReadNextWritableAddress();
  void EndBurn();
  void CloseSession();
  // Ends the run: releases the cache and the claim, then tells the burner.
  void Finish(const std::string& error);

  std::int32_t Take();
  bool Failed() const { return !cache_.ErrorText().empty(); }
  // The first reason stands; the cache stops either way.
  void Fail(const std::string& text);
  void FailOn(Outcome outcome);
  // A burn goes on only with the page it asked for: with any other the drive would record for
  // real what was a test, or write a track in the wrong mode.
  void FailOnWriteParameters();
  // Repeats the command while the drive reports BUSY status or a not-ready sense (ASC 04h);
  // `abortable` gives up before any attempt once the cache has stopped.
  Outcome RetryWhileBusy(const std::function<bool()>& command, bool abortable);
  std::uint8_t LastAsc() const;
  // The failure of the drive's last command, named by the drive or by the transport.
  std::string WriterErrorText() const;
  void Log(const std::string& text) const;

  TCueBurner& burner_;
  TCueCacheThread& cache_;
  TDriveJobClaim claim_;

  bool trackAtOnce_ = false;
  bool textLeadIn_ = false;
  std::uint16_t discType_ = 0;
  std::int32_t lba_ = 0;
  std::uint16_t blockSize_ = 2352;
  std::int32_t pollCountdown_ = 5;
  std::uint8_t trackNumber_ = 1;  // track at once: the track being written
  std::uint8_t typeTag_ = 0;
  std::uint8_t endOfTrack_ = 0;
  std::uint8_t* block_ = nullptr;  // the cache's block taken last, written from where it lies
  TTrackWriteForm form_{};         // track at once: the track being written
};

}  // namespace corvane
