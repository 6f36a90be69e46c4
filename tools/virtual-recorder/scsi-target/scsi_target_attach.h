#pragma once

#include <cstddef>

#include "kernel_attachment.h"
#include "provider_settings.h"

namespace corvane::vr::tcmu {

// `corvane-virtual-recorder attach --scsi-target`: target N of the settings becomes a SCSI
// device of the kernel (backstore user_1/corvane-vrN of target_core_user, exported by tcm_loop)
// that sr takes. Detaching stops the server, which takes the target down.
KernelRoute ScsiTargetAttachment(const DriveSettings& drive, std::size_t target);

}  // namespace corvane::vr::tcmu
