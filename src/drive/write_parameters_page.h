#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "drive/write_method.h"

namespace corvane {

// Mode page 05h (write parameters) as the program reads and edits it.
using TWriteParametersPage = std::array<std::uint8_t, 54>;

// The media catalog number (bytes 16-31: MCVAL, N1-N13, a zero, AFRAME) and the ISRC (bytes
// 32-47: TCVAL, I1-I12, a zero, AFRAME, reserved), each led by its valid bit.
inline constexpr std::size_t kPageCatalogField = 16;
inline constexpr std::size_t kPageIsrcField = 32;
inline constexpr std::size_t kPageCodeFieldSize = 16;
inline constexpr std::uint8_t kPageCodeValid = 0x80;

// Each page edit reads into and sends from scratch areas of this size.
inline constexpr std::size_t kPageScratchSize = 512;

// Where page 05h starts in a MODE SENSE (10) reply: 16 after a block descriptor, else 8; 7 as well
// when `acceptOffset7`.
std::size_t LocateWriteParametersPage(std::span<const std::uint8_t> reply, bool acceptOffset7);

// Clears `list` and fills it with the MODE SELECT parameter list for a page found at `pageOffset`:
// an empty 8-byte header, then the page's first 61 - pageOffset bytes. Answers the list length to
// send, page length + 10.
std::size_t BuildModeSelectList(const TWriteParametersPage& page, std::size_t pageOffset,
                                std::span<std::uint8_t> list);

// The page for a burn.
struct TBurnPageSettings {
  TWriteMethod method = wmTAO;
  bool testWrite = false;
  bool underrunFree = false;  // asked for and offered by the drive
  bool leaveOpen = false;
  bool rawAudio = false;
  // Track at once: the track's Q control nibble, sent as the page's track mode (flags reach the
  // disc this way), and the data block type of a data track.
  std::uint8_t trackControl = 0;
  std::uint8_t dataBlockType = 0x0D;
  // Track at once: the disc's media catalog number (13 digits) and the ISRC (12 characters) of
  // the track to come, sent in the page's MCN and ISRC fields; empty for none.
  std::string catalog;
  std::string isrc;
};
void EditPageForBurn(TWriteParametersPage& page, const TBurnPageSettings& settings);

// The resting page, or the DVD page for DVD-R and DVD-RW discs.
struct TResetPageSettings {
  std::uint16_t discType = 1;
  bool testWrite = false;
  bool testWriteOffered = false;
  bool underrun = false;
  bool underrunOffered = false;
  bool finalizeDisc = false;
  bool linkSizeValid = false;
  bool dvrModel = false;
};
void EditPageForReset(TWriteParametersPage& page, const TResetPageSettings& settings);

// The page that asks the drive whether it accepts a write method.
void EditPageForProbe(TWriteParametersPage& page, TWriteMethod method);

}  // namespace corvane
