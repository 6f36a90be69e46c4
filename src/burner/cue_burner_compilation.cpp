/*
 * Fills, edits and describes the compilation to be burned. The editing methods act on the one
 * compilation in the shared store, so constructing a TCueBurner empties it for every user of the
 * store. A compilation is built in order: a file, its track, then the index and gaps, as
 * LoadWaveFiles does. Loading a cue sheet also copies the disc's texts and catalog number to the
 * burner, where PrepareCdText and BuildLayout pick them up.
 */
#include "burner/cue_burner.h"
#include "burner/cue_cache_thread.h"
#include "burner/threaded_write.h"

#include "compilation/audio_source.h"
#include "compilation/compilation_store.h"
#include "compilation/cue_sheet_parser.h"
#include "compilation/disc_units.h"
#include "compilation/track_mode.h"

namespace corvane {
namespace {

TCompilation& Compilation() {
  return TCompilationStore::Shared().Compilation;
}

}  // namespace

TCueBurner::TCueBurner() {
  TCompilationStore::Shared().Clear();
}

bool TCueBurner::LoadCueFile(const std::string& path) {
  TCueSheetParser parser(
      TCompilationStore::Shared(), loadStatus_,
      [this](const std::string& message, std::uint8_t type) { DebugMessage(message, type); });
  const bool loaded = parser.Load(path);
  // The disc's texts go with the burner's own, whatever the load's outcome.
  const TDiscText& disc = TCompilationStore::Shared().Compilation.DiscText();
  SetCDTitle(disc.Title);
  SetCDPerformer(disc.Performer);
  SetCDSongWriter(disc.SongWriter);
  SetCDCatalog(disc.Catalog);
  return loaded;
}

bool TCueBurner::ClearCompilation() {
  TCompilationStore::Shared().Clear();
  // The texts and the catalog number of the last cue sheet are not the next compilation's.
  SetCDTitle({});
  SetCDPerformer({});
  SetCDSongWriter({});
  SetCDCatalog({});
  return true;
}

// Each file becomes one audio track with an index at its start and a pregap. The old compilation
// is gone even if this fails, and files added before the refused one stay. An empty list succeeds
// and leaves nothing to burn.
bool TCueBurner::LoadWaveFiles(const std::vector<std::string>& paths) {
  ClearCompilation();
  for (const std::string& path : paths) {
    if (!AddFile(path, kSourceWave)) return false;
    AddTrack(ttAudio);
    AddIndex(0, 0, 0);
    SetPregap(static_cast<std::int32_t>(kTwoSecondSectors));
  }
  return true;
}

bool TCueBurner::AddFile(const std::string& path, std::uint8_t kind) {
  return Compilation().AddFile(path, kind);
}

void TCueBurner::AddTrack(std::uint8_t mode) {
  Compilation().AddTrack(static_cast<TTrackMode>(mode));
}

bool TCueBurner::AddIndex(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames) {
  return Compilation().AddIndex(minutes, seconds, frames);
}

bool TCueBurner::AddIndexAt(std::uint32_t position) {
  return Compilation().AddIndexAt(position);
}

bool TCueBurner::SetPregap(std::int32_t sectors) {
  return Compilation().SetPregap(sectors);
}

bool TCueBurner::SetPostgap(std::int32_t sectors) {
  return Compilation().SetPostgap(sectors);
}

void TCueBurner::SetTrackFlags(bool copyPermitted, bool preEmphasis, bool fourChannel) {
  Compilation().SetTrackFlags(copyPermitted, preEmphasis, fourChannel);
}

// Numbers count from 1 across all files: with two tracks in the first file, 3 is the first track
// of the second. A number of 0 or past the last track changes nothing and returns false.
bool TCueBurner::SetTrackTexts(std::int32_t number, const std::string& title, const std::string& performer) {
  std::int32_t at = 0;
  for (const TFiles* file = Compilation().FirstFile(); file; file = file->Next.get()) {
    for (TTrack* track = file->FirstTrack.get(); track; track = track->Next.get()) {
      if (++at != number) continue;
      track->Title = title;
      track->Performer = performer;
      // Set even when both texts are empty.
      track->OwnTexts = true;
      return true;
    }
  }
  return false;
}

std::string TCueBurner::CdTextFile() const {
  return Compilation().DiscText().CdTextFile;
}

TTrack* TCueBurner::CurrentTrack() const {
  return Compilation().CurrentTrack();
}

std::uint32_t TCueBurner::LastIndexPosition() const {
  return Compilation().LastIndexPosition();
}

bool TCueBurner::IsValidWave(const std::string& path) const {
  // The qualifier is needed: without it the name would find this member and call itself for ever.
  return corvane::IsValidWave(path);
}

std::int64_t TCueBurner::GetWaveInfo(const std::string& path, std::int64_t& dataOffset) const {
  return corvane::GetWaveInfo(path, dataOffset);
}

std::optional<TAudioTrackFile> TCueBurner::MeasureAudioFile(const std::string& path,
                                                            std::string& reason) const {
  return MeasureAudioTrackFile(path, reason);
}

// PrepareCdText matches these to the tracks by position, so their order must stay that of the
// files and their tracks.
std::vector<TTrackSummary> TCueBurner::Tracks() const {
  return DescribeTracks(Compilation());
}

// The result depends on the catalog number and write method of the moment, so a change to either,
// or to the compilation, needs a new build before the tables are used.
TLayoutResult TCueBurner::BuildLayout() {
  TCompilationStore& store = TCompilationStore::Shared();
  return corvane::BuildLayout(store.Compilation, CDCatalog(), WriteMethod() == wmTAO, store.Layout, totalBytes_);
}

}  // namespace corvane
