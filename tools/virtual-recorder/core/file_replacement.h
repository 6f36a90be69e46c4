#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvane::vr {

// Gives `file` new contents so that a crash leaves the old or the new contents whole: they are
// written to `<file>.new`, flushed to the disk and renamed over the file. Empty when done;
// otherwise the system's reason, and the temporary file is gone.
std::error_code ReplaceFile(const std::filesystem::path& file, std::string_view contents);

}  // namespace corvane::vr
