#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Where the virtual recorder keeps its drive when no settings file says: the window reports and
// tidies the folder the recorder's library uses, so both take it from here. Header-only, as the
// recorder's libraries link none of the engine.
namespace corvane::platform {

// The home folder of the user running the program, from the password database.
inline std::optional<std::string> AccountHome() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

inline bool IsAbsolutePath(const char* path) {
  return path != nullptr && std::filesystem::path(path).is_absolute();
}

// $XDG_DATA_HOME, else ~/.local/share, each followed by corvane/virtual-recorder; the home is
// HOME's, or the account's when HOME is unusable. Empty when there is none: never the current
// folder, which a relative path would mean.
inline std::filesystem::path VirtualRecorderFolder(const char* xdgDataHome, const char* home,
                                                   const char* accountHome) {
  std::filesystem::path data;
  if (IsAbsolutePath(xdgDataHome)) {
    data = xdgDataHome;
  } else if (IsAbsolutePath(home)) {
    data = std::filesystem::path(home) / ".local" / "share";
  } else if (IsAbsolutePath(accountHome)) {
    data = std::filesystem::path(accountHome) / ".local" / "share";
  } else {
    return {};
  }
  return data / "corvane" / "virtual-recorder";
}

// The same for this process's environment.
inline std::filesystem::path VirtualRecorderFolder() {
  const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const bool homeUnusable = !IsAbsolutePath(xdgDataHome) && !IsAbsolutePath(home);
  const auto account = homeUnusable ? AccountHome() : std::nullopt;
  return VirtualRecorderFolder(xdgDataHome, home, account ? account->c_str() : nullptr);
}

}  // namespace corvane::platform
