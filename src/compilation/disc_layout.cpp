#include "compilation/disc_layout.h"

#include <string>
#include <vector>

#include "compilation/cue_sheet_entry.h"
#include "compilation/disc_identity_codes.h"
#include "compilation/disc_units.h"
#include "compilation/msf_time.h"
#include "compilation/track_plan.h"

namespace corvane {
namespace {

constexpr TTrackFormat kAudioFormat{2352, 0x01, 0x01, 0x00, 0x01};
constexpr TTrackFormat kMode1Format2048{2048, 0x41, 0x14, 0x10, 0x14};
constexpr TTrackFormat kMode1Format2352{2352, 0x41, 0x14, 0x11, 0x14};
constexpr TTrackFormat kMode2Format2352{2352, 0x41, 0x24, 0x21, 0x24};
constexpr TTrackFormat kCDIFormat{2336, 0x41, 0x24, 0x21, 0x24};

constexpr std::uint8_t kLeadOutTrack = 0xAA;

// Appends to the cue sheet the entry of one address.
bool AddAddressEntry(TLayoutTables& tables, std::uint8_t control, std::uint8_t tno, std::uint8_t index,
                     std::uint8_t dataForm, std::int64_t address) {
  const TMSF msf = SectorsToMSF(address);
  return tables.AddCueSheetEntry(control, tno, index, dataForm, 0, msf.Minutes, msf.Seconds, msf.Frames);
}


std::uint8_t Character(const std::string& text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

// The two entries of the media catalog number, before the lead-in: N1-N7, then N8-N13 and a zero.
bool AddCatalogEntries(TLayoutTables& tables, std::uint8_t control, const std::string& catalog) {
  if (!IsCatalogNumber(catalog)) return true;
  const auto ctlAdr = static_cast<std::uint8_t>((control & 0xF0) | kCueAdrCatalog);
  const auto c = [&](std::size_t i) { return Character(catalog, i); };
  return tables.AddCueSheetEntry(ctlAdr, c(0), c(1), c(2), c(3), c(4), c(5), c(6)) &&
         tables.AddCueSheetEntry(ctlAdr, c(7), c(8), c(9), c(10), c(11), c(12), 0);
}

// The two entries of a track's ISRC, right before the track's first entry: the track number,
// then I1-I6 and I7-I12. Data tracks carry none.
bool AddIsrcEntries(TLayoutTables& tables, const TTrack& track, std::uint8_t control, std::uint8_t tno) {
  if (!IsIsrc(track.Isrc) || (control & 0x40) != 0) return true;
  const auto ctlAdr = static_cast<std::uint8_t>((control & 0xF0) | kCueAdrIsrc);
  const auto c = [&](std::size_t i) { return Character(track.Isrc, i); };
  return tables.AddCueSheetEntry(ctlAdr, tno, c(0), c(1), c(2), c(3), c(4), c(5)) &&
         tables.AddCueSheetEntry(ctlAdr, tno, c(6), c(7), c(8), c(9), c(10), c(11));
}

}  // namespace

std::string LayoutRefusalText(TLayoutResult result) {
  switch (result) {
    case lrNoFiles:
      return "NOTHING TO BURN: THE COMPILATION IS EMPTY";
    case lrFileWithoutTracks:
      return "CAN'T BURN: A FILE HAS NO TRACK";
    case lrCueSheetFull:
      return "CAN'T BURN: THE DISC NEEDS MORE THAN 256 CUE SHEET ENTRIES";
    case lrFileQueueFull:
      return "CAN'T BURN: THE DISC NEEDS MORE THAN 256 READ JOBS";
    case lrSectorSizeNot2352:
      return "CAN'T BURN: SESSION AT ONCE NEEDS TRACKS OF 2352-BYTE SECTORS";
    case lrTrackWithoutIndex:
      return "CAN'T BURN: A TRACK HAS NO INDEX";
    case lrUnsupportedTrackMode:
      return "CAN'T BURN: A TRACK HAS A MODE THAT CANNOT BE WRITTEN";
    case lrDone:
      break;
  }
  return "CAN'T BURN THIS COMPILATION";
}

const TTrackFormat* FindTrackFormat(TTrackMode mode) {
  switch (mode) {
    case ttAudio:
    case ttCDG:
      return &kAudioFormat;
    case ttMode1_2048:
      return &kMode1Format2048;
    case ttMode1_2352:
      return &kMode1Format2352;
    case ttMode2_2352:
      return &kMode2Format2352;
    case ttCDI2336:
    case ttCDI2352:
      return &kCDIFormat;
    case ttMode2_2336:
      break;
  }
  return nullptr;
}

std::uint8_t TrackControl(const TTrack& track, std::int32_t& sectorSize) {
  const TTrackFormat* format = FindTrackFormat(track.Mode);
  sectorSize = format ? format->SectorSize : 0;
  std::uint8_t control = format ? format->ControlBase : 0;
  if (track.PreEmphasis) control |= 0x10;
  if (track.CopyPermitted) control |= 0x20;
  if (track.FourChannel) control |= 0x80;
  return control;
}

namespace {

// Byte offset in the file of a sector position of its audio.
std::int64_t ByteOffset(const TFiles& file, std::int64_t position, std::int32_t sectorSize) {
  const std::int64_t dataStart = file.Kind == kSourceWave ? file.DataOffset : 0;
  return dataStart + position * sectorSize;
}

bool QueueSegment(TLayoutTables& tables, const TIndexSegment& segment, std::uint8_t kind,
                  std::int32_t sectorSize) {
  return tables.AddFileEntry(*segment.File, kind, ByteOffset(*segment.File, segment.Position, sectorSize),
                             segment.Sectors * sectorSize);
}

// The cue sheet's entries (either method needs them), and for session at once the read jobs of
// the whole stream. `forms` are the lead-in's, which the lead-out shares.
TLayoutResult LayOutCueSheet(const std::vector<TTrackPlan>& plans, const TTrackFormat& forms,
                             bool trackAtOnce, TLayoutTables& tables, std::int64_t& address) {
  address = kTwoSecondSectors;
  std::uint8_t tno = 1;
  std::uint8_t lastControl = 0;
  for (const TTrackPlan& plan : plans) {
    const TTrack& track = *plan.Track;
    const TTrackFormat* format = FindTrackFormat(track.Mode);
    if (!format) return lrUnsupportedTrackMode;
    // The write process sends session-at-once data in 2352-byte sectors only.
    if (!trackAtOnce && format->SectorSize != kSectorSize) return lrSectorSizeNot2352;
    std::int32_t sectorSize = 0;
    const std::uint8_t control = TrackControl(track, sectorSize);
    // Track 1's pregap starts at the entry written before the walk.
    bool pregapOpen = tno == 1;
    if (!trackAtOnce && tno != 1 && !AddIsrcEntries(tables, track, control, tno)) return lrCueSheetFull;

    if (track.Pregap != 0) {
      if (!trackAtOnce && !tables.AddQueueEntry(std::string(), kQueuePregapSilence, 0,
                                                std::int64_t{track.Pregap} * sectorSize)) {
        return lrFileQueueFull;
      }
      if (!pregapOpen && !AddAddressEntry(tables, control, tno, 0, format->TrackForm, address))
        return lrCueSheetFull;
      pregapOpen = true;
      address += track.Pregap;
    }

    int n = 1;  // index number on the disc after INDEX 00
    for (const TIndexSegment& segment : plan.Segments) {
      const int number = segment.IndexZero ? 0 : n++;
      if (!(number == 0 && pregapOpen) &&
          !AddAddressEntry(tables, control, tno, static_cast<std::uint8_t>(number), format->TrackForm,
                           address)) {
        return lrCueSheetFull;
      }
      if (number == 0) pregapOpen = true;
      if (!trackAtOnce && !QueueSegment(tables, segment, kQueueStreamData, sectorSize))
        return lrFileQueueFull;
      address += segment.Sectors;
    }
    if (n - 1 > tables.MostIndexes) {
      tables.MostIndexes = n - 1;
      tables.MostIndexesTrack = tno;
    }

    if (track.Postgap != 0) {
      address += track.Postgap;
      if (!trackAtOnce && !tables.AddQueueEntry(std::string(), kQueuePostgapSilence, 0,
                                                std::int64_t{track.Postgap} * sectorSize)) {
        return lrFileQueueFull;
      }
    }
    if (!trackAtOnce) tables.FileQueue[tables.FileQueueCount - 1].TrackEnd = true;
    ++tables.TrackCount;
    ++tno;
    lastControl = control;
  }
  if (!AddAddressEntry(tables, lastControl, kLeadOutTrack, 1, forms.LeadOutForm, address))
    return lrCueSheetFull;
  tables.LeadOut = address;
  return lrDone;
}

// Track at once: one track after the other, each closed by the drive, which writes the two
// seconds before every track itself. The audio of a later track's INDEX 00 would fall into that
// pregap and be lost, so it ends the track before instead.
TLayoutResult QueueTrackAtOnce(const std::vector<TTrackPlan>& plans, TLayoutTables& tables,
                               std::int64_t& bytes) {
  bytes = 0;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const TTrackPlan& plan = plans[i];
    std::int32_t sectorSize = 0;
    TrackControl(*plan.Track, sectorSize);
    const auto queue = [&](const TIndexSegment& segment) {
      bytes += segment.Sectors * sectorSize;
      return QueueSegment(tables, segment, segment.File->Kind, sectorSize);
    };
    for (const TIndexSegment& segment : plan.Segments) {
      // Track 1's INDEX 00 is written from the disc's first block on, as the track's start.
      if ((i == 0 || !segment.IndexZero) && !queue(segment)) return lrFileQueueFull;
    }
    if (const std::int64_t gap = plan.GapSectors(); i == 0 && gap != 0) tables.MovedGaps.push_back({1, gap});
    if (plan.Track->Postgap != 0) {
      const std::int64_t size = std::int64_t{plan.Track->Postgap} * sectorSize;
      if (!tables.AddQueueEntry(std::string(), kQueuePostgapSilence, 0, size)) return lrFileQueueFull;
      bytes += size;
    }
    if (i + 1 < plans.size()) {
      const TTrackPlan& next = plans[i + 1];
      for (const TIndexSegment& segment : next.Segments) {
        if (segment.IndexZero && !queue(segment)) return lrFileQueueFull;
      }
      if (const std::int64_t gap = next.GapSectors(); gap != 0) {
        tables.MovedGaps.push_back({static_cast<std::int32_t>(i + 2), gap});
      }
    }
    tables.FileQueue[tables.FileQueueCount - 1].TrackEnd = true;
  }
  return lrDone;
}

}  // namespace

TLayoutResult BuildLayout(const TCompilation& compilation, bool trackAtOnce, TLayoutTables& tables,
                          std::int64_t& totalBytes) {
  return BuildLayout(compilation, compilation.DiscText().Catalog, trackAtOnce, tables, totalBytes);
}

TLayoutResult BuildLayout(const TCompilation& compilation, const std::string& catalog, bool trackAtOnce,
                          TLayoutTables& tables, std::int64_t& totalBytes) {
  tables.Reset();
  // Session at once starts with the two seconds of silence before track 1.
  if (!trackAtOnce) tables.AddQueueEntry(std::string(), kQueueStreamData, 0, kTwoSecondBytes);
  if (!compilation.FirstFile()) return lrNoFiles;

  std::vector<TTrackPlan> plans;
  switch (PlanTracks(compilation, plans)) {
    case TPlanResult::kDone:
      break;
    case TPlanResult::kFileWithoutTracks:
      return lrFileWithoutTracks;
    case TPlanResult::kTrackWithoutIndex:
      return lrTrackWithoutIndex;
  }

  // The lead-in and the lead-out take the first track's data forms; every track has its own.
  const TTrack& opening = *plans.front().Track;
  const TTrackFormat* forms = FindTrackFormat(opening.Mode);
  if (!forms) return lrUnsupportedTrackMode;
  std::int32_t sectorSize = 0;
  const std::uint8_t control = TrackControl(opening, sectorSize);
  // The catalog number and the ISRCs go to the drive by the cue sheet only in session at once.
  const bool sessionAtOnce = !trackAtOnce;
  if ((sessionAtOnce && !AddCatalogEntries(tables, control, catalog)) ||
      !AddAddressEntry(tables, control, 0, 0, forms->LeadInForm, 0) ||
      (sessionAtOnce && !AddIsrcEntries(tables, opening, control, 1)) ||
      !AddAddressEntry(tables, control, 1, 0, forms->TrackForm, 0)) {
    return lrCueSheetFull;
  }

  std::int64_t address = 0;
  if (const TLayoutResult result = LayOutCueSheet(plans, *forms, trackAtOnce, tables, address);
      result != lrDone) {
    return result;
  }
  if (!trackAtOnce) {
    totalBytes = address * kSectorSize;
    return lrDone;
  }
  std::int64_t trackBytes = 0;
  if (const TLayoutResult result = QueueTrackAtOnce(plans, tables, trackBytes); result != lrDone)
    return result;
  // The write process counts the drive's first pregap as written from the start.
  totalBytes = kTwoSecondBytes + trackBytes;
  tables.TrackAtOnceSectors = trackBytes / kSectorSize + (tables.TrackCount - 1) * kTwoSecondSectors;
  return lrDone;
}

}  // namespace corvane
