/*
 * Carries one command from the options to an exit status: it loads a compilation if burning, opens
 * the drive layer, selects a drive and calls the command's method. Check needs no drive and leaves
 * first, and listing the drives stops before one is selected. Meanwhile the burner's log lines
 * come in through OnLogLine, which keeps the latest failure texts under logLock_ for DriveReason
 * to quote.
 */
#include "cli/cli_session.h"

#include <filesystem>

#include "cli/exit_status.h"
#include "transport/aspi_provider.h"
#include "transport/virtual_recorder_library.h"

namespace corvane::cli {
namespace {

constexpr char kOwnLinePrefix[] = ">>> ";
constexpr char kCommandFailurePrefix[] = "<<< ";

std::string WithoutPrefix(const std::string& line) {
  for (const std::string_view prefix : {kOwnLinePrefix, kCommandFailurePrefix}) {
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return line;
}

}  // namespace

CliSession::CliSession(const CliOptions& options, CliOutput& output) : options_(options), output_(output) {
  burner_.SetDoDebug(options.showLog);
  // The callback keeps a pointer to this session, which holds because the class cannot be copied
  // or moved.
  burner_.OnDebugMessage = [this](TSCSIDevice&, const std::string& message, std::uint8_t type) {
    OnLogLine(message, type);
  };
}

void CliSession::OnLogLine(const std::string& line, std::uint8_t type) {
  {
    const std::lock_guard lock(logLock_);
    if (type == kLogFailure) lastFailureLine_ = WithoutPrefix(line);
    // A line can set both texts: the type and the prefix are tested apart. The lock is given up
    // before Note, which takes the output's own lock.
    if (line.starts_with(kCommandFailurePrefix)) lastCommandFailure_ = WithoutPrefix(line);
  }
  // The stages of a burn or an erase are worth seeing without --log as well.
  if (options_.showLog || (type == kLogProgress && line.starts_with(kOwnLinePrefix))) output_.Note(line);
}

std::string CliSession::DriveReason() {
  const std::lock_guard lock(logLock_);
  // The line logged as a failure comes first, then the burner's own command error, and last the
  // "<<< " line kept by OnLogLine.
  if (!lastFailureLine_.empty()) return lastFailureLine_;
  if (!burner_.LastCommandError().empty()) return burner_.LastCommandError();
  return lastCommandFailure_;
}

void CliSession::ForgetFailures() {
  const std::lock_guard lock(logLock_);
  lastFailureLine_.clear();
  lastCommandFailure_.clear();
}

int CliSession::Run() {
  if (options_.command == Command::kCheck) return Check();
  // A compilation that cannot be loaded is refused before any drive is touched.
  if (options_.command == Command::kBurn && !LoadCompilation()) return kExitFailure;
  if (!OpenDriveLayer()) return kExitFailure;
  if (options_.command == Command::kDrives) return ListDrives();
  if (!SelectDrive()) return kExitFailure;
  // What went wrong while drives were scanned should not be given as the reason for the command's
  // failure.
  ForgetFailures();
  switch (options_.command) {
    case Command::kCaps:
      return ShowCapabilities();
    case Command::kSpeeds:
      return ListSpeeds();
    case Command::kReady:
      return CheckReady();
    case Command::kLoad:
      return LoadMedium();
    case Command::kEject:
      return EjectMedium();
    case Command::kErase:
      return Erase();
    case Command::kBurn:
      return Burn();
    // The first two have returned above; kNone, which names no command, ends as a usage error.
    case Command::kDrives:
    case Command::kCheck:
    case Command::kNone:
      break;
  }
  return kExitUsage;
}

bool CliSession::OpenDriveLayer() {
  if (options_.useVirtualRecorder) {
    std::vector<std::string> files = DefaultVirtualRecorderSearchOrder();
    const bool found = std::any_of(files.begin(), files.end(), [](const std::string& file) {
      std::error_code error;
      return std::filesystem::is_regular_file(file, error);
    });
    if (!found) {
      std::string looked;
      for (const auto& file : files) looked += (looked.empty() ? "" : ", ") + file;
      output_.Failure("the virtual recorder's provider library was not found", "looked for " + looked);
      return false;
    }
    // The list is copied into the lambda because the local one is gone once this method returns.
    AspiProvider::Instance().SetSearchOrder([files] { return files; });
  }
  if (!burner_.InitializeASPI(false)) {
    // No provider library and no device of the system's that could be used.
    output_.Failure("no CD or DVD drive found", WithVirtualRecorderHint(DriveReason()));
    return false;
  }
  return true;
}

std::string CliSession::WithVirtualRecorderHint(const std::string& why) const {
  if (options_.useVirtualRecorder) return why;
  return why + (why.empty() ? "" : "; ") + "to burn to a disc image instead, use --virtual (the virtual recorder)";
}

std::string CliSession::FindEntry(const std::string& wanted) const {
  for (const std::string& entry : burner_.DriveList()) {
    const std::size_t comma = entry.find(',');
    // With "0:1:0,/dev/sr0 ..." the comma is at 5 and the blank at 14, so the address is the first
    // 5 characters and the device the 8 after the comma. An entry without a comma can match only
    // as a whole.
    const std::size_t blank = entry.find(' ', comma);
    const bool sameAddress = comma != std::string::npos && entry.compare(0, comma, wanted) == 0;
    const bool sameDevice = comma != std::string::npos && blank != std::string::npos &&
                            entry.substr(comma + 1, blank - comma - 1) == wanted;
    if (entry == wanted || sameAddress || sameDevice) return entry;
  }
  return {};
}

bool CliSession::SelectDrive() {
  if (burner_.DriveList().empty()) {
    output_.Failure("no CD or DVD drive found", WithVirtualRecorderHint(DriveReason()));
    return false;
  }
  const std::string entry = options_.drive.empty() ? burner_.DriveList().front() : FindEntry(options_.drive);
  if (entry.empty()) {
    output_.Failure("no drive matches '" + options_.drive + "'", "see corvane-cli drives");
    return false;
  }
  burner_.SelectDevice(entry);
  // SelectDevice's outcome is read from SelectedEntry, which is empty when the drive could not be
  // taken.
  if (burner_.SelectedEntry().empty()) {
    output_.Failure("cannot use drive '" + entry + "'", DriveReason());
    return false;
  }
  return true;
}

}  // namespace corvane::cli
