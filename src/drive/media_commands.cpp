/*
 * Wraps the media and writing commands, one SCSI command per method. Each builds a CDB, attaches a
 * data buffer where the command moves data, and sends it with a time-out suited to how long the
 * drive may take. The result is only success or failure. Commands sent with the immediate bit
 * return before the drive has finished, so their callers must wait for readiness afterwards.
 */
#include <algorithm>

#include "drive/scsi_device.h"
#include "platform/byte_order.h"
#include "transport/aspi_constants.h"

namespace corvane {

bool TSCSIDevice::TestUnitReady(std::int32_t timeOutMs) {
  TScsiRequest request = NewRequest(0, {0x00, 0, 0, 0, 0, 0});
  return Succeeds(request, timeOutMs);
}

bool TSCSIDevice::RequestSense(std::span<std::uint8_t> buffer) {
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x03, 0, 0, 0, 0, 0});
  // The length has a single CDB byte, so a buffer may hold at most 255 bytes.
  request.Cdb[4] = static_cast<std::uint8_t>(buffer.size());
  request.DataLength = static_cast<std::uint32_t>(buffer.size());
  request.DataBuffer = buffer.data();
  return Succeeds(request, 10000);
}

bool TSCSIDevice::PreventAllowRemoval(bool allow) {
  // The CDB bit means prevent, the opposite of the parameter: allow sends 00h, locking sends 01h.
  TScsiRequest request = NewRequest(0, {0x1E, 0, 0, 0, static_cast<std::uint8_t>(allow ? 0x00 : 0x01), 0});
  return Succeeds(request, 10000);
}

// Ejecting sends 02h, load/eject without start; loading sends 03h, which also starts the disc.
bool TSCSIDevice::StartStopUnit(bool eject) {
  // No immediate bit: the command ends when the tray has moved.
  TScsiRequest request = NewRequest(0, {0x1B, 0x00, 0, 0, static_cast<std::uint8_t>(eject ? 0x02 : 0x03), 0});
  return Succeeds(request, 20000);
}

bool TSCSIDevice::RewindUnit() {
  TScsiRequest request = NewRequest(0, {0x01, 0, 0, 0, 0, 0});
  return Succeeds(request, 10000);
}

bool TSCSIDevice::SendOpcInformation() {
  // Bit 0 of byte 1 makes the drive calibrate its laser power itself, so no data is sent and the
  // time-out is long.
  TScsiRequest request = NewRequest(0, {0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0});
  return Succeeds(request, 150000);
}

bool TSCSIDevice::SendCueSheet(std::span<const std::uint8_t> sheet) {
  TScsiRequest request = NewRequest(aspi::kFlagDataOut, {0x5D, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The size is a three-byte field: a sheet of 256 bytes is sent as 00 01 00.
  byte_order::WriteBE24(&request.Cdb[6], static_cast<std::uint32_t>(sheet.size()));
  request.DataLength = static_cast<std::uint32_t>(sheet.size());
  // Data to the drive is only read; the transport type has one pointer for both directions.
  request.DataBuffer = const_cast<std::uint8_t*>(sheet.data());
  return Succeeds(request, 30000);
}

bool TSCSIDevice::WriteBlocks(std::int32_t lba, std::uint16_t blocks, const std::uint8_t* buffer,
                              std::uint32_t bytes) {
  TScsiRequest request = NewRequest(aspi::kFlagDataOut, {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // A negative address keeps its two's complement form: -150 is sent as FFFFFF6A. The block count
  // and bytes come separately, and the caller must make them agree.
  byte_order::WriteBE32(&request.Cdb[2], static_cast<std::uint32_t>(lba));
  byte_order::WriteBE16(&request.Cdb[7], blocks);
  request.DataLength = bytes;
  request.DataBuffer = const_cast<std::uint8_t*>(buffer);
  return Succeeds(request, 120000);
}

bool TSCSIDevice::SynchronizeCache(std::int32_t timeOutMs, bool immediate) {
  TScsiRequest request =
      NewRequest(0, {0x35, static_cast<std::uint8_t>(immediate ? 0x02 : 0x00), 0, 0, 0, 0, 0, 0, 0, 0});
  return Succeeds(request, timeOutMs);
}

bool TSCSIDevice::ReadBufferCapacity(std::uint32_t& size, std::uint32_t& free) {
  std::array<std::uint8_t, 32> reply{};
  // Byte 8 asks for 20h, the 32 bytes of reply.
  TScsiRequest request = NewRequest(aspi::kFlagDataIn, {0x5C, 0, 0, 0, 0, 0, 0, 0, 0x20, 0});
  request.DataLength = reply.size();
  request.DataBuffer = reply.data();
  if (!Succeeds(request, 10000)) return false;
  // The first four bytes are the reply's header. On failure neither the arguments nor the stored
  // sizes are touched.
  size = byte_order::ReadBE32(&reply[4]);
  free = byte_order::ReadBE32(&reply[8]);
  SetDeviceBufferSize(size);
  SetDeviceFreeBufferSize(free);
  return true;
}

// Byte 2 selects what is closed: 01h the track, 02h the session.
bool TSCSIDevice::CloseTrackSession(bool closeTrack, bool immediate) {
  TScsiRequest request =
      NewRequest(0, {0x5B, static_cast<std::uint8_t>(immediate ? 0x01 : 0x00),
                     static_cast<std::uint8_t>(closeTrack ? 0x01 : 0x02), 0, 0, 0, 0, 0, 0, 0});
  // Without the immediate bit the drive writes the lead-in and lead-out before it answers.
  return Succeeds(request, kClosingTimeOutMs);
}

bool TSCSIDevice::Blank(bool quick) {
  // 10h is the immediate bit and the low bits are the blanking type, so quick sends 11h and full
  // sends 10h.
  TScsiRequest request = NewRequest(
      0, {0xA1, static_cast<std::uint8_t>(0x10 | (quick ? 0x01 : 0x00)), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  return Succeeds(request, 4800000);
}

bool TSCSIDevice::FormatUnit(const std::array<std::uint8_t, 16>& parameterList) {
  // The list travels in a buffer of our own, so the caller's constant list is never handed out.
  std::array<std::uint8_t, 16> list = parameterList;
  // 11h announces a parameter list and selects format code 1. The request points into the local
  // list, which lives until the command has ended.
  TScsiRequest request = NewRequest(aspi::kFlagDataOut, {0x04, 0x11, 0, 0, 0, 0});
  request.DataLength = list.size();
  request.DataBuffer = list.data();
  // Immediate: the drive checks the list and answers; the format itself is waited for.
  return Succeeds(request, 60000);
}

}  // namespace corvane
