#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace corvane::vr::usb {

// The block device the kernel made of a USB drive, found by the drive's serial number, with the
// drivers that bound it.
struct AttachedDriveNode {
  std::string device;         // "/dev/sr0"
  std::string usbDriver;      // of the USB interface: "usb-storage"
  std::string scsiDriver;     // of the SCSI device: "sr"

  // Waits up to `patience` for it to appear.
  static std::optional<AttachedDriveNode> Find(const std::string& serialNumber, std::chrono::milliseconds patience);
};

}  // namespace corvane::vr::usb
