#include "attached_drive_node.h"

#include <filesystem>
#include <thread>

#include "kernel_facts.h"

namespace corvane::vr::usb {
namespace {

namespace fs = std::filesystem;

std::string DriverOf(const fs::path& device) {
  std::error_code ignored;
  const fs::path driver = fs::read_symlink(device / "driver", ignored);
  return ignored ? std::string() : driver.filename().string();
}

std::optional<AttachedDriveNode> Look(const std::string& serialNumber) {
  std::error_code ignored;
  for (const auto& block : fs::directory_iterator("/sys/class/block", ignored)) {
    const std::string name = block.path().filename().string();
    if (!name.starts_with("sr")) continue;
    const fs::path scsiDevice = fs::canonical(block.path() / "device", ignored);
    if (ignored) continue;
    // Up from the SCSI device: the USB interface (bound to its driver), then the USB device
    // with its serial number.
    std::string usbDriver;
    for (fs::path at = scsiDevice.parent_path(); at.has_relative_path(); at = at.parent_path()) {
      if (usbDriver.empty() && fs::exists(at / "bInterfaceClass", ignored)) usbDriver = DriverOf(at);
      if (fs::exists(at / "serial", ignored) && fs::exists(at / "idVendor", ignored)) {
        if (FirstLine(at / "serial") != serialNumber) break;
        return AttachedDriveNode{"/dev/" + name, usbDriver, DriverOf(scsiDevice)};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<AttachedDriveNode> AttachedDriveNode::Find(const std::string& serialNumber,
                                                         std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (auto node = Look(serialNumber)) return node;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace corvane::vr::usb
