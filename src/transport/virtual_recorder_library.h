#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

inline constexpr char kVirtualRecorderLibraryName[] = "libcorvane-virtual-recorder.so";

// Where a front end finds the virtual recorder's provider library when the user asks for the
// virtual recorder: the file named by the provider setting (when set), else the library beside
// the program, in the install tree's lib folder (bin/../lib) and in the build tree
// (src/<front end>/../../tools/virtual-recorder). Only absolute folders are tried.
std::vector<std::string> VirtualRecorderSearchOrder(const char* setting,
                                                    const std::filesystem::path& executableFolder);

// The order for this process: the environment's setting and the running program's folder.
std::vector<std::string> DefaultVirtualRecorderSearchOrder();

}  // namespace corvane
