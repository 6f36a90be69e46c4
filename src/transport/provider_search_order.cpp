#include "transport/provider_search_order.h"

#include <cstdlib>

#include "platform/executable_folder.h"

namespace corvane {

std::vector<std::string> ProviderSearchOrder(const char* setting,
                                             const std::filesystem::path& executableFolder) {
  std::vector<std::string> files;
  if (setting != nullptr && *setting != '\0') files.emplace_back(setting);
  // Only an absolute folder: a relative one would be resolved against the current directory.
  if (executableFolder.is_absolute()) files.push_back((executableFolder / kProviderLibraryName).string());
  files.emplace_back(kProviderLibraryName);
  return files;
}

std::vector<std::string> DefaultProviderSearchOrder() {
  return ProviderSearchOrder(std::getenv(kProviderLibrarySetting), ExecutableFolder());
}

bool IsNamedBySetting(const std::string& file) {
  const char* const setting = std::getenv(kProviderLibrarySetting);
  return setting != nullptr && file == setting;
}

}  // namespace corvane
