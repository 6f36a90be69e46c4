#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// Why the system, rather than the drive, failed a command: the texts the pass-through emulation
// reports in place of the empty sense data of such a failure.

// An error number of open(2) or of the SG_IO ioctl on `device`; `readOnly` says that the device
// is open for reading only.
std::string SystemErrorText(int error, const std::string& device, bool readOnly);

// The host and driver status of a command the kernel carried out; empty when both are in order
// or when the host timed out (reported as the request's time-out instead).
std::string HostFailureText(std::uint16_t hostStatus, std::uint16_t driverStatus);

// The devices refused to this user at the scan, when no drive could be opened at all.
std::string AccessDeniedText(const std::string& devices);

}  // namespace corvane
