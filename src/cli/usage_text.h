#pragma once

#include <string_view>

namespace corvane::cli {

// What --help prints.
extern const std::string_view kUsageText;

}  // namespace corvane::cli
