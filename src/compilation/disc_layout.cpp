#include "compilation/disc_layout.h"

#include <string>

#include "compilation/disc_units.h"
#include "compilation/msf_time.h"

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

}  // namespace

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

TLayoutResult BuildLayout(const TCompilation& compilation, bool trackAtOnce, TLayoutTables& tables,
                          std::int64_t& totalBytes) {
  tables.Reset();
  // Session at once starts with the two seconds of silence before track 1.
  if (!trackAtOnce) tables.AddQueueEntry(std::string(), kQueueStreamData, 0, kTwoSecondBytes);

  const TFiles* firstFile = compilation.FirstFile();
  if (!firstFile) return lrNoFiles;

  // The data forms of the whole cue sheet follow the first track.
  TTrackFormat forms{};
  bool firstTrack = true;
  if (const TTrack* opening = firstFile->FirstTrack.get()) {
    const TTrackFormat* format = FindTrackFormat(opening->Mode);
    if (!format) return lrUnsupportedTrackMode;
    forms = *format;
    std::int32_t sectorSize = 0;
    const std::uint8_t control = TrackControl(*opening, sectorSize);
    if (!AddAddressEntry(tables, control, 0, 0, forms.LeadInForm, 0) ||
        !AddAddressEntry(tables, control, 1, 0, forms.TrackForm, 0)) {
      return lrCueSheetFull;
    }
  }

  std::int64_t address = kTwoSecondSectors;
  std::uint8_t tno = 1;
  std::int32_t trackCounter = 0;
  std::int64_t queuedTrackBytes = 0;
  std::uint8_t lastControl = 0;

  for (const TFiles* file = firstFile; file; file = file->Next.get()) {
    if (!file->FirstTrack) return lrFileWithoutTracks;
    const std::int64_t dataStart = file->Kind == kSourceWave ? file->DataOffset : 0;
    std::int64_t position = dataStart;
    std::int32_t k = 0;  // the file's next index

    for (const TTrack* track = file->FirstTrack.get(); track; track = track->Next.get()) {
      ++trackCounter;
      const TTrackFormat* format = FindTrackFormat(track->Mode);
      if (!format) return lrUnsupportedTrackMode;
      // The write process sends session-at-once data in 2352-byte sectors only.
      if (!trackAtOnce && format->SectorSize != kSectorSize) return lrSectorSizeNot2352;
      // A track without an index would leave a hole in the disc's track numbers.
      if (track->IndexCount == 0) return lrTrackWithoutIndex;
      std::int32_t sectorSize = 0;
      const std::uint8_t control = TrackControl(*track, sectorSize);

      int n = 0;  // index number on the disc
      if (track->Pregap != 0) {
        if (!trackAtOnce && !tables.AddQueueEntry(std::string(), kQueuePregapSilence, 0,
                                                  std::int64_t{track->Pregap} * sectorSize)) {
          return lrFileQueueFull;
        }
        // Track 1's pregap starts at the entry written before the walk.
        if (!firstTrack && !AddAddressEntry(tables, control, tno, 0, forms.TrackForm, address)) {
          return lrCueSheetFull;
        }
        n = 1;
        address += track->Pregap;
      } else {
        n = (firstTrack || file->Kind == kSourceWave || track->IndexCount == 1) ? 1 : 0;
      }

      // What lies before the file's first index is not burned.
      if (k == 0) position = dataStart + std::int64_t{file->IndexStart[0]} * sectorSize;
      const std::int64_t trackStart = position;
      std::int64_t trackBytes = 0;
      std::int64_t fromIndexOneOffset = position;
      std::int64_t fromIndexOneBytes = 0;
      bool atIndexOne = false;
      for (std::int32_t j = 0; j < track->IndexCount; ++j, ++k, ++n) {
        const std::int64_t length = file->IndexLength[k];
        const std::int64_t bytes = length * sectorSize;
        trackBytes += bytes;
        if (!trackAtOnce &&
            !tables.AddQueueEntry(file->FileName, kQueueStreamData, position, bytes, file->DataEnd)) {
          return lrFileQueueFull;
        }
        if (n == 1) {
          atIndexOne = true;
          fromIndexOneOffset = position;
        }
        if (atIndexOne) fromIndexOneBytes += bytes;
        if (!AddAddressEntry(tables, control, tno, static_cast<std::uint8_t>(n), forms.TrackForm, address)) {
          return lrCueSheetFull;
        }
        address += length;
        position += bytes;
      }

      if (trackAtOnce) {
        // After the first track the drive writes its own two-second pregap in place of the part
        // before index 1.
        const bool openingTrack = trackCounter == 1;
        const std::int64_t offset = openingTrack ? trackStart : fromIndexOneOffset;
        const std::int64_t size = openingTrack ? trackBytes : fromIndexOneBytes;
        if (!tables.AddQueueEntry(file->FileName, file->Kind, offset, size, file->DataEnd)) {
          return lrFileQueueFull;
        }
        queuedTrackBytes += size;
      }

      if (track->Postgap != 0) {
        address += track->Postgap;
        if (!trackAtOnce && !tables.AddQueueEntry(std::string(), kQueuePostgapSilence, 0,
                                                  std::int64_t{track->Postgap} * sectorSize)) {
          return lrFileQueueFull;
        }
      }

      tables.FileQueue[tables.FileQueueCount - 1].TrackEnd = true;
      ++tno;
      firstTrack = false;
      lastControl = control;
    }
  }

  if (!AddAddressEntry(tables, lastControl, kLeadOutTrack, 1, forms.LeadOutForm, address)) {
    return lrCueSheetFull;
  }
  // Track at once: the write process counts the drive's first pregap as written from the start.
  totalBytes = trackAtOnce ? kTwoSecondBytes + queuedTrackBytes : address * kSectorSize;
  return lrDone;
}

}  // namespace corvane
