#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_access.h"

namespace corvane {

// CD/DVD devices through Linux: the sr devices of sysfs, open(2), SG_IO and the SCSI address
// ioctls.
class LinuxDeviceAccess final : public DeviceAccess {
 public:
  // The folders are fixed on a running system; other ones serve the listing's tests.
  explicit LinuxDeviceAccess(std::filesystem::path blockClassFolder = "/sys/class/block",
                             std::filesystem::path deviceFolder = "/dev");

  std::vector<std::string> ListDevices() override;
  int Open(const std::string& device, DeviceOpenMode mode, int& error) override;
  bool SendCommand(int handle, PassThroughCommand& command) override;
  std::optional<ScsiAddress> GetAddress(int handle) override;
  bool Close(int handle) override;

 private:
  std::filesystem::path blockClassFolder_;
  std::filesystem::path deviceFolder_;
};

}  // namespace corvane
