/*
 * Writes results to one stream and notes, failures and progress to the other, one line at a time
 * under a shared lock. progressOpen_ remembers a progress line still standing on the terminal,
 * which the next result or note wipes first.
 */
#include "cli/cli_output.h"

#include "platform/printable_text.h"

namespace corvane::cli {

CliOutput::CliOutput(std::FILE* out, std::FILE* err, bool errIsTerminal)
    : out_(out), err_(err), errIsTerminal_(errIsTerminal) {}

void CliOutput::CloseProgressLocked() {
  if (!progressOpen_) return;
  // Returns to the first column and erases to the line's end, so the next line takes its place.
  std::fputs("\r\033[K", err_);
  progressOpen_ = false;
}

void CliOutput::Result(const std::string& line) {
  const std::lock_guard lock(lock_);
  CloseProgressLocked();
  // Lines quote names and texts from files: their control characters are shown, not obeyed.
  std::fprintf(out_, "%s\n", PrintableText(line).c_str());
  std::fflush(out_);
}

void CliOutput::Note(const std::string& line) {
  const std::lock_guard lock(lock_);
  CloseProgressLocked();
  std::fprintf(err_, "%s\n", PrintableText(line).c_str());
  std::fflush(err_);
}

void CliOutput::Failure(const std::string& what, const std::string& why) {
  // Leaves the locking to Note, since std::mutex cannot be locked twice by one thread.
  Note("corvane-cli: " + what + (why.empty() ? "" : ": " + why));
}

void CliOutput::Progress(const std::string& line) {
  const std::lock_guard lock(lock_);
  if (errIsTerminal_) {
    std::fprintf(err_, "\r%s\033[K", line.c_str());
    progressOpen_ = true;
  } else {
    std::fprintf(err_, "%s\n", PrintableText(line).c_str());
  }
  std::fflush(err_);
}

void CliOutput::EndProgress() {
  const std::lock_guard lock(lock_);
  if (!progressOpen_) return;
  std::fputs("\n", err_);
  std::fflush(err_);
  progressOpen_ = false;
}

}  // namespace corvane::cli
