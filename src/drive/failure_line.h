#pragma once

#include <string>
#include <string_view>

#include "transport/scsi_request.h"

namespace corvane {

// The log line of a failed command: name, flags and address, the CDB, the first bytes of the data,
// the status bytes with the sense code, and the failure text.
std::string FormatFailureLine(const TScsiRequest& request, std::string_view failureText);

}  // namespace corvane
