#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "burner/verify_result.h"
#include "drive/scsi_device.h"

namespace corvane {

// Checks a burned audio disc against what the burn sent. While it exists it notes every WRITE
// (10) of the drive object, by address, as a digest of each 2352-byte audio sector (a whole CD's
// stream would not fit in memory); Verify then reads those addresses back with READ CD and
// compares. Sectors of data tracks (as the cue sheet or the write parameters page of a track at
// once name them) are counted, not compared: READ CD of audio cannot bring them back.
// It also notes the disc's identity the burn meant: the catalog number and the ISRCs of the cue
// sheet or of the write parameters page, and the CD-TEXT packs written into the lead-in; Verify
// reads them back (READ SUB-CHANNEL 02h/03h, READ TOC format 5) and reports the first difference.
// Create it before BurnCD and destroy it after OnWriteDone: it takes the drive's OnCommandIssued
// for that time and passes every request on to the handler it found.
class TBurnVerifier {
 public:
  explicit TBurnVerifier(TSCSIDevice& drive);
  ~TBurnVerifier();
  TBurnVerifier(const TBurnVerifier&) = delete;
  TBurnVerifier& operator=(const TBurnVerifier&) = delete;

  // Audio sectors noted so far, each address once.
  std::int64_t SectorsRecorded() const;
  // Sectors of data tracks the burn wrote, each address once.
  std::int64_t DataSectorsRecorded() const;

  // Reads the noted sectors back and compares them. readOffsetSamples is the drive's audio read
  // offset in samples of 4 bytes: the data of a sector is expected that many samples later
  // (earlier when negative) in what the drive returns. Not while a burn runs.
  TVerifyResult Verify(std::int32_t readOffsetSamples);

 private:
  struct Sector {
    std::int32_t lba;
    std::uint64_t digest;
  };

  // A track's first address and whether it holds data, from the cue sheet sent.
  struct TrackStart {
    std::int32_t lba;
    bool data;
  };

  // The disc's identity as the burn sent it.
  struct Identity {
    std::string catalog;
    std::map<std::int32_t, std::string> isrcs;  // by the track's start address (its index 1)
    std::vector<std::uint8_t> cdText;            // one round of the lead-in's packs
    bool cdTextComplete = false;                 // the first pack came round again
  };

  void Note(const TScsiRequest& request);
  void NoteLeadIn(const TScsiRequest& request, std::uint16_t blocks);
  // The first difference of what the disc answers from the identity meant; empty when none.
  std::string CompareIdentity();
  std::string CompareCdText(const std::vector<std::uint8_t>& meant);
  std::string CompareIsrcs(const std::map<std::int32_t, std::string>& meant);
  void NoteCueSheet(const TScsiRequest& request);
  void NoteWriteParameters(const TScsiRequest& request);
  bool IsDataAddress(std::int32_t lba) const;
  // The noted sectors by address, the last write of an address winning.
  std::vector<Sector> SectorsByAddress() const;

  TSCSIDevice& drive_;
  std::function<void(const TScsiRequest&, std::int32_t)> previous_;
  mutable std::mutex lock_;  // the writes are noted on the write thread
  std::vector<Sector> sectors_;
  std::vector<std::int32_t> dataSectors_;
  std::vector<TrackStart> cueTracks_;  // session at once
  bool trackAtOnce_ = false;            // the page in force writes track at once
  bool trackAtOnceData_ = false;        // ... a data track
  Identity meant_;
  std::string pageIsrc_;                // the ISRC of the page in force, for the next track at once
  std::int32_t nextWrite_ = 0;          // where the last WRITE ended
  bool wrote_ = false;
};

}  // namespace corvane
