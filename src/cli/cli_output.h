#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace corvane::cli {

// The program's two streams, shared by the main thread, the progress thread and the drive
// layer's log lines from the burn's threads. On a terminal the progress line is rewritten in
// place and other lines are written above it; elsewhere every progress report is a line.
class CliOutput {
 public:
  CliOutput(std::FILE* out, std::FILE* err, bool errIsTerminal);

  // A result of the command, on standard output.
  void Result(const std::string& line);
  // A note or a log line, on standard error.
  void Note(const std::string& line);
  // The one line that says what failed and why, on standard error.
  void Failure(const std::string& what, const std::string& why = "");
  void Progress(const std::string& line);
  // Ends a progress line left open on the terminal.
  void EndProgress();

  bool ErrIsTerminal() const { return errIsTerminal_; }

 private:
  void CloseProgressLocked();

  std::mutex lock_;
  std::FILE* out_;
  std::FILE* err_;
  const bool errIsTerminal_;
  bool progressOpen_ = false;
};

}  // namespace corvane::cli
