/*
 * Resolves the program's own link and drops the file name: /opt/app/bin/tool gives /opt/app/bin.
 */
#include "platform/executable_folder.h"

#include <system_error>

namespace corvane {

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) return {};
  return self.parent_path();
}

}  // namespace corvane
