#pragma once

#include <cstddef>
#include <ostream>

#include "provider_settings.h"

namespace corvane::vr::usb {

// `corvane-virtual-recorder attach --usb`: target N of the settings becomes a USB drive that the
// kernel's usb-storage and sr drivers take (gadget corvane-vrN on a dummy_hcd controller).
// In the background (the tool returns once the kernel has the drive) or, with `foreground`,
// until SIGTERM or SIGINT. Detaching stops the server, which takes the gadget down.
int AttachUsb(const DriveSettings& drive, std::size_t target, bool foreground, std::ostream& out, std::ostream& err);
int DetachUsb(std::size_t target, std::ostream& out, std::ostream& err);

}  // namespace corvane::vr::usb
