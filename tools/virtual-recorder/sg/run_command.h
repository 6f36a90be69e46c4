#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::vr {

inline constexpr char kVirtualSgLibraryName[] = "libcorvane-virtual-sg.so";

// Where `run` looks for the preload library: beside the tool, then in the install tree's lib
// folder (bin/../lib).
std::vector<std::filesystem::path> VirtualSgLibraryCandidates(const std::filesystem::path& toolFolder);

// Runs a program with the virtual drives as its sr devices: the preload library goes first in
// LD_PRELOAD and the program replaces this process. Returns only when that failed: 127 when
// the program or the library was not found, 126 when it could not be started.
int RunWithVirtualDrives(const std::vector<std::string>& command, std::ostream& err);

}  // namespace corvane::vr
