#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

inline constexpr char kProviderLibraryName[] = "libwnaspi32.so";
inline constexpr char kProviderLibrarySetting[] = "CORVANE_ASPI_LIBRARY";

// The files to try for an ASPI provider library, first to last: the file named by the setting
// (when set), the library beside the executable (when its folder is known), then the plain name
// for the system's library search. Never a file of the current directory.
std::vector<std::string> ProviderSearchOrder(const char* setting,
                                             const std::filesystem::path& executableFolder);

// The order for this process: the environment's setting and the running program's folder.
std::vector<std::string> DefaultProviderSearchOrder();

// Whether the user asked for this file by the setting, so that a failure to use it is news.
bool IsNamedBySetting(const std::string& file);

}  // namespace corvane
