#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// What a read-back of a burn found.
struct TVerifyResult {
  std::int64_t SectorsCompared = 0;
  // Sectors not compared: those before address 0 (the first pregap, out of READ CD's reach) and
  // those whose shifted read would reach past what the burn wrote (a read offset at the edges).
  std::int64_t SectorsSkipped = 0;
  // Sectors the drive refused as out of its reach (ILLEGAL REQUEST, LBA OUT OF RANGE); some
  // drives give no access to the pregaps between a track's index 0 and index 1.
  std::int64_t SectorsUnreachable = 0;
  // Sectors that read back different, and those the drive could not read at all.
  std::int64_t SectorsDiffering = 0;
  // The address of the first differing sector; meaningful when SectorsDiffering is not 0.
  std::int32_t FirstDifference = 0;
  // The drive's text of the first read that failed; empty when every read succeeded.
  std::string ReadError;
  // The first difference of the catalog number, the ISRCs or the CD-TEXT read back from what the
  // burn wrote ("CATALOG NUMBER 0724384260927 WRITTEN, NONE READ BACK"); empty when they agree.
  std::string IdentityDifference;

  bool Passed() const { return SectorsCompared > 0 && SectorsDiffering == 0 && IdentityDifference.empty(); }
};

}  // namespace corvane
