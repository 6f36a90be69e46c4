#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::bench {

// A new folder for a benchmark's files, named `prefix` and a random part, in `parent` (the
// system's temp folder when null); empty, with the reason on standard error, when it cannot be
// made.
inline std::optional<std::filesystem::path> MakeScratchFolder(const char* parent, const std::string& prefix) {
  std::string pattern =
      ((parent != nullptr ? std::filesystem::path(parent) : std::filesystem::temp_directory_path()) /
       (prefix + "-XXXXXX"))
          .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a folder from %s\n", pattern.c_str());
    return std::nullopt;
  }
  return std::filesystem::path(pattern);
}

}  // namespace corvane::bench
