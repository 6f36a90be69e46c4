#pragma once

#include <string_view>

namespace corvane::vr {

// Tells the user of a problem on standard error, one line led by the recorder's name: the
// recorder runs inside other programs (the provider and the SG device), which have no other
// channel for it.
void ReportProblem(std::string_view text);

}  // namespace corvane::vr
