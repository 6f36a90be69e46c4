#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clock.h"
#include "command_block.h"
#include "command_result.h"
#include "cd_text_lead_in.h"
#include "cue_sheet_plan.h"
#include "disc_image.h"
#include "drive_config.h"
#include "fault_plan.h"
#include "folder_lock.h"
#include "medium_store.h"
#include "raw_session.h"
#include "recording_lock.h"
#include "trace_entry.h"
#include "trace_file.h"
#include "write_buffer_model.h"

namespace corvane::vr {

// A simulated MMC CD/DVD recorder with its medium. Executes one command block at a time and
// answers as a real drive does: status, fixed-format sense data and the residual count. The
// medium, its layout (layout.txt) and the recorded sectors (disc.img) live in the drive's
// folder, so they survive a reload. Safe to call from any thread; commands are serialised.
// A recording cut short, by the recorder's destruction or by the end of its process, leaves the
// disc as a real one: a track at once as a damaged track of the open session, a session at once
// or a raw session spoiled.
class VirtualRecorder {
 public:
  static constexpr const char* kLayoutFileName = "layout.txt";
  static constexpr const char* kImageFileName = "disc.img";
  static constexpr std::uint8_t kPlayCompleted = 0x13;  // audio status of READ SUB-CHANNEL
  static constexpr std::uint8_t kNoAudioStatus = 0x15;

  // `initialMedium` is loaded when the folder holds no layout yet.
  VirtualRecorder(DriveConfig config, std::filesystem::path folder,
                  MediumType initialMedium = MediumType::kNone, std::shared_ptr<Clock> clock = nullptr);
  ~VirtualRecorder();
  VirtualRecorder(const VirtualRecorder&) = delete;
  VirtualRecorder& operator=(const VirtualRecorder&) = delete;

  CommandResult Execute(const CommandBlock& command);

  // Keeps the disc to this recorder until Release, against the recorders of other processes on
  // the same folder: theirs get RESERVATION CONFLICT for every command that writes. False when
  // another holds it. Taking it reads the medium anew, as another process may have changed it.
  bool Claim();
  void Release();

  const DriveConfig& Config() const { return config_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path LayoutPath() const { return folder_ / kLayoutFileName; }
  std::filesystem::path ImagePath() const { return folder_ / kImageFileName; }

  // A fresh blank disc (or a pressed CD-ROM) in a closed tray; the old image is discarded.
  void InsertMedium(MediumType type, int cdMinutes = 80);
  Medium CurrentMedium() const;
  bool TrayOpen() const;
  std::string LayoutDescription() const;
  std::uint32_t BufferFill() const;

  void InjectBusy(int count, std::optional<std::uint8_t> opcode = std::nullopt);
  void InjectNotReadyAfter(std::uint8_t opcode, std::uint8_t ascq, std::uint32_t durationMs);
  void InjectMediumError(std::int32_t address);
  void InjectRejection(std::uint8_t opcode, SenseData sense, int count = 1);
  void InjectRemoval(std::uint8_t opcode, int count);
  // Replaces the planned faults, e.g. with those of the settings file.
  void InjectFaults(const FaultPlan& plan);
  void ClearFaults();

  std::vector<TraceEntry> Trace() const;
  void ClearTrace();
  // Also append every trace line to this file (empty path: stop). The lines are buffered; all
  // of them are in the file once it is replaced or stopped.
  bool SetTraceFile(const std::filesystem::path& file);
  // Append to a file that other drives share, each line led by `label` and " | ".
  void SetTraceFile(std::shared_ptr<TraceFile> file, std::string label);

 private:
  struct Reply {
    bool good = true;
    SenseData sense;
    std::uint32_t transferred = 0;
  };
  struct WriteJob {
    enum class Kind { kNone, kTrack, kSession, kRaw };
    Kind kind = Kind::kNone;
    bool test = false;
    std::int32_t next = 0;
    RecordedTrack track;            // kTrack: the open track
    std::string catalog;            // kTrack: the page's catalog number when the track began
    std::optional<RawSession> raw;  // kRaw
    CdTextLeadIn leadIn;            // kSession: the CD-TEXT of its lead-in
  };
  // The CDB as every handler reads it: at least kPaddedCdbLength bytes, those the initiator did
  // not send reading as zeros (an ATAPI packet is padded the same way), so that a short CDB
  // never makes a handler read past what it was given.
  static constexpr std::size_t kPaddedCdbLength = 16;
  struct Command {
    std::span<const std::uint8_t> cdb;
    std::size_t sentLength;  // the CDB bytes the initiator sent, as the trace shows them
    DataDirection direction;
    std::span<std::uint8_t> data;
    std::uint8_t Byte(std::size_t i) const { return i < cdb.size() ? cdb[i] : 0; }
  };

  static Reply Fail(SenseData sense) { return Reply{false, sense, 0}; }
  // Copies a reply into the data buffer, cut to the allocation length.
  static Reply SendData(const Command& command, const std::vector<std::uint8_t>& reply,
                        std::size_t allocation);

  Reply Dispatch(const Command& command);
  bool AllowedWhileBusy(std::uint8_t opcode) const;
  std::optional<SenseData> CurrentNotReady();
  std::optional<SenseData> MediumAccessCheck();

  // status_commands.cpp
  Reply TestUnitReady();
  Reply RequestSense(const Command& command);
  Reply Inquiry(const Command& command);
  Reply VitalProductData(const Command& command);
  Reply GetConfiguration(const Command& command);
  Reply ReadDiscInformation(const Command& command);
  Reply ReadTrackInformation(const Command& command);
  Reply TrackInformationReply(const Command& command);
  Reply ReadFormatCapacities(const Command& command);
  Reply ReadBufferCapacity(const Command& command);
  std::vector<std::uint8_t> TrackInformation(const RecordedTrack& track, int session) const;
  std::vector<std::uint8_t> InvisibleTrackInformation() const;

  // toc_commands.cpp
  Reply ReadTocPmaAtip(const Command& command);
  Reply ReadCapacity(const Command& command);
  std::vector<std::uint8_t> Atip() const;
  std::vector<std::uint8_t> FullToc(int firstSession) const;

  // dvd_structure_commands.cpp
  Reply ReadDvdStructure(const Command& command);

  // mode_pages.cpp
  Reply ModeSense(const Command& command);
  Reply ModeSelect(const Command& command);
  Reply SetCdSpeed(const Command& command);
  std::vector<std::uint8_t> CapabilitiesPage(bool defaults = false) const;
  std::array<std::uint8_t, 52> DefaultWriteParameters() const;
  static std::array<std::uint8_t, 12> DefaultErrorRecovery();
  std::vector<std::uint8_t> WriteParametersPage(bool defaults) const;
  std::vector<std::uint8_t> VendorPage30() const;
  std::optional<SenseData> ValidateWriteParameters(std::span<const std::uint8_t> page) const;
  // Bit n set when the write parameters page takes data block type n for track at once.
  static std::uint16_t TrackAtOnceBlockTypes();

  // write_commands.cpp
  Reply SendCueSheet(const Command& command);
  Reply Write(const Command& command);
  Reply SynchronizeCache(const Command& command);
  Reply CloseTrackSession(const Command& command);
  Reply SendOpcInformation(const Command& command);
  std::optional<SenseData> CheckWritableMedium() const;
  std::uint8_t WriteType() const { return writeParameters_[2] & 0x0F; }
  bool TestWriteOn() const { return (writeParameters_[2] & 0x10) != 0; }
  bool BufeOn() const { return (writeParameters_[2] & 0x40) != 0; }
  bool MultiSessionAllowed() const { return (writeParameters_[3] & 0xC0) == 0xC0; }
  // Block size of the write parameters page.
  std::size_t PageBlockSize() const;
  // Each checks a WRITE (10) in its recording mode and starts the recording with the first one.
  std::optional<SenseData> AcceptSessionAtOnceWrite(std::int32_t lba, std::uint32_t blocks);
  std::optional<SenseData> AcceptRawWrite(std::int32_t lba);
  std::optional<SenseData> AcceptTrackAtOnceWrite(std::int32_t lba);
  Reply WriteSectors(const Command& command, std::int32_t lba, std::uint32_t blocks);
  // Stores the blocks of one WRITE (10) that the image keeps, each run of consecutive sectors
  // with one write. Empty when stored; otherwise why the image could not take them.
  std::error_code StoreBlocks(std::int32_t lba, std::span<const std::uint8_t> data,
                              std::span<const std::size_t> sizes, const std::vector<bool>& keep,
                              TrackMode mode);
  // Before the first sector of a recording reaches the image, the layout says that it is under way.
  void BeginRecording();
  // The recording is over, however it ended.
  void EndJob();
  // The drive stops with a recording under way: what its flush would complete is complete; a
  // track at once keeps what was written as a damaged track; a session is spoiled.
  void StopRecording();
  // A recording that the layout says was under way, with no recorder holding it: its program
  // ended without a word. The image tells how far a track at once got.
  void RecoverUnfinishedRecording();
  void CommitOpenTrack(bool damaged = false);
  // Adds a track at once to the open session (opening one).
  void AppendTrack(RecordedTrack track);
  // Ends a session-at-once or raw recording with the session it wrote.
  void FinishSession(std::int32_t leadOut, std::vector<RecordedTrack> tracks, std::string catalog = {},
                     std::vector<std::uint8_t> cdText = {});
  void CloseSession(bool allowNext);
  std::optional<SenseData> StreamIntoBuffer(std::uint32_t bytes);
  // Whether the recording still expects data: an empty buffer then is an underrun.
  bool AwaitingData() const;
  void UpdateBuffer();
  std::uint32_t BytesPerSecond() const { return std::uint32_t{currentWriteSpeed_} * 1000; }
  void SpoilMedium();
  void StartBusy(SenseData sense, std::uint32_t durationMs);
  // A long operation: with the immediate bit the drive is not ready until it is done; without
  // it, the command itself takes the time (in real-time mode).
  void TakeTime(SenseData progress, std::uint32_t durationMs, bool immediate);

  // media_commands.cpp
  Reply StartStopUnit(const Command& command);
  Reply PreventAllowRemoval(const Command& command);
  Reply Blank(const Command& command);
  Reply FormatUnit(const Command& command);
  void TakeOutMedium();

  // read_commands.cpp
  Reply Read10(const Command& command);
  Reply ReadCd(const Command& command);
  Reply ReadSubChannel(const Command& command);
  Reply PlayAudio(const Command& command);

  void SaveState();
  // The commands that change the medium, which another process's claim holds off.
  static bool ChangesMedium(std::uint8_t opcode);
  void RecordTrace(const Command& command, const CommandResult& result);

  const DriveConfig config_;
  const std::filesystem::path folder_;
  const std::shared_ptr<Clock> clock_;

  mutable std::mutex mutex_;
  StoredDriveState state_;
  DiscImage image_;
  FolderLock claim_;
  std::vector<std::uint8_t> staging_;  // sectors made from the blocks of a WRITE (10)
  FaultPlan faults_;
  bool removalPrevented_ = false;
  std::int32_t headPosition_ = 0;  // the last sector read or played
  std::uint8_t audioStatus_ = kNoAudioStatus;
  std::array<std::uint8_t, 52> writeParameters_{};
  std::array<std::uint8_t, 12> errorRecovery_ = DefaultErrorRecovery();
  std::uint16_t currentReadSpeed_ = 0;
  std::uint16_t currentWriteSpeed_ = 0;
  std::optional<CueSheetPlan> cueSheet_;
  WriteJob job_;
  std::optional<RecordingLock> recordingLock_;  // held while the layout says a recording is under way
  WriteBufferModel buffer_;
  bool underrun_ = false;
  std::int64_t busyStartMs_ = 0;
  std::int64_t busyUntilMs_ = 0;
  SenseData busySense_;
  std::vector<TraceEntry> trace_;
  std::shared_ptr<TraceFile> traceFile_;
  std::string traceLabel_;
};

}  // namespace corvane::vr
