#pragma once

#include <cstddef>

#include "kernel_attachment.h"
#include "provider_settings.h"

namespace corvane::vr::usb {

// `corvane-virtual-recorder attach --usb`: target N of the settings becomes a USB drive that the
// kernel's usb-storage and sr drivers take (gadget corvane-vrN on a dummy_hcd controller).
// Detaching stops the server, which takes the gadget down.
KernelRoute UsbAttachment(const DriveSettings& drive, std::size_t target);

}  // namespace corvane::vr::usb
