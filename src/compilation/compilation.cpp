/*
 * Builds the chain of source files, with their tracks and index segments, one call at a time.
 * AddFile measures a file and appends it, AddTrack hangs a track on the last file and makes it
 * current, and the remaining setters and PlaceIndex work on that current track, so calls go file,
 * track, index. A new file leaves the current track alone, which is how a track can run on into
 * the next file. The chain owns its nodes; the plain pointers only point into it.
 */
#include "compilation/compilation.h"
#include "compilation/source_file_kind.h"

#include <algorithm>
#include <optional>

#include "compilation/audio_source.h"
#include "compilation/audio_track_file.h"
#include "compilation/disc_units.h"
#include "compilation/msf_time.h"

namespace corvane {

// Freeing the first file takes the whole chain with it, so every plain pointer into it has to be
// nulled here too.
void TCompilation::Clear() {
  firstFile_.reset();
  lastFile_ = nullptr;
  lastTrack_ = nullptr;
  currentTrackFile_ = nullptr;
  currentTrack_ = nullptr;
  lastIndexPosition_ = 0;
  discText_ = {};
  lastFileError_.clear();
}

// The new file is linked in only after it has been measured, so a refusal or an exception leaves
// the chain as it was.
bool TCompilation::AddFile(const std::filesystem::path& path, std::uint8_t kind, TSourceCoding coding) {
  // A pipe or a device would block the load or never end; a folder fails as a file that cannot
  // be read.
  std::error_code statusError;
  // Also wipes the error of an earlier call.
  lastFileError_ = std::filesystem::is_directory(path, statusError) ? std::string() : NotARegularFileText(path);
  if (!lastFileError_.empty()) return false;
  auto file = std::make_unique<TFiles>();
  if (kind == kSourceWave) {
    const std::optional<TAudioTrackFile> audio = MeasureAudioTrackFile(path, lastFileError_);
    if (!audio) return false;
    file->Coding = audio->Coding;
    file->Sectors = audio->Sectors;
    file->DataOffset = audio->DataOffset;
    file->DataEnd = audio->DataEnd;
    file->FormatName = audio->FormatName;
    file->Conversion = audio->Conversion;
    file->Title = audio->Title;
    file->Performer = audio->Performer;
  } else if (kind == kSourceBinary) {
    file->Sectors = FileSizeInUnits(path, static_cast<std::uint16_t>(kSectorSize));
    if (file->Sectors < 0) {
      lastFileError_ = "FILE NOT FOUND";
      return false;
    }
    // The caller's coding applies to BINARY files only; for audio the measurement decides it.
    file->Coding = coding;
  } else {
    lastFileError_ = "UNKNOWN FILE KIND";
    return false;
  }
  file->FileName = path.string();
  file->Kind = kind;
  file->Stamp = platform::StampOf(path);

  TFiles* added = file.get();
  if (lastFile_) {
    lastFile_->Next = std::move(file);
  } else {
    firstFile_ = std::move(file);
  }
  lastFile_ = added;
  // The next track becomes the first of this file, not a successor of the previous file's last
  // one.
  lastTrack_ = nullptr;
  lastIndexPosition_ = 0;
  return true;
}

void TCompilation::AddTrack(TTrackMode mode) {
  if (!lastFile_) return;
  auto track = std::make_unique<TTrack>(mode);
  TTrack* added = track.get();
  if (lastTrack_) {
    lastTrack_->Next = std::move(track);
  } else {
    lastFile_->FirstTrack = std::move(track);
  }
  lastTrack_ = added;
  currentTrackFile_ = lastFile_;
  currentTrack_ = added;
}

// All checks come before the first write, so a refusal changes nothing. Their order decides which
// reason is reported when several apply.
TIndexResult TCompilation::PlaceIndex(std::uint32_t position, std::int32_t number) {
  if (!currentTrack_) return TIndexResult::kNoTrack;
  // After a FILE line without a TRACK of its own, the current track goes on in the new file.
  const bool continuing = lastFile_ != currentTrackFile_;
  TFiles& file = continuing ? *lastFile_ : *currentTrackFile_;
  TTrack& track = *currentTrack_;
  const std::int32_t c = file.IndexCount;
  // The floor of 1 means an automatic number is never 0; a pregap index has to be asked for
  // explicitly.
  if (number == kNextIndexNumber) number = std::max(track.LastIndexNumber + 1, 1);
  if (c >= kMaxIndexesPerFile || track.IndexCount >= kMaxIndexesPerTrack) return TIndexResult::kTooMany;
  if (number > kMaxIndexNumber) return TIndexResult::kNumberTooLarge;
  if (number <= track.LastIndexNumber) return TIndexResult::kNumberOutOfOrder;
  // Index 00 may be followed by 01 only: 00 and then 02 is refused.
  if (number > 1 && track.LastIndexNumber < 1) return TIndexResult::kBeforeIndexOne;
  // Every segment must hold at least one sector: an empty read job would end the burn early.
  if (c > 0 && position <= file.IndexStart[c - 1]) return TIndexResult::kNotAfterPrevious;
  if (std::int64_t{position} >= file.Sectors) return TIndexResult::kPastEndOfFile;

  file.IndexStart[c] = position;
  // The new segment runs to the file's end until the next index cuts it. In a file of 1000 sectors
  // an index at 0 gets length 1000; a second at 300 shortens it to 300 and gets 700 itself.
  file.IndexLength[c] = file.Sectors - position;
  if (c > 0) file.IndexLength[c - 1] = std::int64_t{position} - file.IndexStart[c - 1];
  if (continuing) {
    // Counted apart from the track's own indexes, because this segment lies in a file that the
    // track does not start in.
    ++file.LeadingIndexCount;
  } else {
    ++track.IndexCount;
  }
  if (number == 0) track.HasIndexZero = true;
  track.LastIndexNumber = number;
  ++file.IndexCount;
  lastIndexPosition_ = position;
  return TIndexResult::kAdded;
}

bool TCompilation::AddIndexAt(std::uint32_t position) {
  return PlaceIndex(position) == TIndexResult::kAdded;
}

bool TCompilation::AddIndex(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames) {
  return AddIndexAt(static_cast<std::uint32_t>(MSFToSectors(minutes, seconds, frames)));
}

// A later call replaces the length, and 0 removes the gap.
bool TCompilation::SetPregap(std::int32_t sectors) {
  if (!currentTrack_ || sectors < 0) return false;
  currentTrack_->Pregap = sectors;
  return true;
}

bool TCompilation::SetPostgap(std::int32_t sectors) {
  if (!currentTrack_ || sectors < 0) return false;
  currentTrack_->Postgap = sectors;
  return true;
}

// Sets all three flags each time, so one passed as false is cleared.
void TCompilation::SetTrackFlags(bool copyPermitted, bool preEmphasis, bool fourChannel) {
  if (!currentTrack_) return;
  currentTrack_->CopyPermitted = copyPermitted;
  currentTrack_->PreEmphasis = preEmphasis;
  currentTrack_->FourChannel = fourChannel;
}

}  // namespace corvane
