/*
 * Translates a block device's uevent into a drive event, or into nothing when the device or the
 * action is of no interest. It keeps no state, so each call depends on its arguments alone.
 */
#include "platform/device_event.h"

#include <algorithm>
#include <cctype>

namespace corvane {
namespace {

bool IsCdDvdDriveName(std::string_view name) {
  constexpr std::string_view prefix = "sr";
  // A bare "sr" must be refused here, since all_of accepts an empty range.
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  // The cast matters because isdigit is undefined for negative char values.
  return std::all_of(name.begin() + prefix.size(), name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::optional<DeviceEvent> DriveEventOf(std::string_view action, std::string_view sysName,
                                        std::string_view deviceNode, bool mediaChange) {
  if (!IsCdDvdDriveName(sysName)) return std::nullopt;
  // A removal's node may be gone already; the kernel's name still says which it was.
  const std::string device = deviceNode.empty() ? "/dev/" + std::string(sysName) : std::string(deviceNode);
  if (action == "add") return DeviceEvent{DeviceEventKind::kDriveAdded, device};
  if (action == "remove") return DeviceEvent{DeviceEventKind::kDriveRemoved, device};
  if (action == "change" && mediaChange) return DeviceEvent{DeviceEventKind::kMediaChanged, device};
  return std::nullopt;
}

}  // namespace corvane
