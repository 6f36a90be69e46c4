#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// What the system reports of its CD/DVD drives.
enum class DeviceEventKind { kDriveAdded, kDriveRemoved, kMediaChanged };

struct DeviceEvent {
  DeviceEventKind Kind = DeviceEventKind::kDriveAdded;
  std::string Device;  // "/dev/sr0"

  bool operator==(const DeviceEvent&) const = default;
};

// A block device's uevent as a drive event: only sr devices (the CD/DVD drives Corvane lists),
// and of their changes only a medium come or gone (DISK_MEDIA_CHANGE=1), not an eject request.
std::optional<DeviceEvent> DriveEventOf(std::string_view action, std::string_view sysName,
                                        std::string_view deviceNode, bool mediaChange);

}  // namespace corvane
