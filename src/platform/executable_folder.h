#pragma once

#include <filesystem>

namespace corvane {

// The folder of the running program's own file (/proc/self/exe); empty when the system cannot
// tell.
std::filesystem::path ExecutableFolder();

}  // namespace corvane
