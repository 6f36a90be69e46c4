// The CD-ROM ioctls that read a disc's table of contents, catalog number and sub-channel, and
// the generic packet ioctl, answered as Linux's sr driver and its CD-ROM layer answer them: each
// becomes the MMC command the kernel would send.
#include <linux/cdrom.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "mmc_opcodes.h"
#include "platform/byte_order.h"
#include "sg_drive.h"

namespace corvane::vr {
namespace {

// Byte 1 of READ TOC and of READ SUB-CHANNEL takes this bit to ask for addresses as minute, second
// and frame.
constexpr std::uint8_t kMsfBit = 0x02;
// Byte 2 of READ SUB-CHANNEL: without it the drive returns only the 4-byte header. The two codes
// below go into byte 3 and choose the data format.
constexpr std::uint8_t kSubQ = 0x40;
constexpr std::uint8_t kCurrentPosition = 0x01;
constexpr std::uint8_t kCatalogNumber = 0x02;
constexpr std::size_t kCatalogLength = 13;

// What sr makes of a failed command of a CD-ROM ioctl.
int IoctlError(const CommandResult& result) {
  if (result.status == ScsiStatus::kGood) return 0;
  if (result.status != ScsiStatus::kCheckCondition || result.noSense) return -EIO;
  switch (result.SenseKey()) {
    case 0x02:  // not ready
    case 0x06:  // unit attention: the medium may have changed
      return -ENOMEDIUM;
    case 0x05:
      return result.Asc() == 0x20 && result.Ascq() == 0x00 ? -EOPNOTSUPP : -EIO;
    default:
      return -EIO;
  }
}

}  // namespace

// Both commands sent this way carry their allocation length in bytes 7 and 8, so callers leave
// these at 0 and it is filled in from the buffer's size. The CDB must therefore have at least nine
// bytes, and the buffer must stay below 64 KiB.
CommandResult SgDrive::RunIn(std::vector<std::uint8_t> cdb, std::span<std::uint8_t> data) {
  byte_order::WriteBE16(&cdb[7], static_cast<std::uint16_t>(data.size()));
  return recorder_->Execute({cdb, DataDirection::kIn, data});
}

int SgDrive::ReadTocHeader(cdrom_tochdr& header) {
  std::array<std::uint8_t, 12> reply{};
  if (const int error = IoctlError(RunIn({op::kReadTocPmaAtip, 0, 0, 0, 0, 0, 0, 0, 0, 0}, reply)); error != 0)
    return error;
  header.cdth_trk0 = reply[2];
  header.cdth_trk1 = reply[3];
  return 0;
}

int SgDrive::ReadTocEntry(cdrom_tocentry& entry) {
  if (entry.cdte_format != CDROM_MSF && entry.cdte_format != CDROM_LBA) return -EINVAL;
  const bool msf = entry.cdte_format == CDROM_MSF;
  std::array<std::uint8_t, 12> reply{};
  const std::vector<std::uint8_t> cdb = {op::kReadTocPmaAtip, msf ? kMsfBit : std::uint8_t{0}, 0, 0, 0, 0,
                                         entry.cdte_track, 0, 0, 0};
  if (const int error = IoctlError(RunIn(cdb, reply)); error != 0) return error;
  entry.cdte_ctrl = reply[5] & 0x0F;
  entry.cdte_adr = reply[5] >> 4;
  entry.cdte_datamode = (entry.cdte_ctrl & 0x04) != 0 ? 1 : 0;
  if (msf) {
    entry.cdte_addr.msf.minute = reply[9];
    entry.cdte_addr.msf.second = reply[10];
    entry.cdte_addr.msf.frame = reply[11];
  } else {
    entry.cdte_addr.lba = static_cast<int>(byte_order::ReadBE32(&reply[8]));
  }
  return 0;
}

int SgDrive::GetMcn(cdrom_mcn& mcn) {
  // A 4-byte header and 20 bytes of catalog data; byte 8 holds the valid bit and the 13 digits
  // follow from byte 9.
  std::array<std::uint8_t, 24> reply{};
  if (RunIn({op::kReadSubChannel, 0, kSubQ, kCatalogNumber, 0, 0, 0, 0, 0, 0}, reply).status != ScsiStatus::kGood)
    return -EIO;
  // The digits as they stand, whether the catalog number's valid bit is set or not.
  std::memcpy(mcn.medium_catalog_number, &reply[9], kCatalogLength);
  // The digits arrive without a terminator, so the string is closed here.
  mcn.medium_catalog_number[kCatalogLength] = 0;
  return 0;
}

// The drive is always asked for MSF, whatever format the caller wants, and LBA is worked out here.
// Any failed command gives -EIO, without the finer errors of IoctlError.
int SgDrive::SubChannel(cdrom_subchnl& position) {
  if (position.cdsc_format != CDROM_MSF && position.cdsc_format != CDROM_LBA) return -EINVAL;
  std::array<std::uint8_t, 16> reply{};
  if (RunIn({op::kReadSubChannel, kMsfBit, kSubQ, kCurrentPosition, 0, 0, 0, 0, 0, 0}, reply).status !=
      ScsiStatus::kGood)
    return -EIO;
  position.cdsc_audiostatus = reply[1];
  position.cdsc_adr = reply[5] >> 4;
  position.cdsc_ctrl = reply[5] & 0x0F;
  position.cdsc_trk = reply[6];
  position.cdsc_ind = reply[7];
  const auto address = [&](const std::uint8_t* msf, cdrom_addr& to) {
    if (position.cdsc_format == CDROM_MSF) {
      to.msf = {msf[0], msf[1], msf[2]};
    } else {
      // A second has 75 frames, and block 0 lies 150 frames in: 00:02:00 gives (0 * 60 + 2) * 75 +
      // 0 - 150 = 0, and 01:00:00 gives 4350.
      to.lba = (msf[0] * 60 + msf[1]) * 75 + msf[2] - CD_MSF_OFFSET;
    }
  };
  // The absolute address fills bytes 8 to 11 and the relative one 12 to 15; in MSF form the first
  // byte of each is reserved, hence 9 and 13.
  address(&reply[9], position.cdsc_absaddr);
  address(&reply[13], position.cdsc_reladdr);
  return 0;
}

// Sends the caller's 12-byte packet as it stands. Every failed command returns -EIO, so the caller
// learns the cause from stat and the sense data.
int SgDrive::SendPacket(cdrom_generic_command& command) {
  DataDirection direction = DataDirection::kNone;
  // With an empty buffer the direction field is not even checked and the command runs without
  // data. With a length, an unknown direction or a null buffer is refused before anything is sent.
  if (command.buflen > 0) {
    switch (command.data_direction) {
      case CGC_DATA_READ:
        direction = DataDirection::kIn;
        break;
      case CGC_DATA_WRITE:
        direction = DataDirection::kOut;
        break;
      case CGC_DATA_NONE:
        break;
      default:
        return -EINVAL;
    }
    if (command.buffer == nullptr) return -EFAULT;
  }
  if (command.buflen > kMaxTransferBytes) return -EIO;
  // A command declared as without data gets an empty span even if the caller gave a length.
  const std::span<std::uint8_t> data(command.buffer, direction == DataDirection::kNone ? 0 : command.buflen);
  const CommandResult result = recorder_->Execute({std::span<const std::uint8_t>(command.cmd, CDROM_PACKET_SIZE),
                                                   direction, data});
  command.stat = static_cast<int>(result.status);
  if (result.status == ScsiStatus::kGood) return 0;
  // Sense is copied only when the caller left room for it and the drive supplied some; the smaller
  // of the two sizes keeps the copy inside both buffers.
  if (command.sense != nullptr && result.status == ScsiStatus::kCheckCondition && !result.noSense) {
    std::memcpy(command.sense, result.sense.data(), std::min(sizeof(request_sense), result.sense.size()));
  }
  return -EIO;
}

}  // namespace corvane::vr
