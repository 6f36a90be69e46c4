#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "virtual_recorder.h"

struct sg_io_hdr;
struct cdrom_tochdr;
struct cdrom_tocentry;

namespace corvane::vr {

// One virtual recorder as Linux shows a drive of the sr driver: the ioctls of its device node,
// answered as the kernel answers them (SG_IO, the SG and SCSI address ioctls, and the CD-ROM
// ioctls that burning programs use to find and move a drive, and those that read its table of
// contents).
class SgDrive {
 public:
  // Where the drive sits: host number, channel, target id and LUN.
  struct Address {
    std::uint8_t host = 0;
    std::uint8_t channel = 0;
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
  };

  // The largest data transfer of one SG_IO, as the queue's max_hw_sectors_kb says.
  static constexpr std::uint32_t kMaxTransferBytes = 512 * 1024;
  static constexpr int kSgVersion = 30527;
  static constexpr char kHostName[] = "corvane virtual recorder";

  SgDrive(std::unique_ptr<VirtualRecorder> recorder, Address address, std::optional<std::uint8_t> hangOpcode);

  // The result of ioctl(2) on the node: >= 0, or minus the error number. `users` counts the open
  // descriptions of the node, which ejecting and unlocking need to be one.
  int Ioctl(unsigned long request, void* argument, int users);
  // CDROM_DRIVE_STATUS: CDS_DISC_OK, CDS_NO_DISC, CDS_TRAY_OPEN or CDS_DRIVE_NOT_READY.
  int DriveStatus();

  VirtualRecorder& Recorder() { return *recorder_; }
  const Address& Where() const { return address_; }
  // CDROM_GET_CAPABILITY: what the drive's capabilities page allows.
  std::uint32_t Capabilities() const;

 private:
  int SgIo(sg_io_hdr& header);
  int DiscStatus();
  // Runs a command without data, as the kernel does for the CD-ROM ioctls.
  CommandResult Run(std::vector<std::uint8_t> cdb);
  // CDROMREADTOCHDR and CDROMREADTOCENTRY, as sr reads them: READ TOC with 12 bytes.
  int ReadTocHeader(cdrom_tochdr& header);
  int ReadTocEntry(cdrom_tocentry& entry);
  int SetTimeout(const void* argument);
  int SetReservedSize(const void* argument);

  std::unique_ptr<VirtualRecorder> recorder_;
  const Address address_;
  const std::optional<std::uint8_t> hangOpcode_;
  std::atomic<std::uint32_t> timeoutMs_{0};  // SG_SET_TIMEOUT; 0: the kernel's default
  std::atomic<std::uint32_t> reservedSize_{kMaxTransferBytes};
};

}  // namespace corvane::vr
