/*
 * Turns ioctl requests on a drive's node into SCSI commands for its recorder, and their outcomes
 * into results or negative error numbers. Ioctl dispatches: some requests are answered from the
 * stored address, timeout and reserved size without a command, others go through a helper that
 * builds a CDB and reads the reply. DiscStatus starts with DriveStatus, so the table of contents
 * is read only from a drive that reports ready. The timeout and the reserved size are atomics,
 * read and set without a lock here.
 */
#include "sg_drive.h"

#include <linux/cdrom.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "mmc_opcodes.h"
#include "platform/byte_order.h"

namespace corvane::vr {

namespace {

// USER_HZ: SG_GET_TIMEOUT and SG_SET_TIMEOUT count clock ticks.
constexpr std::uint32_t kTicksPerSecond = 100;

// Page 2Ah bits that clear a capability, as the sr driver reads them when it attaches a drive.
constexpr std::uint8_t kReadsDvd = 0x08;       // byte 2
// The masks for byte 3 are tested against writeCapabilities, the one for byte 2 against
// readCapabilities.
constexpr std::uint8_t kWritesCdR = 0x01;      // byte 3
constexpr std::uint8_t kWritesCdRw = 0x02;
constexpr std::uint8_t kWritesDvdR = 0x10;
constexpr std::uint8_t kWritesDvdRam = 0x20;

// The SCSI and CD-ROM ioctl numbers share one range; an unknown one there is refused as invalid
// rather than as foreign to the device.
bool InCdromRange(unsigned long request) {
  // The upper bound keeps out numbers that carry direction and size bits: 0x5399 is in range,
  // 0x80045300 is not, though its low 16 bits look the same.
  return (request & 0xFF00) == 0x5300 && request <= 0xFFFF;
}

// What sr makes of a failed command of a CD-ROM ioctl.
int IoctlError(const CommandResult& result) {
  if (result.status == ScsiStatus::kGood) return 0;
  // Sense data is looked at only after a check condition that brought some; any other failure is a
  // plain I/O error.
  if (result.status != ScsiStatus::kCheckCondition || result.noSense) return -EIO;
  switch (result.SenseKey()) {
    case 0x02:  // not ready
    case 0x06:  // unit attention: the medium may have changed
      return -ENOMEDIUM;
    case 0x05:
      // 20h/00h means the drive does not know the opcode. Other illegal requests, such as a bad
      // CDB field (24h), stay I/O errors.
      return result.Asc() == 0x20 && result.Ascq() == 0x00 ? -EOPNOTSUPP : -EIO;
    default:
      return -EIO;
  }
}

}  // namespace

SgDrive::SgDrive(std::unique_ptr<VirtualRecorder> recorder, Address address, std::optional<std::uint8_t> hangOpcode)
    : recorder_(std::move(recorder)), address_(address), hangOpcode_(hangOpcode) {}

// Starts from the full set and clears what the configuration lacks. With writeCapabilities 0x03,
// CD-R and CD-RW stay while DVD-R and DVD-RAM go; the tray, lock, speed and audio bits are not
// tied to the configuration.
std::uint32_t SgDrive::Capabilities() const {
  std::uint32_t capabilities = CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED |
                               CDC_MULTI_SESSION | CDC_PLAY_AUDIO | CDC_DRIVE_STATUS |
                               CDC_GENERIC_PACKET | CDC_CD_R | CDC_CD_RW | CDC_DVD | CDC_DVD_R |
                               CDC_DVD_RAM;
  const DriveConfig& config = recorder_->Config();
  if ((config.readCapabilities & kReadsDvd) == 0) capabilities &= ~std::uint32_t{CDC_DVD};
  if ((config.writeCapabilities & kWritesCdR) == 0) capabilities &= ~std::uint32_t{CDC_CD_R};
  if ((config.writeCapabilities & kWritesCdRw) == 0) capabilities &= ~std::uint32_t{CDC_CD_RW};
  if ((config.writeCapabilities & kWritesDvdR) == 0) capabilities &= ~std::uint32_t{CDC_DVD_R};
  if ((config.writeCapabilities & kWritesDvdRam) == 0) capabilities &= ~std::uint32_t{CDC_DVD_RAM};
  return capabilities;
}

// The CDB is held by value, so its bytes live until Execute returns.
CommandResult SgDrive::Run(std::vector<std::uint8_t> cdb) {
  return recorder_->Execute({cdb, DataDirection::kNone, {}});
}

int SgDrive::DriveStatus() {
  const CommandResult result = Run({op::kTestUnitReady, 0, 0, 0, 0, 0});
  if (result.status == ScsiStatus::kGood) return CDS_DISC_OK;
  // Sense 02h/3Ah means no medium, and qualifier 02h adds that the tray is open. Any other
  // failure, a pending unit attention included, ends as not ready.
  if (result.SenseKey() == 0x02 && result.Asc() == 0x3A) return result.Ascq() == 0x02 ? CDS_TRAY_OPEN : CDS_NO_DISC;
  return CDS_DRIVE_NOT_READY;
}

// A disc without a table of contents tells nothing; otherwise its tracks' control nibbles say
// whether it holds audio, data or both.
int SgDrive::DiscStatus() {
  const int drive = DriveStatus();
  if (drive != CDS_DISC_OK) return drive;
  // Room for the largest table: a 4-byte header and 100 descriptors of 8 bytes, for 99 tracks and
  // the lead-out.
  std::vector<std::uint8_t> toc(804);
  std::vector<std::uint8_t> cdb = {op::kReadTocPmaAtip, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  byte_order::WriteBE16(&cdb[7], static_cast<std::uint16_t>(toc.size()));
  const CommandResult result = recorder_->Execute({cdb, DataDirection::kIn, toc});
  if (result.status != ScsiStatus::kGood) return CDS_NO_INFO;
  const std::size_t received = toc.size() - std::min<std::size_t>(result.residual, toc.size());
  // The reply's length field does not count its own two bytes, hence the 2. The bytes really
  // received bound it too, so a larger claim cannot lead the loop into unfilled space.
  const std::size_t length = std::min<std::size_t>(received, 2u + byte_order::ReadBE16(toc.data()));
  bool audio = false;
  bool data = false;
  // With one data track the field says 18, so length is 20: the track is read at 4 and the
  // lead-out skipped at 12. A descriptor cut short is not read.
  for (std::size_t at = 4; at + 8 <= length; at += 8) {
    if (toc[at + 2] == 0xAA) continue;  // the lead-out
    ((toc[at + 1] & 0x04) != 0 ? data : audio) = true;
  }
  if (audio && data) return CDS_MIXED;
  if (data) return CDS_DATA_1;
  return audio ? CDS_AUDIO : CDS_NO_INFO;
}

int SgDrive::ReadTocHeader(cdrom_tochdr& header) {
  // Twelve bytes hold the header, whose bytes 2 and 3 are the first and last track, and one
  // descriptor.
  std::vector<std::uint8_t> toc(12);
  const std::vector<std::uint8_t> cdb = {op::kReadTocPmaAtip, 0, 0, 0, 0, 0, 0, 0, 12, 0};
  const int error = IoctlError(recorder_->Execute({cdb, DataDirection::kIn, toc}));
  if (error != 0) return error;
  header.cdth_trk0 = toc[2];
  header.cdth_trk1 = toc[3];
  return 0;
}

int SgDrive::ReadTocEntry(cdrom_tocentry& entry) {
  if (entry.cdte_format != CDROM_MSF && entry.cdte_format != CDROM_LBA) return -EINVAL;
  const bool msf = entry.cdte_format == CDROM_MSF;
  std::vector<std::uint8_t> toc(12);
  const std::vector<std::uint8_t> cdb = {
      op::kReadTocPmaAtip, static_cast<std::uint8_t>(msf ? 0x02 : 0), 0, 0, 0, 0, entry.cdte_track, 0, 12, 0};
  const int error = IoctlError(recorder_->Execute({cdb, DataDirection::kIn, toc}));
  if (error != 0) return error;
  // The descriptor starts at byte 4, so byte 5 holds ADR in its high nibble and control in its low
  // one. Control 0x04 marks a data track.
  entry.cdte_ctrl = toc[5] & 0x0F;
  entry.cdte_adr = toc[5] >> 4;
  entry.cdte_datamode = (entry.cdte_ctrl & 0x04) != 0 ? 1 : 0;
  if (msf) {
    // In MSF form the four address bytes start with a reserved one, so the minute is at 9; in LBA
    // form all four make one big-endian number.
    entry.cdte_addr.msf = {toc[9], toc[10], toc[11]};
  } else {
    entry.cdte_addr.lba = static_cast<int>(byte_order::ReadBE32(&toc[8]));
  }
  return 0;
}

int SgDrive::SetTimeout(const void* argument) {
  int ticks = 0;
  std::memcpy(&ticks, argument, sizeof ticks);
  if (ticks < 0) return -EIO;
  // One tick is 10 ms, so 6000 ticks are stored as 60000.
  timeoutMs_ = static_cast<std::uint32_t>(ticks) * (1000 / kTicksPerSecond);
  return 0;
}

int SgDrive::SetReservedSize(const void* argument) {
  int size = 0;
  std::memcpy(&size, argument, sizeof size);
  if (size < 0) return -EINVAL;
  reservedSize_ = static_cast<std::uint32_t>(size);
  return 0;
}

int SgDrive::Ioctl(unsigned long request, void* argument, int users) {
  // Copies an int out to the caller with memcpy, which asks no alignment of the pointer. Only null
  // is caught as a bad address.
  auto put = [argument](int value) {
    if (argument == nullptr) return -EFAULT;
    std::memcpy(argument, &value, sizeof value);
    return 0;
  };
  const bool mayOverride = ::geteuid() == 0;  // CAP_SYS_ADMIN, near enough
  switch (request) {
    case SG_IO:
      return argument == nullptr ? -EFAULT : SgIo(*static_cast<sg_io_hdr*>(argument));
    case SG_GET_VERSION_NUM:
      return put(kSgVersion);
    case SG_EMULATED_HOST:
      return put(0);
    case SG_GET_TIMEOUT: {
      // The ticks are the return value itself; nothing is written through the argument. A stored 0
      // reads back as 60000 / 10 = 6000 ticks.
      const std::uint32_t ms = timeoutMs_ == 0 ? 60000 : timeoutMs_.load();
      return static_cast<int>(ms / (1000 / kTicksPerSecond));
    }
    case SG_SET_TIMEOUT:
      return argument == nullptr ? -EFAULT : SetTimeout(argument);
    case SG_GET_RESERVED_SIZE:
      // A larger size can be set without an error, but what is reported stops at the 512 KiB
      // transfer limit.
      return put(static_cast<int>(std::min(reservedSize_.load(), kMaxTransferBytes)));
    case SG_SET_RESERVED_SIZE:
      return argument == nullptr ? -EFAULT : SetReservedSize(argument);
    case SCSI_IOCTL_GET_IDLUN: {
      if (argument == nullptr) return -EFAULT;
      // dev_id: target, LUN, channel and host a byte each, lowest first.
      const std::uint8_t devId[4] = {address_.target, address_.lun, address_.channel, address_.host};
      // Host 2, channel 0, target 1, LUN 0 give the bytes 1, 0, 0, 2 and so the word 0x02000001.
      // The second word repeats the host number.
      const std::uint32_t idLun[2] = {byte_order::ReadLE32(devId), address_.host};
      std::memcpy(argument, idLun, sizeof idLun);
      return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
      return put(address_.host);
    case SCSI_IOCTL_PROBE_HOST: {
      if (argument == nullptr) return -EFAULT;
      int room = 0;
      std::memcpy(&room, argument, sizeof room);
      // The caller's buffer starts with its size as an int, which the name then overwrites. A
      // negative size counts as 0, and the terminating null is copied only if it fits.
      const std::size_t length = std::min<std::size_t>(room < 0 ? 0 : static_cast<std::size_t>(room),
                                                       sizeof kHostName);
      std::memcpy(argument, kHostName, length);
      return 1;
    }
    case CDROM_GET_CAPABILITY:
      return static_cast<int>(Capabilities());
    case CDROM_DRIVE_STATUS: {
      // Here the argument is a slot number and not a pointer, so it must not be dereferenced.
      const auto slot = reinterpret_cast<std::uintptr_t>(argument);
      if (slot != CDSL_CURRENT && slot != 0) return -EINVAL;
      return DriveStatus();
    }
    case CDROM_DISC_STATUS:
      return DiscStatus();
    case CDROMREADTOCHDR:
      return argument == nullptr ? -EFAULT : ReadTocHeader(*static_cast<cdrom_tochdr*>(argument));
    case CDROMREADTOCENTRY:
      return argument == nullptr ? -EFAULT : ReadTocEntry(*static_cast<cdrom_tocentry*>(argument));
    case CDROMEJECT:
      if (users != 1) return -EBUSY;
      // A locked door would make the drive refuse the eject, so it is unlocked first. That
      // command's own result is dropped; the eject decides.
      Run({op::kPreventAllowRemoval, 0, 0, 0, 0, 0});
      return Run({op::kStartStopUnit, 0, 0, 0, 0x02, 0}).status == ScsiStatus::kGood ? 0 : -EIO;
    case CDROMCLOSETRAY:
      // 0x03 sets both the load/eject and the start bit, which loads the medium; the eject above
      // sets load/eject alone.
      return Run({op::kStartStopUnit, 0, 0, 0, 0x03, 0}).status == ScsiStatus::kGood ? 0 : -EIO;
    case CDROM_LOCKDOOR: {
      const bool lock = argument != nullptr;
      // Locking is open to every caller, but unlocking while others hold the node open needs root.
      if (!lock && users != 1 && !mayOverride) return -EBUSY;
      const std::uint8_t prevent = lock ? 1 : 0;
      return Run({op::kPreventAllowRemoval, 0, 0, 0, prevent, 0}).status == ScsiStatus::kGood ? 0 : -EIO;
    }
    default:
      return InCdromRange(request) ? -EINVAL : -ENOTTY;
  }
}

}  // namespace corvane::vr
