#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

inline constexpr char kVirtualRecorderLibraryName[] = "libcorvane-virtual-recorder.so";

// The folder the install puts the provider library in, relative to the programs' folder
// (../lib/corvane for the usual layout), as this build was configured.
std::filesystem::path VirtualRecorderInstallFolder();

// Where a front end finds the virtual recorder's provider library when the user asks for the
// virtual recorder: the file named by the provider setting (when set), else the library beside
// the program, in the install tree's plugin folder (bin/../lib/corvane) and in the build tree
// (src/<front end>/../../tools/virtual-recorder). Only absolute folders are tried.
std::vector<std::string> VirtualRecorderSearchOrder(const char* setting,
                                                    const std::filesystem::path& executableFolder);

// The order for this process: the environment's setting and the running program's folder.
std::vector<std::string> DefaultVirtualRecorderSearchOrder();

// The first file of DefaultVirtualRecorderSearchOrder that exists; empty when none does.
std::filesystem::path FindVirtualRecorderLibrary();

}  // namespace corvane
