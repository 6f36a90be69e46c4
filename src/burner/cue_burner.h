#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "burner/disc_refusal.h"
#include "burner/track_write_form.h"
#include "compilation/audio_track_file.h"
#include "compilation/cue_load_status.h"
#include "compilation/disc_layout.h"
#include "compilation/track.h"
#include "compilation/track_summary.h"
#include "drive/drive_job_claim.h"
#include "drive/scsi_device.h"
#include "drive/write_method.h"
#include "drive/write_parameters_page.h"

namespace corvane {

class TCueBurner;
class TCueCacheThread;
class TThreadedWrite;

// Error is empty when the burn succeeded.
using TWriteDoneEvent = std::function<void(TCueBurner& Sender, const std::string& Error)>;

// The burner: a drive object that also holds the compilation, its layout and the burn.
// The compilation and the layout tables are process-wide (TCompilationStore::Shared()): one
// compilation and one burn per process, whatever the number of burners.
class TCueBurner : public TSCSIDevice {
 public:
  // Starts with an empty compilation and empty layout tables.
  TCueBurner();
  // Stops a running burn or erase and waits for its threads: none of them outlives the burner.
  ~TCueBurner() override;

  // ---- Compilation (all on the caller's thread, never while a burn runs) ----

  // Replaces the compilation with a cue sheet's. False at the first line that fails: LastError()
  // and LineNumber() tell why and where. Throws TFileIOError when the cue sheet or a source file
  // cannot be read, TConversionError for a time that is not decimal.
  bool LoadCueFile(const std::string& path);
  // Frees the compilation, with the disc's texts and catalog number, and empties the layout
  // tables. Always true.
  bool ClearCompilation();
  // Replaces the compilation with one audio track per WAVE file, each with a two-second pregap
  // and one index at the start of its audio. False at the first file refused (the compilation
  // then holds the files before it).
  bool LoadWaveFiles(const std::vector<std::string>& paths);
  // kind 0 WAVE, 2 BINARY; false when the file is refused.
  bool AddFile(const std::string& path, std::uint8_t kind);
  void AddTrack(std::uint8_t mode);
  bool AddIndex(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames);
  bool AddIndexAt(std::uint32_t position);
  bool SetPregap(std::int32_t sectors);
  bool SetPostgap(std::int32_t sectors);
  void SetTrackFlags(bool copyPermitted, bool preEmphasis, bool fourChannel);

  // Gives track `number` (from 1, in disc order) its title and performer (UTF-8), in place of
  // its file's tags even where they are empty. False when the compilation has no such track.
  bool SetTrackTexts(std::int32_t number, const std::string& title, const std::string& performer);
  TTrack* CurrentTrack() const;
  std::uint32_t LastIndexPosition() const;
  const std::string& LastError() const { return loadStatus_.LastError; }
  std::int32_t LineNumber() const { return loadStatus_.LineNumber; }

  // ---- Audio sources ----

  bool IsValidWave(const std::string& path) const;
  // Any audio file a track can be made of (WAV, FLAC, Ogg, Opus, MP3, AIFF, ...): its length and
  // tags; empty, with the reason, when it cannot be burned.
  std::optional<TAudioTrackFile> MeasureAudioFile(const std::string& path, std::string& reason) const;
  // The compilation's tracks as a user sees them; empty when it cannot be laid out.
  std::vector<TTrackSummary> Tracks() const;
  // Sectors of the audio data; dataOffset receives where it begins. Throws TFileIOError.
  std::int64_t GetWaveInfo(const std::string& path, std::int64_t& dataOffset) const;

  // ---- Layout ----

  // Lays the compilation out for WriteMethod(); see TLayoutResult for the refusals.
  TLayoutResult BuildLayout();
  // Length of the burn's data stream as progress counts it; set by a BuildLayout that succeeds.
  std::int64_t TotalBytes() const { return totalBytes_; }

  // ---- Disc ----

  // An empty or appendable disc. DiscInformation() then tells whether it is erasable.
  bool IsDiscWritable();

  // ---- Burning ----

  // Lays the compilation out, fills the read-ahead cache and starts the write thread, which
  // raises OnWriteDone when it ends. False, with the reason in the log, when nothing was started:
  // an unwritable disc, a compilation that cannot be burned, another burn or erase running, or
  // a cache that failed before it was primed (then OnWriteDone carries its text).
  bool BurnCD();
  // Why the last BurnCD found the disc unfit; Reason::None when the disc did not stop it.
  const TDiscRefusal& LastDiscRefusal() const { return discRefusal_; }
  // Starts the write thread over the primed cache of BurnCD; false without one.
  bool StartWriteThread();
  // Stops a running burn (the writer flushes and closes, OnWriteDone says why) or the waiting of
  // a running erase. Any thread.
  void AbortBurn();
  // 0 to 100: how full the read-ahead cache is; 0 without a burn. Any thread.
  int CacheFillPercent() const;

  // Bytes of the data stream handed to the drive so far. Any thread.
  std::int64_t BytesWritten() const { return bytesWritten_.load(); }
  // The source file of the block being written. Any thread.
  std::string CurrentFile() const;

  // Raised once per burn that BurnCD started, on the write thread (or on BurnCD's caller when the
  // cache failed before the writer started). The burn's threads may still be finishing. The
  // handler may destroy the burner: the write thread then ends on its own, touching nothing of it.
  TWriteDoneEvent OnWriteDone;

  // ---- Settings (read by the burn; FinalizeDisc comes with the drive) ----

  TWriteMethod WriteMethod() const { return writeMethod_; }
  void SetWriteMethod(TWriteMethod value) { writeMethod_ = value; }
  bool TestWrite() const { return testWrite_; }
  void SetTestWrite(bool value) { testWrite_ = value; }
  bool UnderrunProtection() const { return underrunProtection_; }
  void SetUnderrunProtection(bool value) { underrunProtection_ = value; }
  bool PerformOPC() const { return performOPC_; }
  void SetPerformOPC(bool value) { performOPC_ = value; }
  // Whole MiB, at least 2 MiB once assigned (a smaller or odd size is rounded); 0 until then,
  // when a burn uses the smallest size.
  std::int64_t CacheSize() const { return cacheSize_; }
  void SetCacheSize(std::int64_t value);
  static constexpr char kVersion[] = "1.0.0";
  std::string Version() const { return kVersion; }
  // The version is the program's: assigning it changes nothing.
  void SetVersion(const std::string&) {}

  // The disc's texts: with the tracks' own they make the CD-TEXT of a session-at-once burn.
  const std::string& CDTitle() const { return cdTitle_; }
  void SetCDTitle(const std::string& value) { cdTitle_ = value; }
  const std::string& CDSongWriter() const { return cdSongWriter_; }
  void SetCDSongWriter(const std::string& value) { cdSongWriter_ = value; }
  const std::string& CDPerformer() const { return cdPerformer_; }
  void SetCDPerformer(const std::string& value) { cdPerformer_ = value; }
  const std::string& CDCatalog() const { return cdCatalog_; }
  void SetCDCatalog(const std::string& value) { cdCatalog_ = value; }
  // The cue sheet's CDTEXTFILE, whose packs a burn writes as they stand in place of the texts;
  // empty when there is none.
  std::string CdTextFile() const;
  // Whether a burn writes CD-TEXT where the disc has texts (on by default); `asked` says the user
  // asked for it, so that a track-at-once burn refuses rather than leaving it out.
  bool WriteCdText() const { return writeCdText_; }
  void SetWriteCdText(bool value, bool asked = false) {
    writeCdText_ = value;
    cdTextAsked_ = value && asked;
  }
  // The CD-TEXT packs the burn that BurnCD last started writes into the lead-in; empty for none.
  const std::vector<std::uint8_t>& CdTextPacks() const { return cdTextPacks_; }

  // ---- Write parameters ----

  // Sets page 05h for a burn by WriteMethod() and TestWrite(). Underrun protection is asked for
  // only where the drive offers it; with rawAudio a track-at-once burn sends 2352-byte audio blocks.
  bool SetWriteParameters(bool underrun, bool leaveOpen, bool rawAudio);
  // The same for one track of a track-at-once burn, written in `form`.
  bool SetTrackWriteParameters(bool underrun, bool leaveOpen, const TTrackWriteForm& form);
  // The burner's own copy of page 05h, as SetWriteParameters last sent it. It hides the drive's
  // copy, which ResetWriteParameters and the probes keep.
  const TWriteParametersPage& WriteParametersPage() const { return writeParametersPage_; }

 private:
  friend class TThreadedWrite;

  // False, with the medium's name in the log, for a medium other than CD-R and CD-RW.
  bool IsAudioMedium();
  // False, with the reason in the log, when the write method cannot start on the disc that
  // DiscInformation describes.
  bool CanStartSession();
  // Why IsDiscWritable said no, as a log line a user can act on.
  void LogWhyNotWritable();
  // False, with the numbers in the log, when the laid-out compilation needs more of the disc
  // than it has free (READ DISC INFORMATION's last lead-out, or the free blocks of the track to come).
  bool FitsOnDisc();
  // Makes the burn's CD-TEXT packs of the texts or the CDTEXTFILE. False, with the reason in the
  // log, when they cannot be written: too long for one block, a file that fails its CRCs, or
  // track at once when the user asked for CD-TEXT. A drive without CD-TEXT: a log line, no packs.
  bool PrepareCdText();
  // What the layout does to the sources that the user should know: conversions, moved gaps.
  void LogLayoutNotes();
  // The size the cache of a burn gets.
  std::int64_t EffectiveCacheSize() const;
  // Lets go of the thread of a burn that has ended.
  void ReapWriteThread();
  // Takes the cache out of reach of the other threads and destroys it (waits for its producer).
  void ReleaseCache();
  void SetCurrentFile(const std::string& name);

  // Compilation
  TCueLoadStatus loadStatus_;
  std::int64_t totalBytes_ = 0;

  // Settings
  TWriteMethod writeMethod_ = wmTAO;
  bool testWrite_ = false;
  bool underrunProtection_ = true;
  bool performOPC_ = false;
  std::int64_t cacheSize_ = 0;
  std::string cdTitle_;
  std::string cdSongWriter_;
  std::string cdPerformer_;
  std::string cdCatalog_;
  bool writeCdText_ = true;
  bool cdTextAsked_ = false;
  std::vector<std::uint8_t> cdTextPacks_;

  TWriteParametersPage writeParametersPage_{};
  bool discInformationRead_ = false;  // by the last IsDiscWritable
  TDiscRefusal discRefusal_;

  // The burn. The cache is reached by the window's timer and AbortBurn as well, hence its lock;
  // only the burn's own threads and BurnCD replace it.
  mutable std::mutex cacheLock_;
  std::unique_ptr<TCueCacheThread> cache_;
  TDriveJobClaim primingClaim_;  // from BurnCD's checks until the writer takes it over
  std::unique_ptr<TThreadedWrite> writeThread_;
  std::atomic<std::int64_t> bytesWritten_{0};
  mutable std::mutex currentFileLock_;
  std::string currentFile_;
};

}  // namespace corvane
