#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "burner/verify_result.h"
#include "drive/scsi_device.h"

namespace corvane {

// Checks a burned audio disc against what the burn sent. While it exists it notes every WRITE
// (10) of the drive object, by address, as a digest of each 2352-byte sector (a whole CD's stream
// would not fit in memory); Verify then reads those addresses back with READ CD and compares.
// Create it before BurnCD and destroy it after OnWriteDone: it takes the drive's OnCommandIssued
// for that time and passes every request on to the handler it found.
class TBurnVerifier {
 public:
  explicit TBurnVerifier(TSCSIDevice& drive);
  ~TBurnVerifier();
  TBurnVerifier(const TBurnVerifier&) = delete;
  TBurnVerifier& operator=(const TBurnVerifier&) = delete;

  // Sectors noted so far, each address once.
  std::int64_t SectorsRecorded() const;
  // False when the burn wrote sectors other than 2352-byte audio ones (a data track), which READ
  // CD of audio sectors cannot bring back.
  bool AudioOnly() const;

  // Reads the noted sectors back and compares them. readOffsetSamples is the drive's audio read
  // offset in samples of 4 bytes: the data of a sector is expected that many samples later
  // (earlier when negative) in what the drive returns. Not while a burn runs.
  TVerifyResult Verify(std::int32_t readOffsetSamples);

 private:
  struct Sector {
    std::int32_t lba;
    std::uint64_t digest;
  };

  void Note(const TScsiRequest& request);
  // The noted sectors by address, the last write of an address winning.
  std::vector<Sector> SectorsByAddress() const;

  TSCSIDevice& drive_;
  std::function<void(const TScsiRequest&, std::int32_t)> previous_;
  mutable std::mutex lock_;  // the writes are noted on the write thread
  std::vector<Sector> sectors_;
  bool otherSectors_ = false;
};

}  // namespace corvane
