// corvane-cli: the terminal front end over the burn engine.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "burner/cue_burner.h"
#include "cli/cli_output.h"
#include "cli/cli_session.h"
#include "cli/command_line_parser.h"
#include "cli/exit_status.h"
#include "cli/usage_text.h"

// A bad command line ends with kExitUsage; otherwise the status is that of the session.
int main(int argc, char** argv) {
  using namespace corvane::cli;
  // Standard error is the stream tested, so redirecting only standard output does not change how
  // progress is shown.
  CliOutput output(stdout, stderr, isatty(STDERR_FILENO) == 1);
  const auto parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    output.Failure(error->text);
    output.Note("Try 'corvane-cli --help' for more information.");
    return kExitUsage;
  }
  const auto& options = std::get<CliOptions>(parsed);
  // Help wins if both flags are set. Neither answer needs a drive, so the session is created only
  // after them.
  if (options.showHelp) {
    std::fputs(std::string(kUsageText).c_str(), stdout);
    return kExitSuccess;
  }
  if (options.showVersion) {
    output.Result(std::string("corvane-cli ") + corvane::TCueBurner::kVersion);
    return kExitSuccess;
  }
  CliSession session(options, output);
  return session.Run();
}
