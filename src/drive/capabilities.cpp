/*
 * Asks the drive for its capabilities page and turns it into flags, speed factors and a buffer
 * size. ReadCapabilities does the main work: it fetches the page through ModeSense, finds it in
 * the reply, copies it to capabilitiesPage_ and converts the 16-bit fields there. The speed
 * getters run it afresh on each call and then read that page. capabilitiesBuffer_ is shared
 * scratch space, so the page has to be copied out before another mode page is fetched.
 */
#include <algorithm>
#include <cstring>

#include "drive/scsi_device.h"
#include "drive/speed_conversion.h"
#include "platform/byte_order.h"
#include "transport/aspi_constants.h"

namespace corvane {
namespace {

constexpr std::uint8_t kCapabilitiesPageCode = 0x2A;
constexpr std::uint8_t kVendorPageCode = 0x30;
// Goes into the top two bits of CDB byte 2, above the page code: page 2Ah with default values is
// asked for as AAh.
constexpr std::uint8_t kDefaultValues = 0x80;
constexpr std::uint32_t kCapabilitiesAllocation = 128;
constexpr std::uint32_t kCapabilitiesClearLength = 255;

// Offsets of the 16-bit fields of page 2Ah.
constexpr std::size_t kMaxReadSpeed = 8;
constexpr std::size_t kBufferSize = 12;
constexpr std::size_t kCurrentReadSpeed = 14;
constexpr std::size_t kMaxWriteSpeed = 18;
constexpr std::size_t kCurrentWriteSpeed = 20;

constexpr std::uint8_t kWritesDvdRam = 0x20;  // page byte 3
constexpr std::uint16_t kDvdRamSpeedKbps = 177;
constexpr std::uint16_t kDvdRamProfile = 0x0012;

// Capability bits from page bytes 2 and 3: reads CD-R .. DVD-RAM, writes CD-R, CD-RW, test write,
// DVD-R, DVD-RAM.
std::uint16_t CapabilityBits(std::uint8_t readBits, std::uint8_t writeBits) {
  // The six read bits keep their places and the write bits are packed in above them: read 3Fh with
  // write 07h gives 01FFh.
  std::uint16_t flags = readBits & 0x3F;
  if (writeBits & 0x01) flags |= 0x0040;
  if (writeBits & 0x02) flags |= 0x0080;
  if (writeBits & 0x04) flags |= 0x0100;
  if (writeBits & 0x10) flags |= 0x0200;
  if (writeBits & 0x20) flags |= 0x0400;
  return flags;
}

// Turns a big-endian field of the page into a little-endian one in place, so bytes 06 E4 become E4
// 06. Use it once per field and fetch: a second call would swap the bytes back.
void ToHostOrder(std::array<std::uint8_t, 22>& page, std::size_t offset) {
  byte_order::WriteLE16(&page[offset], byte_order::ReadBE16(&page[offset]));
}

}  // namespace

bool TSCSIDevice::ModeSense(std::uint8_t pageCode, std::span<std::uint8_t> destination, bool defaults,
                            std::uint32_t allocationLength, std::uint32_t clearLength) {
  // clearLength names the last byte to clear, not a count: 255 clears 256 bytes, or the whole
  // destination if that is smaller. Clearing comes before the command, so a refused request leaves
  // zeros there and not an older page.
  const std::size_t cleared = std::min<std::size_t>(std::size_t{clearLength} + 1, destination.size());
  std::fill_n(destination.begin(), cleared, 0);
  // The reply can be no longer than the transfer buffer.
  const auto allocation =
      static_cast<std::uint16_t>(std::min<std::size_t>(allocationLength, modeBuffer_.size()));
  // Byte 1 stays zero, which allows the drive to put block descriptors before the page. That is
  // why the page has no fixed place in the reply.
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x5A, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
  request.Cdb[2] = static_cast<std::uint8_t>(pageCode | (defaults ? kDefaultValues : 0));
  byte_order::WriteBE16(&request.Cdb[7], allocation);
  request.DataLength = allocation;
  request.DataBuffer = modeBuffer_.data();
  if (!Succeeds(request, 20000)) return false;
  std::copy_n(modeBuffer_.begin(), std::min<std::size_t>(allocation, destination.size()),
              destination.begin());
  return true;
}

// The list has to include the mode parameter header, as it is sent just as given. What does not
// fit into modeBuffer_ is cut off, and the length in the CDB follows the shortened size.
bool TSCSIDevice::ModeSelect(std::span<const std::uint8_t> parameterList) {
  const std::size_t length = std::min(parameterList.size(), modeBuffer_.size());
  std::copy_n(parameterList.begin(), length, modeBuffer_.begin());
  TScsiRequest request = NewRequest(aspi::kFlagDataOut, {0x55, 0x10, 0, 0, 0, 0, 0, 0, 0, 0});
  byte_order::WriteBE16(&request.Cdb[7], static_cast<std::uint16_t>(length));
  request.DataLength = static_cast<std::uint32_t>(length);
  request.DataBuffer = modeBuffer_.data();
  return Succeeds(request, 10000);
}

// Overwrites capabilitiesBuffer_, so whatever the caller needs from it must already be in
// capabilitiesPage_. The page counts as present when its code stands at one of the offsets where
// LocateCapabilitiesPage looks too.
bool TSCSIDevice::HasVendorPage30() {
  std::fill_n(capabilitiesBuffer_.begin(), 128, 0);
  if (!ModeSense(kVendorPageCode, capabilitiesBuffer_, false, kCapabilitiesAllocation,
                 kCapabilitiesClearLength)) {
    return false;
  }
  return capabilitiesBuffer_[16] == kVendorPageCode || capabilitiesBuffer_[8] == kVendorPageCode ||
         capabilitiesBuffer_[7] == kVendorPageCode;
}

std::uint16_t TSCSIDevice::CapabilityFlagsOfPage() {
  std::uint16_t flags = CapabilityBits(capabilitiesPage_[2], capabilitiesPage_[3]);
  // The vendor page is a further command to the drive, sent only when the page's own bit does not
  // settle the matter.
  if ((capabilitiesPage_[4] & 0x80) != 0 || HasVendorPage30() || quirkDvrModel_) {
    flags |= kCapabilityUnderrunProtection;
  }
  return flags;
}

// A ten-byte mode header takes 8 bytes and one block descriptor another 8, so the page begins at
// 16 with a descriptor and at 8 without. Offset 16 is tried first; the fallback is used when the
// page code is found nowhere.
std::uint8_t TSCSIDevice::LocateCapabilitiesPage(std::uint8_t fallback) const {
  for (const std::uint8_t offset : {16, 8, 7}) {
    if (capabilitiesBuffer_[offset] == kCapabilitiesPageCode) return offset;
  }
  return fallback;
}

// Reads the page twice, first with the drive's defaults and then with its current values. The
// second reading decides the result and stays in capabilitiesPage_. On false the page may still
// hold big-endian fields, so callers must not read speeds from it.
bool TSCSIDevice::ReadCapabilities() {
  capabilityFlags_ = 0;
  deviceMaxWriteSpeed_ = 0;
  deviceMaxReadSpeed_ = 0;
  capabilitiesPage_.fill(0);
  capabilitiesBuffer_.fill(0);

  // A drive that does not answer for its defaults gets the page from further down.
  std::uint8_t fallback = 15;
  const auto movePageToStart = [this](std::uint8_t offset) {
    // Source and destination overlap; copying forwards to a lower address is what std::copy
    // permits.
    std::copy(capabilitiesBuffer_.begin() + offset, capabilitiesBuffer_.begin() + 255,
              capabilitiesBuffer_.begin());
    std::copy_n(capabilitiesBuffer_.begin(), capabilitiesPage_.size(), capabilitiesPage_.begin());
  };

  const bool defaultsRead = ModeSense(kCapabilitiesPageCode, capabilitiesBuffer_, true,
                                      kCapabilitiesAllocation, kCapabilitiesClearLength);
  if (defaultsRead) {
    fallback = 8;
    movePageToStart(LocateCapabilitiesPage(fallback));
    capabilityFlags_ = CapabilityFlagsOfPage();
    const bool writesDvdRam = (capabilitiesPage_[3] & kWritesDvdRam) != 0;
    const std::uint16_t maxWrite = byte_order::ReadBE16(&capabilitiesPage_[kMaxWriteSpeed]);
    const std::uint16_t maxRead = byte_order::ReadBE16(&capabilitiesPage_[kMaxReadSpeed]);
    // These fields are still big-endian here. A drive that writes DVD-RAM but reports no speed
    // counts as 1x, so its maximum does not stay at zero.
    if (maxWrite != 0) {
      deviceMaxWriteSpeed_ = SpeedFactorFromKbps(maxWrite);
    } else if (writesDvdRam) {
      deviceMaxWriteSpeed_ = 1;
    }
    if (maxRead != 0) {
      deviceMaxReadSpeed_ = SpeedFactorFromKbps(maxRead);
    } else if (writesDvdRam) {
      deviceMaxReadSpeed_ = 1;
    }
    SetDeviceBufferSize(byte_order::ReadBE16(&capabilitiesPage_[kBufferSize]));
  }

  capabilitiesBuffer_.fill(0);
  if (!ModeSense(kCapabilitiesPageCode, capabilitiesBuffer_, false, kCapabilitiesAllocation,
                 kCapabilitiesClearLength)) {
    return false;
  }
  movePageToStart(LocateCapabilitiesPage(fallback));
  // Some drives refuse the default values (ILLEGAL REQUEST) and tell their current ones: a drive
  // that writes must not look as if it could not.
  if (!defaultsRead) capabilityFlags_ = CapabilityFlagsOfPage();

  // A DVD-RAM is written at its own fixed rate; any other disc at the speeds the page tells.
  if ((capabilitiesPage_[3] & kWritesDvdRam) != 0 && CurrentProfile() == kDvdRamProfile) {
    byte_order::WriteLE16(&capabilitiesPage_[kMaxWriteSpeed], kDvdRamSpeedKbps);
    byte_order::WriteLE16(&capabilitiesPage_[kCurrentWriteSpeed], kDvdRamSpeedKbps);
  } else {
    // From here on the speed fields are little-endian, matching the ReadLE16 calls below and in
    // the getters. The DVD-RAM branch writes its fixed rate in that order directly, so it needs no
    // swap.
    ToHostOrder(capabilitiesPage_, kMaxWriteSpeed);
    ToHostOrder(capabilitiesPage_, kCurrentWriteSpeed);
  }
  ToHostOrder(capabilitiesPage_, kCurrentReadSpeed);
  ToHostOrder(capabilitiesPage_, kMaxReadSpeed);
  ToHostOrder(capabilitiesPage_, kBufferSize);
  capabilitiesBuffer_.fill(0);

  // Keeps the larger of the default and the current speed; without defaults the first operand is 0
  // and the current one wins.
  deviceMaxWriteSpeed_ = std::max(
      deviceMaxWriteSpeed_, SpeedFactorFromKbps(byte_order::ReadLE16(&capabilitiesPage_[kMaxWriteSpeed])));
  deviceMaxReadSpeed_ = std::max(
      deviceMaxReadSpeed_, SpeedFactorFromKbps(byte_order::ReadLE16(&capabilitiesPage_[kMaxReadSpeed])));
  return true;
}

// Returns 0 when the page cannot be read. The result comes from the current page, not from
// deviceMaxWriteSpeed_, so it can be lower than the drive's default maximum.
std::uint16_t TSCSIDevice::MaxWriteSpeedX() {
  if (!ReadCapabilities()) return 0;
  return SpeedFactorFromKbps(byte_order::ReadLE16(&capabilitiesPage_[kMaxWriteSpeed]));
}

std::uint16_t TSCSIDevice::MaxReadSpeedX() {
  if (!ReadCapabilities()) return 0;
  return SpeedFactorFromKbps(byte_order::ReadLE16(&capabilitiesPage_[kMaxReadSpeed]));
}

std::uint16_t TSCSIDevice::CurrentWriteSpeedX() {
  if (!ReadCapabilities()) return 0;
  return SpeedFactorFromKbps(byte_order::ReadLE16(&capabilitiesPage_[kCurrentWriteSpeed]));
}

// The command carries speeds in kB/s, so both factors are converted and stored big-endian, read
// speed at byte 2 and write speed at byte 4.
bool TSCSIDevice::SetCdSpeed(std::uint16_t readFactor, std::uint16_t writeFactor) {
  TScsiRequest request = NewRequest(0, {0xBB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  byte_order::WriteBE16(&request.Cdb[2], KbpsFromSpeedFactor(readFactor));
  byte_order::WriteBE16(&request.Cdb[4], KbpsFromSpeedFactor(writeFactor));
  return Succeeds(request, 10000);
}

// SET CD SPEED sets both directions at once, so the stored read speed is sent along to keep it
// unchanged. writeSpeed_ records the value asked for, whatever the drive answers.
void TSCSIDevice::SetWriteSpeed(std::uint16_t value) {
  SetCdSpeed(readSpeed_, value);
  writeSpeed_ = value;
}

}  // namespace corvane
