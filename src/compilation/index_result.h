#pragma once

namespace corvane {

// Why an index was not added.
enum class TIndexResult {
  kAdded,
  kNoTrack,           // no track to add it to
  kNotAfterPrevious,  // not after the file's previous index
  kPastEndOfFile,     // at or past the end of the file's audio
  kNumberOutOfOrder,  // not above the track's last index number
  kBeforeIndexOne,    // INDEX 02 or later on a track without INDEX 01
  kNumberTooLarge,    // above 99
  kTooMany,           // 100 on the track or 10000 in the file already
};

}  // namespace corvane
