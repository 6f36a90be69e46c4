#pragma once

#include <string>

namespace corvane::vr::usb {

// What the USB route needs of the machine: root, and the kernel's gadget side (libcomposite in
// configfs, the FunctionFS file system) with a device controller (dummy_hcd's) to bind to.
struct UsbRouteFacts {
  bool root = false;
  bool gadgetConfigfs = false;  // /sys/kernel/config/usb_gadget
  bool functionFs = false;      // "functionfs" in /proc/filesystems
  bool controller = false;      // an entry in /sys/class/udc

  // The facts of this machine; as root, the missing modules are loaded (and configfs mounted) first.
  static UsbRouteFacts OfThisMachine();
};

// Why the route cannot be used, in one line; empty when it can.
std::string UsbRouteProblem(const UsbRouteFacts& facts);

}  // namespace corvane::vr::usb
