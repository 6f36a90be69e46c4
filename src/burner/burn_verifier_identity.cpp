// The read-back of the disc's identity: the catalog number, the ISRCs and the CD-TEXT.
#include <algorithm>
#include <array>
#include <vector>

#include "burner/burn_verifier.h"
#include "compilation/msf_time.h"
#include "platform/byte_order.h"

namespace corvane {
namespace {

constexpr std::uint8_t kCatalogFormat = 0x02;
constexpr std::uint8_t kIsrcFormat = 0x03;
constexpr std::uint8_t kTocFormat = 0x00;
constexpr std::uint8_t kCdTextFormat = 0x05;
constexpr std::uint8_t kCodeValid = 0x80;  // MCVAL, TCVAL: byte 8 of the sub-channel data
// The code's characters follow directly after the byte with the valid bit.
constexpr std::size_t kCodeAt = 9;
constexpr std::size_t kCatalogLength = 13;
constexpr std::size_t kIsrcLength = 12;
constexpr std::size_t kTocHeader = 4;
constexpr std::size_t kTocDescriptor = 8;
constexpr std::size_t kPackSize = 18;
// Eight blocks of 256 packs and the header: all a lead-in can hold.
constexpr std::size_t kCdTextReply = 4 + 8 * 256 * kPackSize;

std::string Shown(const std::string& code) {
  return code.empty() ? "NONE" : code;
}

std::string Mismatch(const std::string& what, const std::string& written, const std::string& read) {
  return what + " " + Shown(written) + " WRITTEN, " + Shown(read) + " READ BACK";
}

}  // namespace

// Checks CD-TEXT, then the catalog number, then the ISRCs, and returns at the first difference.
// Only what the burn sent is checked, so a code found on the disc but never sent is not reported.
// The copy lets the drive commands run without holding lock_.
std::string TBurnVerifier::CompareIdentity() {
  Identity meant;
  {
    const std::lock_guard lock(lock_);
    meant = meant_;
  }
  if (!meant.cdText.empty()) {
    if (std::string difference = CompareCdText(meant.cdText); !difference.empty()) return difference;
  }
  if (!meant.catalog.empty()) {
    std::array<std::uint8_t, 24> reply{};
    std::string read;
    // A failed command or a clear valid bit leaves read empty, which then shows as NONE in the
    // mismatch.
    if (drive_.ReadSubChannel(kCatalogFormat, 0, reply) && (reply[8] & kCodeValid) != 0)
      read.assign(reply.begin() + kCodeAt, reply.begin() + kCodeAt + kCatalogLength);
    if (read != meant.catalog) return Mismatch("CATALOG NUMBER", meant.catalog, read);
  }
  return meant.isrcs.empty() ? std::string() : CompareIsrcs(meant.isrcs);
}

std::string TBurnVerifier::CompareCdText(const std::vector<std::uint8_t>& meant) {
  std::vector<std::uint8_t> reply(kCdTextReply);
  if (!drive_.ReadTocPmaAtip(kCdTextFormat, reply, false, 0, 0))
    return "CD-TEXT WRITTEN, NONE READ BACK [" + drive_.LastCommandError() + "]";
  // The length field leaves out its own two bytes: three packs make 4 + 54 = 58 bytes and a field
  // of 56. The cap keeps the parsing inside the buffer whatever the drive claims.
  const std::size_t length = std::min<std::size_t>(byte_order::ReadBE16(reply.data()) + 2u, reply.size());
  // A reply shorter than its header counts as no packs; the unsigned subtraction would otherwise
  // wrap to a huge number.
  const std::size_t packs = length < kTocHeader ? 0 : (length - kTocHeader) / kPackSize;
  const std::size_t meantPacks = meant.size() / kPackSize;
  // The packs both sides have are compared first, so a changed pack is named even when the counts
  // differ too.
  for (std::size_t i = 0; i < std::min(packs, meantPacks); ++i) {
    if (!std::equal(meant.begin() + i * kPackSize, meant.begin() + (i + 1) * kPackSize,
                    reply.begin() + kTocHeader + i * kPackSize))
      return "CD-TEXT PACK " + std::to_string(i + 1) + " READ BACK DIFFERS FROM THE ONE WRITTEN";
  }
  if (packs != meantPacks)
    return "CD-TEXT: " + std::to_string(meantPacks) + " PACKS WRITTEN, " + std::to_string(packs) + " READ BACK";
  return {};
}

// A WRITE names an address but no track number, so the ISRCs are kept by start address, and the
// disc's table of contents supplies the number READ SUB-CHANNEL needs.
std::string TBurnVerifier::CompareIsrcs(const std::map<std::int32_t, std::string>& meant) {
  // The tracks' numbers on the disc, by their start addresses.
  std::vector<std::uint8_t> toc(kTocHeader + 100 * kTocDescriptor);
  std::map<std::int32_t, std::uint8_t> numbers;
  if (drive_.ReadTocPmaAtip(kTocFormat, toc, false, 1, 0)) {
    const std::size_t length = std::min<std::size_t>(byte_order::ReadBE16(toc.data()) + 2u, toc.size());
    for (std::size_t at = kTocHeader; at + kTocDescriptor <= length; at += kTocDescriptor) {
      // Byte 2 of a descriptor is the track number and bytes 4 to 7 its start address.
      numbers[static_cast<std::int32_t>(byte_order::ReadBE32(&toc[at + 4]))] = toc[at + 2];
    }
  }
  // The map runs by ascending address, so the earliest track with a difference is the one
  // reported.
  for (const auto& [start, isrc] : meant) {
    // Disc time runs 150 sectors, two seconds, ahead of the address.
    const std::string where = "ISRC OF THE TRACK AT " + MSFText(start + 150);
    const auto number = numbers.find(start);
    if (number == numbers.end()) return where + ": NO TRACK STARTS THERE ON THE DISC";
    std::array<std::uint8_t, 24> reply{};
    std::string read;
    if (drive_.ReadSubChannel(kIsrcFormat, number->second, reply) && (reply[8] & kCodeValid) != 0)
      read.assign(reply.begin() + kCodeAt, reply.begin() + kCodeAt + kIsrcLength);
    if (read != isrc) return Mismatch("ISRC OF TRACK " + std::to_string(number->second), isrc, read);
  }
  return {};
}

}  // namespace corvane
