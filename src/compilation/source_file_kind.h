#pragma once

#include <filesystem>
#include <string>

namespace corvane {

// Why a path cannot be a source: "IT IS A PIPE (FIFO)", "IT IS A FOLDER", ...; empty for a regular
// file (after its links) and for a path that does not exist, which the caller reports itself.
// A pipe or a device would block a reader or never end.
std::string NotARegularFileText(const std::filesystem::path& path);

}  // namespace corvane
