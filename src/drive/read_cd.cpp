#include "drive/scsi_device.h"
#include "platform/byte_order.h"
#include "transport/aspi_constants.h"

namespace corvane {
namespace {

constexpr std::uint32_t kAudioSectorSize = 2352;
constexpr std::uint8_t kExpectedSectorCdda = 0x04;  // byte 1, bits 2 to 4: 001b
constexpr std::uint8_t kUserData = 0x10;            // byte 9: of CD-DA, the whole 2352 bytes
// A drive that meets a damaged sector may retry it for a long time before it gives up.
constexpr std::int32_t kReadCdTimeOutMs = 60000;

}  // namespace

bool TSCSIDevice::ReadCD(std::int32_t lba, std::uint32_t blocks, std::span<std::uint8_t> destination) {
  if (destination.size() < std::size_t{blocks} * kAudioSectorSize || blocks > 0xFFFFFF) return false;
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0xBE, kExpectedSectorCdda, 0, 0, 0, 0, 0, 0, 0, kUserData, 0, 0});
  byte_order::WriteBE32(&request.Cdb[2], static_cast<std::uint32_t>(lba));
  byte_order::WriteBE24(&request.Cdb[6], blocks);
  request.DataLength = blocks * kAudioSectorSize;
  request.DataBuffer = destination.data();
  return Succeeds(request, kReadCdTimeOutMs);
}

}  // namespace corvane
