#pragma once

#include <cstdint>
#include <string>

#include "compilation/compilation.h"
#include "compilation/layout_tables.h"
#include "compilation/track.h"
#include "compilation/track_mode.h"

namespace corvane {

// Outcome of BuildLayout. Only lrDone may be burned. On a refusal the walk stops where it found
// the problem: the tables hold what was appended before it (never more than they can hold) and
// TotalBytes is not changed.
enum TLayoutResult : std::int32_t {
  lrDone = 0,
  lrNoFiles = -1,               // the compilation is empty
  lrFileWithoutTracks = -2,     // a file has no track
  lrCueSheetFull = -3,          // more than 256 cue sheet entries needed
  lrFileQueueFull = -4,         // more than 256 read jobs needed
  lrSectorSizeNot2352 = -5,     // session at once with a track of 2048- or 2336-byte sectors
  lrTrackWithoutIndex = -6,     // a track none of whose indexes was accepted
  lrUnsupportedTrackMode = -7,  // a mode without a sector format (ttMode2_2336, unknown codes)
};

// Sector size, control nibble base and the three cue sheet data forms of a track mode.
struct TTrackFormat {
  std::int32_t SectorSize;
  std::uint8_t ControlBase;
  std::uint8_t LeadInForm;
  std::uint8_t TrackForm;
  std::uint8_t LeadOutForm;
};

// Why a layout cannot be burned, e.g. "CAN'T BURN: A FILE HAS NO TRACK".
std::string LayoutRefusalText(TLayoutResult result);

// Null for a mode without a format.
const TTrackFormat* FindTrackFormat(TTrackMode mode);

// The track's control byte (mode base, 0x10 pre-emphasis, 0x20 copy permitted, 0x80 four
// channels); sectorSize receives the mode's sector size, 0 for a mode without a format.
std::uint8_t TrackControl(const TTrack& track, std::int32_t& sectorSize);

// Lays the compilation out on the disc: fills the cue sheet and the read jobs of the data stream
// and, on lrDone, totalBytes (the stream's length as progress counts it). Track at once queues
// one job per track and leaves out the silence the drive writes itself.
TLayoutResult BuildLayout(const TCompilation& compilation, bool trackAtOnce, TLayoutTables& tables,
                          std::int64_t& totalBytes);
// The same with the disc's media catalog number given apart (13 digits; anything else: none).
// Session at once puts it and each audio track's ISRC into the cue sheet.
TLayoutResult BuildLayout(const TCompilation& compilation, const std::string& catalog, bool trackAtOnce,
                          TLayoutTables& tables, std::int64_t& totalBytes);

}  // namespace corvane
