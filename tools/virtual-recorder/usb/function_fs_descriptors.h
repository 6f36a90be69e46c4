#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::vr::usb {

// What a FunctionFS function writes to its ep0 before the gadget is bound: the v2 descriptor
// block (full and high speed: one interface of class 08h, subclass 06h SCSI transparent,
// protocol 50h Bulk-Only, with bulk-IN as ep1 and bulk-OUT as ep2) and the string block
// (US English: the interface's name).
std::vector<std::uint8_t> MassStorageDescriptors();
std::vector<std::uint8_t> MassStorageStrings(const std::string& interfaceName);

}  // namespace corvane::vr::usb
