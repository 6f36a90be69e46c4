/*
 * Starts another program with the virtual drives' preload library loaded into it.
 * RunWithVirtualDrives finds its own folder through /proc/self/exe, takes the first library
 * candidate that exists, puts it into LD_PRELOAD and then replaces itself with the command. The
 * environment has to be changed before execvp, because the new program inherits it from this
 * process.
 */
#include "run_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace corvane::vr {

std::vector<std::filesystem::path> VirtualSgLibraryCandidates(const std::filesystem::path& toolFolder) {
  // Beside the tool in a build folder; in Corvane's plugin folder once installed.
  return {toolFolder / kVirtualSgLibraryName,
          (toolFolder / CORVANE_PLUGINS_FROM_PROGRAMS / kVirtualSgLibraryName).lexically_normal()};
}

int RunWithVirtualDrives(const std::vector<std::string>& command, std::ostream& err) {
  std::error_code error;
  const auto tool = std::filesystem::read_symlink("/proc/self/exe", error);
  std::filesystem::path library;
  for (const auto& candidate : VirtualSgLibraryCandidates(tool.parent_path())) {
    if (!error && std::filesystem::exists(candidate)) {
      library = candidate;
      break;
    }
  }
  if (library.empty()) {
    err << "corvane-virtual-recorder: " << kVirtualSgLibraryName << " not found beside the tool or in "
        << CORVANE_PLUGINS_FROM_PROGRAMS << "\n";
    return 127;
  }
  // First, so that its names win over any other preloaded library's.
  std::string preload = library.string();
  // An earlier list is kept behind the library: "a.so" becomes "<library>:a.so". The colon is
  // added only when there is something to follow it.
  if (const char* earlier = std::getenv("LD_PRELOAD"); earlier != nullptr && *earlier != '\0') {
    preload += std::string(":") + earlier;
  }
  if (::setenv("LD_PRELOAD", preload.c_str(), 1) != 0) {
    err << "corvane-virtual-recorder: " << std::strerror(errno) << '\n';
    return 126;
  }
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  // execvp finds the end of the argument list by this null pointer.
  arguments.push_back(nullptr);
  ::execvp(arguments[0], arguments.data());
  // Saved at once, since writing to the stream may change errno.
  const int failure = errno;
  err << "corvane-virtual-recorder: cannot run " << command[0] << ": " << std::strerror(failure) << '\n';
  return failure == ENOENT ? 127 : 126;
}

}  // namespace corvane::vr
