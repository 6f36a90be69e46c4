#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cli/cli_options.h"

namespace corvane::cli {

// Why the command line cannot be run, as one line for the user.
struct UsageError {
  std::string text;
};

// Options may come before or after the command; "--name=value" and "--name value" both work,
// and "--" ends the options.
std::variant<CliOptions, UsageError> ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace corvane::cli
