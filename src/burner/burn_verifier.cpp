/*
 * Listens to the commands a drive object issues during a burn, then reads the disc back and
 * compares. The handler set by the constructor sorts requests by opcode: WRITEs become per-sector
 * digests or data addresses, while the cue sheet and the write parameters page say which addresses
 * hold data and which codes were meant. These must arrive before the WRITEs they describe, since a
 * sector is classed when it is noted. Noting and the recorded lists share one lock. Verify works
 * on a sorted copy, reads it in runs of consecutive addresses shifted by the read offset, and ends
 * with the identity check.
 */
#include "burner/burn_verifier.h"

#include <algorithm>
#include <array>
#include <span>

#include "burner/rw_sub_channel.h"
#include "compilation/cue_sheet_entry.h"
#include "compilation/disc_units.h"
#include "drive/write_parameters_page.h"
#include "platform/byte_order.h"

namespace corvane {
namespace {

constexpr std::uint8_t kWrite10 = 0x2A;
constexpr std::uint8_t kSendCueSheet = 0x5D;
constexpr std::uint8_t kModeSelect10 = 0x55;
constexpr std::uint8_t kWriteParametersPage = 0x05;
constexpr std::uint8_t kWriteTypeTrackAtOnce = 0x01;
constexpr std::uint8_t kDataTrack = 0x04;  // control bit: the track holds data
constexpr std::size_t kCueSheetEntrySize = 8;
constexpr std::uint8_t kLeadOut = 0xAA;
constexpr std::int64_t kBytesPerSample = 4;
// One more sector than compared is read when the offset splits sectors; 27 fit one WRITE's size.
constexpr std::int32_t kSectorsPerRead = 26;
constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kLbaOutOfRange = 0x21;

// How the read of one sector ended. An address the drive refuses is kept apart from a failed read,
// because only the latter counts as a difference.
enum class Arrival { kRead, kOutOfReach, kFailed };

// FNV-1a, 64 bits: cheap enough for the write thread, and a changed sector changes it.
std::uint64_t Digest(const std::uint8_t* sector) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (std::int64_t i = 0; i < kSectorSize; ++i) {
    hash ^= sector[i];
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

// C++ division rounds toward zero, which would pick the wrong sector for a negative position: byte
// -24 lies in sector -1, but -24 / 2352 is 0. The divisor must be positive.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

// The handler captures this object's address, so the verifier must stay in place while installed.
// The handler found is moved into previous_ and called after the noting.
TBurnVerifier::TBurnVerifier(TSCSIDevice& drive) : drive_(drive), previous_(std::move(drive.OnCommandIssued)) {
  drive_.OnCommandIssued = [this](const TScsiRequest& request, std::int32_t timeOutMs) {
    if (request.Cdb[0] == kWrite10) Note(request);
    if (request.Cdb[0] == kSendCueSheet) NoteCueSheet(request);
    if (request.Cdb[0] == kModeSelect10) NoteWriteParameters(request);
    if (previous_) previous_(request, timeOutMs);
  };
}

// Puts back the handler found at construction. Verifiers stacked on one drive must therefore be
// destroyed in reverse order, or a handler of a destroyed one would be reinstalled.
TBurnVerifier::~TBurnVerifier() {
  drive_.OnCommandIssued = std::move(previous_);
}

// Takes lock_ for itself and for NoteLeadIn and IsDataAddress, which must not lock it again. The
// address is signed: 0xFFFFFF6A is -150, the start of the first pregap.
void TBurnVerifier::Note(const TScsiRequest& request) {
  const auto lba = static_cast<std::int32_t>(byte_order::ReadBE32(&request.Cdb[2]));
  const std::uint16_t blocks = byte_order::ReadBE16(&request.Cdb[7]);
  const std::lock_guard lock(lock_);
  if (blocks == 0) return;
  if (lba < -kTwoSecondSectors && request.DataLength == blocks * kRwBlockSize) {
    NoteLeadIn(request, blocks);
    return;
  }
  // Track at once: a write away from where the last one ended begins a track.
  if (trackAtOnce_ && (!wrote_ || lba != nextWrite_) && !pageIsrc_.empty()) meant_.isrcs[lba] = pageIsrc_;
  // Until this is set, nextWrite_ is merely its initial 0, and a first track written at address 0
  // would pass for a continuation and lose its ISRC.
  wrote_ = true;
  nextWrite_ = lba + blocks;
  // Blocks of another size than audio's can only be data.
  const bool audioSized = request.DataBuffer != nullptr && request.DataLength == blocks * kSectorSize;
  for (std::uint16_t i = 0; i < blocks; ++i) {
    if (!audioSized || IsDataAddress(lba + i)) {
      dataSectors_.push_back(lba + i);
    } else {
      sectors_.push_back({lba + i, Digest(request.DataBuffer + i * kSectorSize)});
    }
  }
}

// A new cue sheet replaces the whole identity, CD-TEXT packs included, so it has to precede the
// lead-in's WRITEs. A track's ISRC entries must come before its index 1 entry, where they are
// looked up; an incomplete entry at the end is ignored.
void TBurnVerifier::NoteCueSheet(const TScsiRequest& request) {
  if (request.DataBuffer == nullptr) return;
  const std::lock_guard lock(lock_);
  cueTracks_.clear();
  meant_ = {};
  std::map<std::uint8_t, std::string> isrcs;  // by track number
  for (std::size_t at = 0; at + kCueSheetEntrySize <= request.DataLength; at += kCueSheetEntrySize) {
    const std::uint8_t* entry = request.DataBuffer + at;
    const std::uint8_t track = entry[1];
    const std::uint8_t adr = entry[0] & 0x0F;
    // The catalog number's pair holds N1-N7 and N8-N13; an ISRC's I1-I6 and I7-I12.
    if (adr == kCueAdrCatalog) meant_.catalog.append(entry + 1, entry + (meant_.catalog.empty() ? 8 : 7));
    if (adr == kCueAdrIsrc) isrcs[track].append(entry + 2, entry + 8);
    // Address entries (ADR 1) of the tracks and the lead-out, which ends the last track.
    if (adr != kCueAdrAddress || track == 0) continue;
    // The entry holds disc time, which runs two seconds ahead of the address: 3:02:10 is 182 * 75
    // + 10 - 150 = 13510.
    const auto lba = static_cast<std::int32_t>((entry[5] * 60 + entry[6]) * kSectorsPerSecond + entry[7] -
                                               kTwoSecondSectors);
    // The control bits sit in the upper half of byte 0, hence the shift. Entries of any index are
    // added, so a pregap has its own kind.
    cueTracks_.push_back({lba, track != kLeadOut && (entry[0] & (kDataTrack << 4)) != 0});
    if (const auto isrc = isrcs.find(track); isrc != isrcs.end() && entry[2] == 1) meant_.isrcs[lba] = isrc->second;
  }
}

void TBurnVerifier::NoteWriteParameters(const TScsiRequest& request) {
  // Mode parameter header (8 bytes, the block descriptor length in bytes 6 and 7), then the page.
  constexpr std::size_t kHeaderSize = 8;
  if (request.DataBuffer == nullptr || request.DataLength < kHeaderSize) return;
  // The page follows the block descriptors: with none it begins at byte 8, with one of 8 bytes at
  // byte 16.
  const std::size_t at = kHeaderSize + byte_order::ReadBE16(request.DataBuffer + 6);
  if (request.DataLength < at + 4 || (request.DataBuffer[at] & 0x3F) != kWriteParametersPage) return;
  const std::uint8_t* page = request.DataBuffer + at;
  const std::lock_guard lock(lock_);
  trackAtOnce_ = (page[2] & 0x0F) == kWriteTypeTrackAtOnce;
  trackAtOnceData_ = (page[3] & kDataTrack) != 0;
  if (!trackAtOnce_ || request.DataLength < at + kPageIsrcField + 13) return;
  // MCVAL and N1-N13, TCVAL and I1-I12.
  if ((page[kPageCatalogField] & kPageCodeValid) != 0)
    meant_.catalog.assign(page + kPageCatalogField + 1, page + kPageCatalogField + 14);
  // Cleared first, so that a track whose page carries no ISRC does not inherit the one of the
  // track before.
  pageIsrc_.clear();
  if ((page[kPageIsrcField] & kPageCodeValid) != 0) pageIsrc_.assign(page + kPageIsrcField + 1, page + kPageIsrcField + 13);
}

// Collects packs until the first one comes round again: of A, B, A, B it keeps A and B and stops
// at the third. The flag lasts across WRITEs, so later repeats are ignored. A block must hold a
// whole number of packs. Called with lock_ held.
void TBurnVerifier::NoteLeadIn(const TScsiRequest& request, std::uint16_t blocks) {
  if (request.DataBuffer == nullptr) return;
  const std::span<const std::uint8_t> symbols(request.DataBuffer, std::size_t{blocks} * kRwBlockSize);
  std::array<std::uint8_t, kRwPackBytes> pack{};
  for (std::size_t at = 0; at < symbols.size() && !meant_.cdTextComplete; at += kRwSymbolsPerPack) {
    RwSymbolsToPack(symbols.subspan(at).first<kRwSymbolsPerPack>(), pack);
    if (meant_.cdText.size() >= kRwPackBytes && std::equal(pack.begin(), pack.end(), meant_.cdText.begin())) {
      meant_.cdTextComplete = true;
    } else {
      meant_.cdText.insert(meant_.cdText.end(), pack.begin(), pack.end());
    }
  }
}

// The last start at or below the address decides, so cueTracks_ must ascend; an address before the
// first start counts as audio. Called with lock_ held.
bool TBurnVerifier::IsDataAddress(std::int32_t lba) const {
  if (trackAtOnce_) return trackAtOnceData_;
  bool data = false;
  for (const TrackStart& start : cueTracks_) {
    if (start.lba > lba) break;
    data = start.data;
  }
  return data;
}

std::vector<TBurnVerifier::Sector> TBurnVerifier::SectorsByAddress() const {
  std::vector<Sector> sectors;
  {
    const std::lock_guard lock(lock_);
    sectors = sectors_;
  }
  // A write the drive reported busy is sent again: the later copy is what the disc holds.
  std::reverse(sectors.begin(), sectors.end());
  // Stability keeps the reversed order within an address: writes 100 (old), 101, 100 (new) become
  // 100 (new), 100 (old), 101, and unique then keeps the new one.
  std::stable_sort(sectors.begin(), sectors.end(), [](const Sector& a, const Sector& b) { return a.lba < b.lba; });
  sectors.erase(std::unique(sectors.begin(), sectors.end(), [](const Sector& a, const Sector& b) { return a.lba == b.lba; }),
                sectors.end());
  return sectors;
}

std::int64_t TBurnVerifier::SectorsRecorded() const {
  return static_cast<std::int64_t>(SectorsByAddress().size());
}

std::int64_t TBurnVerifier::DataSectorsRecorded() const {
  std::vector<std::int32_t> addresses;
  {
    const std::lock_guard lock(lock_);
    addresses = dataSectors_;
  }
  std::sort(addresses.begin(), addresses.end());
  return std::unique(addresses.begin(), addresses.end()) - addresses.begin();
}

TVerifyResult TBurnVerifier::Verify(std::int32_t readOffsetSamples) {
  TVerifyResult result;
  std::vector<Sector> sectors = SectorsByAddress();
  // The first track's pregap lies before address 0, where READ CD reaches no sector.
  const auto programArea = std::find_if(sectors.begin(), sectors.end(), [](const Sector& s) { return s.lba >= 0; });
  result.SectorsSkipped = programArea - sectors.begin();
  sectors.erase(sectors.begin(), programArea);
  const std::int64_t shift = std::int64_t{readOffsetSamples} * kBytesPerSample;
  // Six samples shift by 24 bytes, so each sector's data spans two read sectors; 588 samples are
  // exactly 2352 bytes, and one is enough.
  const std::int64_t straddles = shift % kSectorSize != 0 ? 1 : 0;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>((kSectorsPerRead + 1) * kSectorSize));

  // Sectors are compared in ascending order, so the first difference noted is the lowest address.
  const auto differs = [&result](std::int32_t lba) {
    if (result.SectorsDiffering++ == 0) result.FirstDifference = lba;
  };
  const auto readFailed = [&] {
    if (result.ReadError.empty()) result.ReadError = drive_.LastCommandError();
  };
  // Reads [first, first + count) into the buffer; on failure sector by sector, so that one bad
  // sector costs only the comparisons it takes part in.
  std::vector<Arrival> arrived;
  const auto read = [&](std::int64_t first, std::int64_t count) {
    arrived.assign(static_cast<std::size_t>(count), Arrival::kRead);
    if (drive_.ReadCD(static_cast<std::int32_t>(first), static_cast<std::uint32_t>(count), buffer)) return;
    for (std::int64_t i = 0; i < count; ++i) {
      const std::span<std::uint8_t> one(buffer.data() + i * kSectorSize, kSectorSize);
      if (drive_.ReadCD(static_cast<std::int32_t>(first + i), 1, one)) continue;
      const bool outOfReach = (drive_.LastSense()[2] & 0x0F) == kIllegalRequest && drive_.LastSense()[12] == kLbaOutOfRange;
      arrived[static_cast<std::size_t>(i)] = outOfReach ? Arrival::kOutOfReach : Arrival::kFailed;
      if (!outOfReach) readFailed();
    }
  };

  for (std::size_t runStart = 0; runStart < sectors.size();) {
    // A run of consecutive addresses: a read may borrow neighbours only inside it.
    std::size_t runEnd = runStart + 1;
    while (runEnd < sectors.size() && sectors[runEnd].lba == sectors[runEnd - 1].lba + 1) ++runEnd;
    const std::int64_t runFirst = sectors[runStart].lba;
    const std::int64_t runLast = sectors[runEnd - 1].lba;

    for (std::size_t piece = runStart; piece < runEnd; piece += kSectorsPerRead) {
      const std::size_t pieceEnd = std::min(runEnd, piece + kSectorsPerRead);
      // With an offset of -30 samples, sector 1000 starts at byte 2352000 - 120: readFirst is 999
      // and skip is 2232. With +30 they are 1000 and 120.
      const std::int64_t byteStart = sectors[piece].lba * kSectorSize + shift;
      const std::int64_t readFirst = FloorDiv(byteStart, kSectorSize);
      const std::int64_t skip = byteStart - readFirst * kSectorSize;
      const std::int64_t wanted = static_cast<std::int64_t>(pieceEnd - piece) + straddles;
      const std::int64_t from = std::max(readFirst, runFirst);
      const std::int64_t to = std::min(readFirst + wanted - 1, runLast);
      // If the shift carries the whole piece outside the run, nothing is read and the loop below
      // skips all its sectors, leaving the old contents of arrived untouched.
      if (from <= to) read(from, to - from + 1);

      for (std::size_t i = piece; i < pieceEnd; ++i) {
        const std::int64_t first = readFirst + static_cast<std::int64_t>(i - piece);
        const std::int64_t last = first + straddles;
        // At a run's edge the shifted data lies partly in a sector this burn did not record as
        // audio, so it cannot be compared.
        if (first < runFirst || last > runLast) {
          ++result.SectorsSkipped;
          continue;
        }
        const Arrival head = arrived[static_cast<std::size_t>(first - from)];
        const Arrival tail = arrived[static_cast<std::size_t>(last - from)];
        if (head == Arrival::kOutOfReach || tail == Arrival::kOutOfReach) {
          ++result.SectorsUnreachable;
          continue;
        }
        ++result.SectorsCompared;
        // The buffer begins at from, which clamping may have moved past readFirst, so positions
        // count from there.
        const std::uint8_t* data = buffer.data() + (first - from) * kSectorSize + skip;
        // A failed read counts as compared and differing; testing it first keeps leftover buffer
        // contents from being digested.
        if (head == Arrival::kFailed || tail == Arrival::kFailed || Digest(data) != sectors[i].digest)
          differs(sectors[i].lba);
      }
    }
    runStart = runEnd;
  }
  // Runs whatever the sectors showed, so a disc can report both kinds of difference.
  result.IdentityDifference = CompareIdentity();
  return result;
}

}  // namespace corvane
