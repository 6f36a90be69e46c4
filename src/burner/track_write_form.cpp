#include "burner/track_write_form.h"

#include <algorithm>

#include "compilation/compilation_store.h"
#include "compilation/disc_identity_codes.h"

namespace corvane {
namespace {

constexpr std::uint8_t kDataControl = 0x04;
constexpr std::uint8_t kMode1BlockType = 8;        // 2048 bytes of user data
constexpr std::uint8_t kMode2MixedBlockType = 13;  // 2332 bytes: subheader and data, form by form

// The compilation's track; tracks are numbered in order from 1.
const TTrack* TrackOf(std::uint8_t trackNumber) {
  std::uint8_t number = 0;
  for (const TFiles* file = TCompilationStore::Shared().Compilation.FirstFile(); file;
       file = file->Next.get()) {
    for (const TTrack* track = file->FirstTrack.get(); track; track = track->Next.get()) {
      if (++number == trackNumber) return track;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<TTrackWriteForm> TrackWriteForm(std::uint8_t trackNumber) {
  const TLayoutTables& layout = TCompilationStore::Shared().Layout;
  const auto end = layout.CueSheet.begin() + layout.CueSheetCount;
  const auto entry = std::find_if(layout.CueSheet.begin(), end,
                                  [trackNumber](const TCueSheetEntry& e) { return e.Tno == trackNumber; });
  const TTrack* track = TrackOf(trackNumber);
  if (entry == end || !track) return std::nullopt;

  TTrackWriteForm form;
  form.control = static_cast<std::uint8_t>(entry->CtlAdr >> 4);
  form.audio = (form.control & kDataControl) == 0;
  if (form.audio) {
    if (IsIsrc(track->Isrc)) form.isrc = track->Isrc;
    return form;
  }
  // Sources of shorter sectors are refused before a burn starts.
  switch (track->Mode) {
    case ttMode1_2352:
      form.dataBlockType = kMode1BlockType;
      form.blockSize = 2048;
      form.conversion = TTrackWriteForm::Conversion::kMode1UserData;
      break;
    default:  // mode 2 and CD-I in 2352-byte sectors
      form.dataBlockType = kMode2MixedBlockType;
      form.blockSize = 2332;
      form.conversion = TTrackWriteForm::Conversion::kMode2Compact;
      break;
  }
  return form;
}

}  // namespace corvane
