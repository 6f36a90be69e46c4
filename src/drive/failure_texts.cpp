#include "drive/drive_texts.h"
#include "drive/scsi_device.h"

namespace corvane {

std::string TSCSIDevice::StatusText(std::uint8_t status, std::uint8_t hostStatus, std::uint8_t targetStatus) {
  targetBusy_ = false;
  if (status != 0x04) return std::string(drive_texts::StatusName(status));
  if (hostStatus != 0x00) return std::string(drive_texts::HostStatusName(hostStatus));
  targetBusy_ = targetStatus == 0x08;
  return std::string(drive_texts::TargetStatusName(targetStatus));
}

}  // namespace corvane
