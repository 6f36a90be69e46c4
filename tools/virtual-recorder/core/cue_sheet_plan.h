#pragma once

#include <cstdint>
#include <optional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "recorded_track.h"
#include "sense_data.h"

namespace corvane::vr {

// A session-at-once cue sheet that passed validation: the entries with their addresses, from the
// first track's first entry to the lead-out.
class CueSheetPlan {
 public:
  struct Entry {
    std::uint8_t control = 0;
    int track = 0;
    int index = 0;
    std::uint8_t dataForm = 0;
    std::int32_t address = 0;
  };

  // `sessionStart` is where the session's first track must begin (its pregap);
  // `firstTrack` the number it must carry; `capacity` the last possible lead-out start.
  static std::optional<CueSheetPlan> Parse(std::span<const std::uint8_t> sheet, std::int32_t sessionStart,
                                           int firstTrack, std::int32_t capacity, SenseData& failure);

  // Where writing starts: the lead-in's start when the host writes CD-TEXT into it, otherwise
  // the first track's pregap.
  std::int32_t Start() const { return textLeadIn_ ? leadInStart_ : ProgramStart(); }
  std::int32_t ProgramStart() const { return entries_.front().address; }
  // The lead-in's data form asks for the host's R-W sub-channel (41h): CD-TEXT.
  bool TextLeadIn() const { return textLeadIn_; }
  void SetLeadInStart(std::int32_t lba) { leadInStart_ = lba; }
  std::int32_t LeadOut() const { return leadOut_; }
  // Bytes the host sends for the sector at `address` (0 outside the plan).
  std::size_t BlockSizeAt(std::int32_t address) const;
  // The tracks, each with the ISRC its cue sheet entries gave it.
  std::vector<RecordedTrack> Tracks() const;
  // The media catalog number of the ADR 2 entries; empty without them.
  const std::string& Catalog() const { return catalog_; }

  // Bytes per sector the host sends for a data form; 0 for forms the drive generates.
  static std::optional<std::size_t> HostBlockSize(std::uint8_t dataForm);

 private:
  std::vector<Entry> entries_;
  std::int32_t leadOut_ = 0;
  std::string catalog_;
  bool textLeadIn_ = false;
  std::int32_t leadInStart_ = 0;
  std::map<int, std::string> isrcs_;  // by track number
};

}  // namespace corvane::vr
