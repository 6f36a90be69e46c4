#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// The texts of one entry of the disc's CD-TEXT (the disc, or a track), in ISO-8859-1.
struct TCdTextEntry {
  std::string Title;
  std::string Performer;
  std::string SongWriter;
};

inline constexpr std::size_t kCdTextPackSize = 18;
// Sequence numbers are one byte: a block holds at most 256 packs, the three size packs among them.
inline constexpr std::size_t kCdTextMostPacks = 256;

// CRC-16 of a pack's first 16 bytes (polynomial x^16 + x^12 + x^5 + 1), as stored: inverted.
std::uint16_t CdTextPackCrc(std::span<const std::uint8_t> pack);

// The packs of one block (block 0, English, ISO-8859-1): title, performer and songwriter packs
// for the types any entry has, then the three size information packs; with their CRCs.
// entries[0] is the disc, entries[i] track firstTrack + i - 1. Empty when no entry has a text.
std::vector<std::uint8_t> BuildCdTextPacks(const std::vector<TCdTextEntry>& entries, int firstTrack);

// How many packs BuildCdTextPacks makes of these texts, the size packs included.
std::size_t CountCdTextPacks(const std::vector<TCdTextEntry>& entries);

// Packs as rippers save them (READ TOC format 5: optionally led by its 4-byte header, and
// possibly followed by a NUL): the packs alone, or empty when the size is wrong or a CRC fails;
// `problem` then says which.
std::vector<std::uint8_t> CheckCdTextFile(std::span<const std::uint8_t> bytes, std::string& problem);

}  // namespace corvane
