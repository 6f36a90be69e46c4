/*
 * Turns the texts of a disc and its tracks into CD-TEXT packs, and checks packs that were read
 * from a file. BuildCdTextPacks first asks CountCdTextPacks whether the result fits one block,
 * then lets one TTextPacker append the title, performer and songwriter packs and last the size
 * packs. The packer's sequence number and per-type counts run on across those calls, so the size
 * information can only be filled in after the texts. Building and checking share CdTextPackCrc.
 */
#include "compilation/cd_text_packs.h"

#include <algorithm>
#include <array>

#include "platform/byte_order.h"

namespace corvane {
namespace {

// The low four bits of a pack type index perType: 0x80 counts in slot 0, 0x8F in slot 15.
constexpr std::uint8_t kTitle = 0x80;
constexpr std::uint8_t kPerformer = 0x81;
constexpr std::uint8_t kSongWriter = 0x82;
constexpr std::uint8_t kSizeInformation = 0x8F;
constexpr std::size_t kTextBytes = 12;
constexpr std::size_t kSizePacks = 3;
constexpr std::uint8_t kIso8859_1 = 0x00;
constexpr std::uint8_t kEnglish = 0x09;
constexpr std::size_t kReadTocHeader = 4;

const std::string& Field(const TCdTextEntry& entry, std::uint8_t type) {
  return type == kTitle ? entry.Title : type == kPerformer ? entry.Performer : entry.SongWriter;
}

// One entry with a text is enough to pack the type for every entry; entries without it then
// contribute a lone NUL.
bool AnyHas(const std::vector<TCdTextEntry>& entries, std::uint8_t type) {
  return std::any_of(entries.begin(), entries.end(),
                     [type](const TCdTextEntry& entry) { return !Field(entry, type).empty(); });
}

// Every entry's text, each ending in NUL, cut into packs of 12 bytes; a pack names the entry
// and the position in it of its first byte (15 at most).
struct TTextPacker {
  std::vector<std::uint8_t>& out;
  // Wraps after 255, which the limit of kCdTextMostPacks keeps from producing a repeated number.
  std::uint8_t sequence = 0;
  std::array<std::size_t, 16> perType{};

  // Takes at most 12 bytes of text. The pack starts zeroed, so a shorter text is padded with NULs.
  void Pack(std::uint8_t type, std::uint8_t track, std::uint8_t position, std::span<const std::uint8_t> text) {
    std::array<std::uint8_t, kCdTextPackSize> pack{};
    pack[0] = type;
    pack[1] = track;
    pack[2] = sequence++;
    pack[3] = std::min<std::uint8_t>(position, 15);  // block 0, single-byte characters
    std::copy(text.begin(), text.end(), pack.begin() + 4);
    // Must follow the other fields: the CRC covers bytes 0 to 15 and is stored in 16 and 17.
    byte_order::WriteBE16(&pack[16], CdTextPackCrc(pack));
    out.insert(out.end(), pack.begin(), pack.end());
    ++perType[type & 0x0F];
  }

  // A title "AB" for the disc and one of 12 characters for track 1 make 3 + 13 = 16 bytes. The
  // first pack names entry 0, position 0; the second starts at byte 12, which is position 9 of
  // track 1, and carries 4 bytes.
  void Texts(const std::vector<TCdTextEntry>& entries, std::uint8_t type, int firstTrack) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> owner;     // the entry of each byte
    std::vector<std::size_t> position;  // its place in the entry's text
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const std::string& text = Field(entries[e], type);
      // Runs one step past the text to add its NUL.
      for (std::size_t i = 0; i <= text.size(); ++i) {
        bytes.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
        owner.push_back(static_cast<std::uint8_t>(e == 0 ? 0 : firstTrack + static_cast<int>(e) - 1));
        position.push_back(i);
      }
    }
    for (std::size_t at = 0; at < bytes.size(); at += kTextBytes) {
      const std::size_t length = std::min(kTextBytes, bytes.size() - at);
      Pack(type, owner[at], static_cast<std::uint8_t>(std::min<std::size_t>(position[at], 15)),
           std::span(bytes).subspan(at, length));
    }
  }
};

// Has to agree with Texts on the number of packs, NULs included: 16 bytes give (16 + 11) / 12 = 2.
std::size_t TextPacks(const std::vector<TCdTextEntry>& entries, std::uint8_t type) {
  std::size_t bytes = 0;
  for (const TCdTextEntry& entry : entries) bytes += Field(entry, type).size() + 1;
  return (bytes + kTextBytes - 1) / kTextBytes;
}

}  // namespace

// Needs at least 16 bytes and ignores the rest, so a whole pack with its stored CRC can be passed.
std::uint16_t CdTextPackCrc(std::span<const std::uint8_t> pack) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // The shift binds tighter than the XOR: the byte enters at the top of the register and leaves
    // bit by bit, highest first.
    crc = static_cast<std::uint16_t>(crc ^ pack[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? crc << 1 ^ 0x1021 : crc << 1);
    }
  }
  return static_cast<std::uint16_t>(~crc);
}

std::size_t CountCdTextPacks(const std::vector<TCdTextEntry>& entries) {
  std::size_t count = 0;
  for (const std::uint8_t type : {kTitle, kPerformer, kSongWriter}) {
    if (AnyHas(entries, type)) count += TextPacks(entries, type);
  }
  // Size packs are never made on their own, so no texts means no packs at all.
  return count == 0 ? 0 : count + kSizePacks;
}

std::vector<std::uint8_t> BuildCdTextPacks(const std::vector<TCdTextEntry>& entries, int firstTrack) {
  std::vector<std::uint8_t> packs;
  const std::size_t total = CountCdTextPacks(entries);
  // Too many packs also give an empty result; CountCdTextPacks tells that case from the one
  // without texts.
  if (total == 0 || total > kCdTextMostPacks || entries.empty()) return packs;
  TTextPacker packer{packs};
  for (const std::uint8_t type : {kTitle, kPerformer, kSongWriter}) {
    if (AnyHas(entries, type)) packer.Texts(entries, type, firstTrack);
  }
  // The size packs count themselves, and must do so before the table is copied below; what Pack
  // adds later no longer reaches it.
  packer.perType[kSizeInformation & 0x0F] += kSizePacks;

  // Size information: character code, first and last track, copyright, the packs of each type,
  // the last sequence number of each block, the language of each block.
  std::array<std::uint8_t, kSizePacks * kTextBytes> size{};
  size[0] = kIso8859_1;
  size[1] = static_cast<std::uint8_t>(firstTrack);
  // The disc's entry is not a track: 13 entries from track 1 on end at 1 + 13 - 2 = 12.
  size[2] = static_cast<std::uint8_t>(firstTrack + static_cast<int>(entries.size()) - 2);
  for (std::size_t type = 0; type < packer.perType.size(); ++type)
    size[4 + type] = static_cast<std::uint8_t>(packer.perType[type]);
  // Numbers start at 0, so a full block of 256 packs ends at 255, which still fits the byte.
  size[20] = static_cast<std::uint8_t>(total - 1);
  size[28] = kEnglish;
  // In these packs the track byte holds the pack's own number, 0 to 2.
  for (std::size_t i = 0; i < kSizePacks; ++i) {
    packer.Pack(kSizeInformation, static_cast<std::uint8_t>(i), 0,
                std::span(size).subspan(i * kTextBytes, kTextBytes));
  }
  return packs;
}

std::vector<std::uint8_t> CheckCdTextFile(std::span<const std::uint8_t> bytes, std::string& problem) {
  std::span<const std::uint8_t> packs = bytes;
  if (packs.size() % kCdTextPackSize == 1 && packs.back() == 0) packs = packs.first(packs.size() - 1);
  if (packs.size() % kCdTextPackSize == kReadTocHeader) packs = packs.subspan(kReadTocHeader);
  if (packs.empty() || packs.size() % kCdTextPackSize != 0) {
    problem = "ITS SIZE IS NOT A WHOLE NUMBER OF 18-BYTE PACKS";
    return {};
  }
  // The limit is 256 * 8 = 2048 packs.
  if (packs.size() / kCdTextPackSize > kCdTextMostPacks * 8) {
    problem = "IT HOLDS MORE PACKS THAN A LEAD-IN CARRIES";
    return {};
  }
  // One bad pack refuses the whole file. Only the CRCs are compared; types and sequence numbers
  // are left unchecked. The message counts packs from 1.
  for (std::size_t at = 0; at < packs.size(); at += kCdTextPackSize) {
    const auto pack = packs.subspan(at, kCdTextPackSize);
    if (byte_order::ReadBE16(&pack[16]) != CdTextPackCrc(pack)) {
      problem = "PACK " + std::to_string(at / kCdTextPackSize + 1) + " FAILS ITS CRC";
      return {};
    }
  }
  return {packs.begin(), packs.end()};
}

}  // namespace corvane
