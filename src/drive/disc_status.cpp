#include <algorithm>
#include <array>

#include "drive/disc_information_bits.h"
#include "drive/disc_type.h"
#include "drive/scsi_device.h"
#include "platform/byte_order.h"
#include "transport/aspi_constants.h"

namespace corvane {
namespace {

constexpr std::uint8_t kAtipValid = 0x80;  // ATIP descriptor byte 2
constexpr std::uint8_t kAtipRewritable = 0x40;

std::uint16_t DiscTypeOfProfile(std::uint16_t profile) {
  switch (profile) {
    case 0x0008:
      return kDiscCdRom;
    case 0x0009:
      return kDiscCdR;
    case 0x000A:
      return kDiscCdRw;
    case 0x0010:
      return kDiscDvdRom;
    case 0x0011:
      return kDiscDvdR;
    case 0x0012:
      return kDiscDvdRam;
    case 0x0013:
    case 0x0014:  // sequential recording is classified with restricted overwrite
      return kDiscDvdRw;
    case 0x001A:
      return kDiscDvdPlusRw;
    case 0x0020:
      return kDiscDdcdRom;
    case 0x0021:
      return kDiscDdcdR;
    case 0x0022:
      return kDiscDdcdRw;
    default:
      return kDiscUnknown;
  }
}

// Block addresses ahead of block 0 are negative: FF FF FF 6A reads as -150, not as a huge block
// number.
std::int32_t ReadSigned(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(byte_order::ReadBE32(bytes));
}

}  // namespace

bool TSCSIDevice::ReadDiscInformation(std::span<std::uint8_t> buffer) {
  // Cleared even when the caller passes a buffer of its own, so that no data of an earlier disc
  // stays behind in the member.
  discInformation_.fill(0);
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x51, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Only the low byte of the length is set, so a buffer must stay below 256 bytes: 256 would ask
  // the drive for 0 while DataLength still said 256.
  request.Cdb[8] = static_cast<std::uint8_t>(buffer.size());
  request.DataLength = static_cast<std::uint32_t>(buffer.size());
  request.DataBuffer = buffer.data();
  return Succeeds(request, 10000);
}

bool TSCSIDevice::UpdateDiscInformation() {
  if (!ReadDiscInformation(discInformation_)) return false;
  // Only the length field is swapped, and only after a successful read: bytes 00 20 become 20 00.
  // Swapping twice would undo it.
  byte_order::WriteLE16(&discInformation_[0], byte_order::ReadBE16(&discInformation_[0]));
  return true;
}

bool TSCSIDevice::ReadTrackInformation(std::uint8_t number) {
  // Reset first, so a failed read leaves a default record and not the previous track's.
  trackInformation_ = TTrackInformation{};
  std::array<std::uint8_t, sizeof(TTrackInformation)> reply{};
  // The 1 in byte 1 makes the address field a track number; the number fits in that field's lowest
  // byte.
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x52, 0x01, 0, 0, 0, number, 0, 0, 0x26, 0});
  request.DataLength = reply.size();
  request.DataBuffer = reply.data();
  if (!Succeeds(request, 60000)) return false;

  TTrackInformation& info = trackInformation_;
  info.DataLength = byte_order::ReadBE16(&reply[0]);
  std::copy_n(&reply[2], sizeof info.TrackBytes, info.TrackBytes);
  info.TrackStartAddress = ReadSigned(&reply[8]);
  info.NextWritableAddress = ReadSigned(&reply[12]);
  info.FreeBlocks = byte_order::ReadBE32(&reply[16]);
  info.FixedPacketSize = byte_order::ReadBE32(&reply[20]);
  info.TrackSize = byte_order::ReadBE32(&reply[24]);
  info.LastRecordedAddress = ReadSigned(&reply[28]);
  std::copy_n(&reply[32], sizeof info.TrailingBytes, info.TrailingBytes);
  return true;
}

bool TSCSIDevice::ReadTocPmaAtip(std::uint8_t format, std::span<std::uint8_t> buffer, bool msf,
                                 std::uint8_t number, std::uint8_t control) {
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x43, 0, format, 0, 0, 0, number, 0, 0, control});
  if (msf) request.Cdb[1] = 0x02;
  // The allocation length is 16 bits: the CD-TEXT of a disc takes more than 255 bytes.
  byte_order::WriteBE16(&request.Cdb[7], static_cast<std::uint16_t>(buffer.size()));
  request.DataLength = static_cast<std::uint32_t>(buffer.size());
  request.DataBuffer = buffer.data();
  return Succeeds(request, 10000);
}

bool TSCSIDevice::ReadSubChannel(std::uint8_t format, std::uint8_t track, std::span<std::uint8_t> buffer) {
  constexpr std::uint8_t kSubQ = 0x40;
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x42, 0, kSubQ, format, 0, 0, track, 0, 0, 0});
  byte_order::WriteBE16(&request.Cdb[7], static_cast<std::uint16_t>(buffer.size()));
  request.DataLength = static_cast<std::uint32_t>(buffer.size());
  request.DataBuffer = buffer.data();
  return Succeeds(request, 10000);
}

bool TSCSIDevice::ReadFormatCapacities(std::uint32_t& blocks, std::uint32_t& blockLength) {
  std::array<std::uint8_t, 28> reply{};
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x23, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0});
  request.DataLength = reply.size();
  request.DataBuffer = reply.data();
  if (!Succeeds(request, 10000)) return false;
  // A four-byte list header comes first, then the block count. The block length is a three-byte
  // field at 9 to 11, of which the low two are read: 08 00 gives 2048. On failure both outputs
  // keep the caller's values.
  blocks = byte_order::ReadBE32(&reply[4]);
  blockLength = byte_order::ReadBE16(&reply[10]);
  return true;
}

bool TSCSIDevice::GetConfiguration(std::uint8_t rt, std::uint8_t startingFeature,
                                   std::span<std::uint8_t> buffer) {
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x46, rt, 0, startingFeature, 0, 0, 0, 0, 0, 0});
  request.Cdb[8] = static_cast<std::uint8_t>(buffer.size());
  request.DataLength = static_cast<std::uint32_t>(buffer.size());
  request.DataBuffer = buffer.data();
  return Succeeds(request, 10000);
}

bool TSCSIDevice::WritesCdText() {
  constexpr std::uint16_t kCdMastering = 0x002E;
  constexpr std::uint8_t kRw = 0x01;
  std::array<std::uint8_t, 16> reply{};
  if (!GetConfiguration(2, static_cast<std::uint8_t>(kCdMastering), reply)) return false;
  return byte_order::ReadBE16(&reply[8]) == kCdMastering && reply[11] >= 1 && (reply[12] & kRw) != 0;
}

std::uint16_t TSCSIDevice::CurrentProfile() {
  std::array<std::uint8_t, 8> header{};
  // The eight-byte feature header ends with the current profile, so no descriptors are fetched. A
  // result of 0 may also mean that the command failed.
  return GetConfiguration(1, 0, header) ? byte_order::ReadBE16(&header[6]) : 0;
}

std::uint16_t TSCSIDevice::DetectDiscType() {
  std::uint16_t type = kDiscUnknown;
  // Request type 2 asks for the one feature named, here feature 0, whose header carries the
  // profile as well.
  if (GetConfiguration(2, 0, configurationData_)) {
    const std::uint16_t profile = byte_order::ReadBE16(&configurationData_[6]);
    byte_order::WriteLE16(&configurationData_[6], profile);
    type = DiscTypeOfProfile(profile);
  }
  // A known profile ends the search here, so discInformation_ is not refreshed on this path.
  if (type != kDiscUnknown) return type;

  if (ReadTocPmaAtip(4, atipData_, true, 0, 0)) {
    // Four header bytes precede the descriptor, which puts its byte 2 at index 6. A value of C0
    // has both bits and gives CD-RW, 80 gives CD-R.
    const std::uint8_t atip = atipData_[6];
    if ((atip & kAtipValid) == 0) {
      type = kDiscCdRom;
    } else {
      type = (atip & kAtipRewritable) != 0 ? kDiscCdRw : kDiscCdR;
    }
  }
  // Asked whatever the ATIP said: it also refreshes DiscInformation.
  if (UpdateDiscInformation() && type == kDiscUnknown) {
    type = (discInformation_[2] & kDiscErasable) != 0 ? kDiscCdRw : kDiscCdR;
  }
  // A ready medium that nothing classified is a pressed CD.
  if (type == kDiscUnknown && TestUnitReady(5000)) type = kDiscCdRom;
  // Still kDiscUnknown when no query classified the medium and the drive is not ready.
  return type;
}

bool TSCSIDevice::IsDiscErasable() {
  // The drive's own erasable bit decides when it can be read. Only the fallback below detects the
  // type, and it also stores that type for the whole program.
  if (UpdateDiscInformation()) return (discInformation_[2] & kDiscErasable) != 0;
  const std::uint16_t type = DetectDiscType();
  SetDiscType(type);
  return type == kDiscDvdRam || type == kDiscDvdRw || type == kDiscDvdRwSequential || type == kDiscDvdPlusRw;
}

}  // namespace corvane
