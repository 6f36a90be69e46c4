#pragma once

#include <optional>
#include <string>

#include "fault_plan.h"

namespace corvane::vr {

// Applies one fault key of a [drive] section (busy, medium_error, reject, remove_medium,
// no_sense, time_out, short_transfer, invalid_next_writable) to the
// plan. Empty for any other key; false for a fault key whose value is not valid.
std::optional<bool> ApplyFaultKey(FaultPlan& plan, const std::string& key, const std::string& value);

}  // namespace corvane::vr
