// The disc's CD-TEXT: made of the texts of the compilation and the burner, or taken from the
// cue sheet's CDTEXTFILE, before anything is sent to the drive.
#include <fstream>
#include <iterator>

#include "burner/cue_burner.h"
#include "compilation/cd_text_packs.h"
#include "compilation/compilation_store.h"
#include "compilation/latin1_text.h"
#include "compilation/msf_time.h"
#include "compilation/track_summary.h"

namespace corvane {
namespace {

// Points into the entry list, so that list must not grow while owners exist; writing through the
// pointer changes the entry itself.
struct TTextOwner {
  std::string* text;
  std::string name;  // "the disc's title", "track 02's performer"
};

// Entry 0 is the disc and entry n is track n: entry 2 with "TITLE" gives "TRACK 02'S TITLE".
std::string OwnerName(std::size_t entry, const char* field) {
  if (entry == 0) return std::string("THE DISC'S ") + field;
  return "TRACK " + PadNumber(2, "0", static_cast<std::int32_t>(entry)) + "'S " + field;
}

}  // namespace

// False stops the burn. True with cdTextPacks_ left empty lets it go on without CD-TEXT.
bool TCueBurner::PrepareCdText() {
  cdTextPacks_.clear();
  const TCompilation& compilation = TCompilationStore::Shared().Compilation;
  std::vector<TCdTextEntry> entries{{CDTitle(), CDPerformer(), CDSongWriter()}};
  // A track's title and performer are the ones shown for it: its own, else its file's tags.
  const std::vector<TTrackSummary> shown = Tracks();
  for (const TFiles* file = compilation.FirstFile(); file; file = file->Next.get()) {
    for (const TTrack* track = file->FirstTrack.get(); track; track = track->Next.get()) {
      // The disc's entry is already in the list, so its size less one is the zero-based track: at
      // the first track the size is 1 and this is 0.
      const std::size_t at = entries.size() - 1;
      if (at < shown.size()) {
        entries.push_back({shown[at].Title, shown[at].Performer, track->SongWriter});
      } else {
        entries.push_back({track->Title, track->Performer, track->SongWriter});
      }
    }
  }
  const std::string& textFile = compilation.DiscText().CdTextFile;
  if (!WriteCdText() || (textFile.empty() && CountCdTextPacks(entries) == 0)) return true;
  if (WriteMethod() == wmTAO) {
    // Only CD-TEXT that was asked for refuses the burn; otherwise it is dropped with a note.
    if (cdTextAsked_) {
      DebugMessage(">>> CAN'T BURN: CD-TEXT CANNOT BE WRITTEN TRACK AT ONCE; CHOOSE SESSION AT ONCE", kLogFailure);
      return false;
    }
    DebugMessage(">>> TRACK AT ONCE WRITES NO CD-TEXT: THE DISC GETS NONE", kLogProgress);
    return true;
  }

  std::vector<std::uint8_t> packs;
  if (!textFile.empty()) {
    std::ifstream in(textFile, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reading through istreambuf_iterator leaves the stream's state alone, so this is false for a
    // file that did not open, not for one read to its end.
    std::string problem = in ? "" : "IT CANNOT BE READ";
    if (problem.empty()) packs = CheckCdTextFile(bytes, problem);
    // An empty result is the refusal, with the reason in problem.
    if (packs.empty()) {
      DebugMessage(">>> CAN'T BURN: CDTEXTFILE \"" + textFile + "\": " + problem, kLogFailure);
      return false;
    }
  } else {
    std::vector<TTextOwner> owners;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      owners.push_back({&entries[i].Title, OwnerName(i, "TITLE")});
      owners.push_back({&entries[i].Performer, OwnerName(i, "PERFORMER")});
      owners.push_back({&entries[i].SongWriter, OwnerName(i, "SONGWRITER")});
    }
    const TTextOwner* longest = &owners.front();
    for (TTextOwner& owner : owners) {
      bool changed = false;
      const std::string latin1 = ToLatin1(*owner.text, changed);
      if (changed) {
        DebugMessage(">>> CD-TEXT: " + owner.name + " \"" + *owner.text + "\" IS WRITTEN IN LATIN-1 AS \"" +
                         latin1 + "\"",
                     kLogProgress);
      }
      *owner.text = latin1;
      // Compared after conversion, since a character of several UTF-8 bytes can shrink to one. On
      // a tie the earlier owner stays.
      if (owner.text->size() > longest->text->size()) longest = &owner;
    }
    // Must follow the loop, because the packs are built from the converted texts.
    if (const std::size_t count = CountCdTextPacks(entries); count > kCdTextMostPacks) {
      DebugMessage(">>> CAN'T BURN: THE CD-TEXT NEEDS " + std::to_string(count) + " PACKS, ONE BLOCK HOLDS " +
                       std::to_string(kCdTextMostPacks) + "; THE LONGEST TEXT IS " + longest->name + " (" +
                       std::to_string(longest->text->size()) + " CHARACTERS)",
                   kLogFailure);
      return false;
    }
    packs = BuildCdTextPacks(entries, 1);
  }
  // Asked last, so an unusable CDTEXTFILE or too much text refuses the burn even on a drive that
  // would write none of it.
  if (!WritesCdText()) {
    DebugMessage(">>> THE DRIVE CANNOT WRITE CD-TEXT: THE DISC IS BURNED WITHOUT IT", kLogProgress);
    return true;
  }
  cdTextPacks_ = std::move(packs);
  return true;
}

}  // namespace corvane
