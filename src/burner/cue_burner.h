#pragma once

#include <cstdint>
#include <string>

#include "compilation/cue_load_status.h"
#include "compilation/disc_layout.h"
#include "compilation/track.h"
#include "drive/scsi_device.h"
#include "drive/write_method.h"
#include "drive/write_parameters_page.h"

namespace corvane {

// The burner: a drive object that also holds the compilation, its layout and the burn.
// The compilation and the layout tables are process-wide (TCompilationStore::Shared()): one
// compilation and one burn per process, whatever the number of burners.
class TCueBurner : public TSCSIDevice {
 public:
  // Starts with an empty compilation and empty layout tables.
  TCueBurner();

  // ---- Compilation (all on the caller's thread, never while a burn runs) ----

  // Replaces the compilation with a cue sheet's. False at the first line that fails: LastError()
  // and LineNumber() tell why and where. Throws TFileIOError when the cue sheet or a source file
  // cannot be read, TConversionError for a time that is not decimal.
  bool LoadCueFile(const std::string& path);
  // Frees the compilation and empties the layout tables. Always true.
  bool ClearCompilation();
  // kind 0 WAVE, 2 BINARY; false when the file is refused.
  bool AddFile(const std::string& path, std::uint8_t kind);
  void AddTrack(std::uint8_t mode);
  bool AddIndex(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames);
  bool AddIndexAt(std::uint32_t position);
  bool SetPregap(std::int32_t sectors);
  bool SetPostgap(std::int32_t sectors);
  void SetTrackFlags(bool copyPermitted, bool preEmphasis, bool fourChannel);

  TTrack* CurrentTrack() const;
  std::uint32_t LastIndexPosition() const;
  const std::string& LastError() const { return loadStatus_.LastError; }
  std::int32_t LineNumber() const { return loadStatus_.LineNumber; }

  // ---- Audio sources ----

  bool IsValidWave(const std::string& path) const;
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

  // ---- Settings (read by the burn; FinalizeDisc comes with the drive) ----

  TWriteMethod WriteMethod() const { return writeMethod_; }
  void SetWriteMethod(TWriteMethod value) { writeMethod_ = value; }
  bool TestWrite() const { return testWrite_; }
  void SetTestWrite(bool value) { testWrite_ = value; }
  bool UnderrunProtection() const { return underrunProtection_; }
  void SetUnderrunProtection(bool value) { underrunProtection_ = value; }

  // ---- Write parameters ----

  // Sets page 05h for a burn by WriteMethod() and TestWrite(). Underrun protection is asked for
  // only where the drive offers it; with rawAudio a track-at-once burn sends 2352-byte audio blocks.
  bool SetWriteParameters(bool underrun, bool leaveOpen, bool rawAudio);
  // The burner's own copy of page 05h, as SetWriteParameters last sent it. It hides the drive's
  // copy, which ResetWriteParameters and the probes keep.
  const TWriteParametersPage& WriteParametersPage() const { return writeParametersPage_; }

 private:
  // Compilation
  TCueLoadStatus loadStatus_;
  std::int64_t totalBytes_ = 0;

  // Settings
  TWriteMethod writeMethod_ = wmTAO;
  bool testWrite_ = false;
  bool underrunProtection_ = true;

  TWriteParametersPage writeParametersPage_{};
};

}  // namespace corvane
