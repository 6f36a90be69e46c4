#include "transport/virtual_recorder_library.h"

#include <cstdlib>

#include "platform/executable_folder.h"
#include "transport/provider_search_order.h"

namespace corvane {

std::vector<std::string> VirtualRecorderSearchOrder(const char* setting,
                                                    const std::filesystem::path& executableFolder) {
  if (setting != nullptr && *setting != '\0') return {setting};
  if (!executableFolder.is_absolute()) return {};
  const std::filesystem::path candidates[] = {
      executableFolder / kVirtualRecorderLibraryName,
      executableFolder.parent_path() / "lib" / kVirtualRecorderLibraryName,
      executableFolder.parent_path().parent_path() / "tools" / "virtual-recorder" / kVirtualRecorderLibraryName,
  };
  std::vector<std::string> files;
  for (const auto& candidate : candidates) files.push_back(candidate.lexically_normal().string());
  return files;
}

std::vector<std::string> DefaultVirtualRecorderSearchOrder() {
  return VirtualRecorderSearchOrder(std::getenv(kProviderLibrarySetting), ExecutableFolder());
}

}  // namespace corvane
