#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "compilation/cue_sheet_entry.h"
#include "compilation/files_queue_entry.h"
#include "compilation/source_file.h"

namespace corvane {

inline constexpr std::int32_t kLayoutTableSize = 256;

// Audio between INDEX 00 and INDEX 01 of a track that a track-at-once burn writes at the end of
// the track before it, where the drive writes the pregap itself; of track 1, as its start.
struct TMovedGap {
  std::int32_t Track = 0;  // the track whose gap it is, from 1
  std::int64_t Sectors = 0;
};

// The two tables the layout fills for a burn: the cue sheet sent to the drive and the read jobs
// of the data stream. Filled before the burn threads start; they only read it.
struct TLayoutTables {
  std::array<TFilesQue, kLayoutTableSize> FileQueue{};
  std::int32_t FileQueueCount = 0;
  std::array<TCueSheetEntry, kLayoutTableSize> CueSheet{};
  std::int32_t CueSheetCount = 0;
  std::vector<TMovedGap> MovedGaps;

  // What the burn takes of a disc, for the checks against a CD's limits and its free space.
  std::int32_t TrackCount = 0;
  std::int32_t MostIndexes = 0;       // the largest index number of a track
  std::int32_t MostIndexesTrack = 0;  // the first track with that many, from 1
  std::int64_t LeadOut = 0;           // the lead-out's address, in sectors from 00:00:00
  // Track at once: the tracks and the drive's pregaps between them, from the first track's start.
  std::int64_t TrackAtOnceSectors = 0;

  // Empties both tables. A queue entry keeps its file name until it is overwritten.
  void Reset() {
    FileQueueCount = 0;
    CueSheetCount = 0;
    MovedGaps.clear();
    TrackCount = MostIndexes = MostIndexesTrack = 0;
    LeadOut = TrackAtOnceSectors = 0;
  }

  // False, and nothing written, when the table is full.
  bool AddCueSheetEntry(std::uint8_t ctlAdr, std::uint8_t tno, std::uint8_t index, std::uint8_t dataForm,
                        std::uint8_t scms, std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames);
  // The entry starts without TrackEnd.
  bool AddQueueEntry(const std::string& fileName, std::uint8_t kind, std::int64_t offset, std::int64_t size,
                     std::int64_t dataEnd = std::numeric_limits<std::int64_t>::max(),
                     TSourceCoding coding = TSourceCoding::kRaw);
  // A read job of a source file's bytes, with how they are read.
  bool AddFileEntry(const TFiles& file, std::uint8_t kind, std::int64_t offset, std::int64_t size) {
    if (!AddQueueEntry(file.FileName, kind, offset, size, file.DataEnd, file.Coding)) return false;
    FileQueue[FileQueueCount - 1].Stamp = file.Stamp;
    return true;
  }
};

}  // namespace corvane
