/*
 * Turns an optional setting and the running program's folder into an ordered list of library
 * paths, then picks the first that names a regular file. A non-empty setting replaces the built-in
 * places instead of preceding them, so one that names no file makes the search come back empty.
 * Without a setting, a relative or empty program folder gives no candidates either.
 */
#include "transport/virtual_recorder_library.h"

#include <cstdlib>
#include <system_error>

#include "platform/executable_folder.h"
#include "transport/provider_search_order.h"

#ifndef CORVANE_PLUGINS_FROM_PROGRAMS
#define CORVANE_PLUGINS_FROM_PROGRAMS "../lib/corvane"
#endif

namespace corvane {

std::filesystem::path VirtualRecorderInstallFolder() {
  return CORVANE_PLUGINS_FROM_PROGRAMS;
}

std::vector<std::string> VirtualRecorderSearchOrder(const char* setting,
                                                    const std::filesystem::path& executableFolder) {
  if (setting != nullptr && *setting != '\0') return {setting};
  if (!executableFolder.is_absolute()) return {};
  const std::filesystem::path candidates[] = {
      executableFolder / kVirtualRecorderLibraryName,
      executableFolder / VirtualRecorderInstallFolder() / kVirtualRecorderLibraryName,
      executableFolder.parent_path().parent_path() / "tools" / "virtual-recorder" / kVirtualRecorderLibraryName,
  };
  std::vector<std::string> files;
  // Normalising works on the text alone: /usr/bin/../lib/corvane becomes /usr/lib/corvane without
  // following links or needing the folder to exist.
  for (const auto& candidate : candidates) files.push_back(candidate.lexically_normal().string());
  return files;
}

std::vector<std::string> DefaultVirtualRecorderSearchOrder() {
  return VirtualRecorderSearchOrder(std::getenv(kProviderLibrarySetting), ExecutableFolder());
}

std::filesystem::path FindVirtualRecorderLibrary() {
  for (const std::string& file : DefaultVirtualRecorderSearchOrder()) {
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into false, so the loop moves on
    // instead of throwing.
    if (std::filesystem::is_regular_file(file, error)) return file;
  }
  return {};
}

}  // namespace corvane
