/*
 * Edits, in memory, the page that tells a drive how to write, and finds and packs it for the mode
 * commands. A caller locates the page in the drive's reply, passes its copy to one of the three
 * editors and has BuildModeSelectList wrap the result for sending. The editors change just the
 * bytes they name, so the rest stays as the drive reported it.
 */
#include "drive/write_parameters_page.h"

#include <algorithm>

#include "drive/disc_type.h"
#include "platform/byte_order.h"

namespace corvane {
namespace {

constexpr std::uint8_t kPageCode = 0x05;
constexpr std::size_t kModeHeaderLength = 8;

// Byte 2.
constexpr std::uint8_t kBufferUnderrunFree = 0x40;
constexpr std::uint8_t kLinkSizeValid = 0x20;
constexpr std::uint8_t kTestWrite = 0x10;
constexpr std::uint8_t kWriteTypeMask = 0x0F;
constexpr std::uint8_t kTrackAtOnce = 0x01;
constexpr std::uint8_t kSessionAtOnce = 0x02;
constexpr std::uint8_t kRaw = 0x03;
// Byte 3.
constexpr std::uint8_t kMultiSession = 0xC0;

constexpr std::uint16_t kAudioPauseLength = 150;

// Clears the field, and fills it with `code` and its valid bit when there is one.
void SetCodeField(TWriteParametersPage& page, std::size_t field, const std::string& code) {
  // Zeroing the whole field first leaves no tail of a longer old code. The code may have at most
  // 15 characters, since the valid bit takes the first byte: 13 catalog digits fill bytes 17 to
  // 29.
  std::fill_n(page.begin() + field, kPageCodeFieldSize, 0);
  if (code.empty()) return;
  page[field] = kPageCodeValid;
  std::copy(code.begin(), code.end(), page.begin() + field + 1);
}

void SetBit(std::uint8_t& byte, std::uint8_t bits, bool on) {
  byte = on ? static_cast<std::uint8_t>(byte | bits) : static_cast<std::uint8_t>(byte & ~bits);
}

// Opens the next session when asked; otherwise closes it, touching the bits only when both are set.
void SetMultiSession(std::uint8_t& byte3, bool open) {
  if (open) {
    byte3 |= kMultiSession;
  } else if ((byte3 & kMultiSession) == kMultiSession) {
    byte3 &= static_cast<std::uint8_t>(~kMultiSession);
  }
}

}  // namespace

std::size_t LocateWriteParametersPage(std::span<const std::uint8_t> reply, bool acceptOffset7) {
  // The size tests come first so that a short reply is not read past its end. The final 8 is
  // returned without looking at the reply, so it does not prove that a page is there.
  if (reply.size() > 16 && reply[16] == kPageCode) return 16;
  if (acceptOffset7 && reply.size() > 7 && reply[7] == kPageCode) return 7;
  return 8;
}

std::size_t BuildModeSelectList(const TWriteParametersPage& page, std::size_t pageOffset,
                                std::span<std::uint8_t> list) {
  std::fill(list.begin(), list.end(), 0);
  // A page found at 8 gives 53 bytes, one found at 16 gives 45. The list needs room for these
  // after the 8 header bytes.
  const std::size_t pageBytes = std::min<std::size_t>(61 - pageOffset, page.size());
  std::copy_n(page.begin(), pageBytes, list.begin() + kModeHeaderLength);
  // Page byte 1 counts what follows the page's first two bytes, so 0x32 gives 50 + 2 + 8 = 60.
  return std::size_t{page[1]} + 10;
}

void EditPageForBurn(TWriteParametersPage& page, const TBurnPageSettings& settings) {
  const bool trackAtOnce = settings.method == wmTAO;
  // Replacing just the low four bits keeps the drive's other flags in this byte, such as the link
  // size bit.
  page[2] =
      static_cast<std::uint8_t>((page[2] & ~kWriteTypeMask) | (trackAtOnce ? kTrackAtOnce : kSessionAtOnce));
  SetBit(page[2], kBufferUnderrunFree, settings.underrunFree);
  page[3] = 0x04;
  page[4] = trackAtOnce ? 0x0D : 0x08;
  page[8] = 0;
  page[9] = 0;
  byte_order::WriteBE16(&page[14], kAudioPauseLength);
  // Track at once rebuilds byte 3 from the control nibble: 0x02 gives 0xC2 for raw audio, and 0x01
  // gives 0x05 for data.
  if (trackAtOnce) {
    const std::uint8_t trackMode = settings.trackControl & 0x0F;
    if (settings.rawAudio) {
      page[3] = static_cast<std::uint8_t>(0xC0 | trackMode);
      page[4] = 0x00;
    } else {
      page[3] = static_cast<std::uint8_t>(0x04 | trackMode);
      page[4] = settings.dataBlockType;
    }
  }
  // A session at once takes both from its cue sheet; a code left over from an earlier track at
  // once must not reach the disc either way.
  SetCodeField(page, kPageCatalogField, trackAtOnce ? settings.catalog : std::string());
  SetCodeField(page, kPageIsrcField, trackAtOnce ? settings.isrc : std::string());
  // This has to follow the track branch, which assigns byte 3 whole. A simulation skips it and
  // keeps the bits composed above.
  if (!settings.testWrite) SetMultiSession(page[3], settings.leaveOpen);
  // A test-write bit left on by an earlier simulation must not turn a real burn into one.
  SetBit(page[2], kTestWrite, settings.testWrite);
}

void EditPageForReset(TWriteParametersPage& page, const TResetPageSettings& settings) {
  page[1] = 0x32;
  page[2] = kTrackAtOnce;
  page[4] = 0x08;
  page[3] = 0x04;
  if (settings.linkSizeValid) page[2] |= kLinkSizeValid;
  SetMultiSession(page[3], !settings.testWrite && !settings.finalizeDisc);
  SetBit(page[2], kBufferUnderrunFree, settings.underrun && settings.underrunOffered);

  // These discs get bytes 2 and 3 assigned whole, which drops the link size, multi-session and
  // underrun bits set above. 0x42 is the underrun bit with session at once.
  const std::uint16_t type = settings.discType;
  if (type == kDiscDvdR || type == kDiscDvdRw || type == kDiscDvdRwSequential) {
    page[3] = 0x05;
    page[2] = settings.underrun ? 0x42 : 0x02;
    page[4] = 0x08;
  } else if (settings.dvrModel) {
    page[2] = kBufferUnderrunFree | kTrackAtOnce;
    SetMultiSession(page[3], !settings.finalizeDisc);
  }

  // Set last, because both branches above overwrite byte 2.
  SetBit(page[2], kTestWrite, settings.testWrite && settings.testWriteOffered);
  // Clears bytes 5 to 13; the pause length and the two code fields from byte 16 on stay as they
  // were.
  std::fill(page.begin() + 5, page.begin() + 14, 0);
}

// Byte 2 is assigned whole, so no test-write or underrun bit takes part in the question. wmDAO is
// probed as raw here, although EditPageForBurn writes it as session at once.
void EditPageForProbe(TWriteParametersPage& page, TWriteMethod method) {
  page[4] = 0;
  switch (method) {
    case wmTAO:
      page[2] = kTrackAtOnce;
      break;
    case wmSAO:
      page[2] = kSessionAtOnce;
      break;
    case wmDAO:
      page[4] = 0x01;
      page[2] = kRaw;
      break;
  }
  page[3] = 0;
  page[8] = 0;
  page[9] = 0;
  byte_order::WriteBE16(&page[14], kAudioPauseLength);
}

}  // namespace corvane
