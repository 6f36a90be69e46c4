#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvane::vr {

// The command-line tool: shows and changes the state of a virtual drive. Returns the exit code.
int RunRecorderTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace corvane::vr
