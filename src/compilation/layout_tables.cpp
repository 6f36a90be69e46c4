/*
 * Appends to two fixed-size tables, each filled up to its own count; a full table refuses the
 * entry and stays unchanged, which lets the caller stop the layout.
 */
#include "compilation/layout_tables.h"

namespace corvane {

bool TLayoutTables::AddCueSheetEntry(std::uint8_t ctlAdr, std::uint8_t tno, std::uint8_t index,
                                     std::uint8_t dataForm, std::uint8_t scms, std::uint8_t minutes,
                                     std::uint8_t seconds, std::uint8_t frames) {
  if (CueSheetCount >= kLayoutTableSize) return false;
  CueSheet[CueSheetCount++] = TCueSheetEntry{ctlAdr, tno, index, dataForm, scms, minutes, seconds, frames};
  return true;
}

bool TLayoutTables::AddQueueEntry(const std::string& fileName, std::uint8_t kind, std::int64_t offset,
                                  std::int64_t size, std::int64_t dataEnd, TSourceCoding coding) {
  if (FileQueueCount >= kLayoutTableSize) return false;
  // Reset only zeroes the counts, so the slot may hold an old job: every field has to be set here,
  // or a stale Stamp or TrackEnd would carry over.
  TFilesQue& entry = FileQueue[FileQueueCount++];
  entry.FileName = fileName;
  entry.Kind = kind;
  entry.Offset = offset;
  entry.Size = size;
  entry.TrackEnd = false;
  entry.DataEnd = dataEnd;
  entry.Coding = coding;
  entry.Stamp.reset();
  return true;
}

}  // namespace corvane
