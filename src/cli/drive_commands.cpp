/*
 * Carries out the commands that ask or move a drive without burning: listing drives, showing
 * capabilities and speeds, testing readiness, and working the tray. Each command calls burner_,
 * prints lines through output_ and returns an exit status for the process. When a command fails,
 * it hands Failure a fixed message together with DriveReason(), then returns kExitFailure.
 * ShowCapabilities has no failing path: what it cannot learn is printed as unknown or none.
 */
#include <string>
#include <string_view>
#include <utility>

#include "cli/cli_session.h"
#include "cli/exit_status.h"
#include "drive/disc_summary.h"

namespace corvane::cli {
namespace {

// The capability flags as the capabilities dialog names them.
constexpr std::pair<std::uint16_t, std::string_view> kCapabilityNames[] = {
    {0x0001, "Read CDR"},   {0x0002, "Read CDRW"},           {0x0008, "Read DVD"},
    {0x0010, "Read DVD-R"}, {0x0020, "Read DVD-RAM"},        {0x0040, "Write CDR"},
    {0x0080, "Write CDRW"}, {0x0200, "Write DVD-R"},         {0x0400, "Write DVD-RAM"},
    {0x0100, "Write Test"}, {0x1000, "Underrun Protection"},
};

// The table's order is the printed order, so SAO comes before DAO although its bit is higher.
constexpr std::pair<std::uint8_t, std::string_view> kWriteMethodNames[] = {
    {0x02, "SAO"}, {0x01, "DAO"}, {0x04, "TAO"}};

// Walks the table, not the bits, so a set bit without an entry is left out silently. With
// kWriteMethodNames, 0x05 gives "DAO, TAO" and 0 gives "none". The 8-bit masks of that table widen
// to fit the 16-bit argument.
std::string JoinedNames(std::uint16_t bits, const auto& names) {
  std::string text;
  for (const auto& [bit, name] : names) {
    if ((bits & bit) == 0) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text.empty() ? "none" : text;
}

// Strips spaces and full stops from the end only, in whatever mix they come, so that a reason
// reads well inside parentheses: "No disc. " becomes "No disc".
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

}  // namespace

int CliSession::ListDrives() {
  for (const std::string& entry : burner_.DriveList()) output_.Result(entry);
  if (burner_.DriveList().empty()) {
    output_.Failure("no CD or DVD drive found", DriveReason());
    return kExitFailure;
  }
  return kExitSuccess;
}

int CliSession::ShowCapabilities() {
  std::uint32_t bufferSize = 0;
  std::uint32_t bufferFree = 0;
  // Both values are filled by one call; the free count is not printed, and the size counts only if
  // the call succeeded.
  const bool bufferKnown = burner_.ReadBufferCapacity(bufferSize, bufferFree);
  const std::uint16_t maxWrite = burner_.MaxWriteSpeedX();
  const std::uint16_t maxRead = burner_.MaxReadSpeedX();

  output_.Result("Drive: " + burner_.SelectedEntry());
  output_.Result("Capabilities: " + JoinedNames(burner_.CapabilityFlags(), kCapabilityNames));
  output_.Result("Max write speed: " + std::to_string(maxWrite) + "x");
  output_.Result("Max read speed: " + std::to_string(maxRead) + "x");
  output_.Result("Buffer size: " +
                 (bufferKnown ? std::to_string(bufferSize / 1024) + " KiB" : std::string("unknown")));
  output_.Result("Write methods: " + JoinedNames(burner_.SupportedWriteMethods(), kWriteMethodNames));
  output_.Result(burner_.WritesCdText() ? "CD-TEXT: written session at once (in the lead-in)"
                                        : "CD-TEXT: not written (the drive does not write the lead-in's R-W)");

  const auto disc = ReadDiscSummary(burner_);
  if (!disc) {
    // A missing disc is an answer here, not an error: the reason goes into the result line and the
    // status stays success.
    output_.Result("Disc: none (" + Trimmed(DriveReason()) + ")");
    return kExitSuccess;
  }
  output_.Result("Disc: " + *disc);
  return kExitSuccess;
}

int CliSession::ListSpeeds() {
  const std::vector<std::uint16_t> speeds = burner_.AcceptedWriteSpeedsX();
  if (speeds.empty()) {
    output_.Failure("the drive reports no write speed", DriveReason());
    return kExitFailure;
  }
  for (const std::uint16_t speed : speeds) output_.Result(std::to_string(speed) + "x");
  return kExitSuccess;
}

int CliSession::CheckReady() {
  if (burner_.TestUnitReady(5000)) {
    output_.Result("DRIVE IS READY");
    return kExitSuccess;
  }
  output_.Failure("DRIVE IS NOT READY", DriveReason());
  return kExitFailure;
}

int CliSession::LoadMedium() {
  // The flag picks the direction: false loads the medium, true, as in EjectMedium, ejects it.
  if (!burner_.StartStopUnit(false)) {
    output_.Failure("LOAD MEDIUM COMMAND FAILED", DriveReason());
    return kExitFailure;
  }
  output_.Result("LOAD MEDIUM COMMAND DONE.");
  return kExitSuccess;
}

int CliSession::EjectMedium() {
  // As the window does: the drive may still hold data of a write to put on the disc first.
  burner_.SynchronizeCache(300000, false);
  burner_.PreventAllowRemoval(true);
  // Only this call decides the outcome; the steps before it do not stop the eject.
  if (!burner_.StartStopUnit(true)) {
    output_.Failure("EJECT MEDIUM COMMAND FAILED.", DriveReason());
    return kExitFailure;
  }
  output_.Result("EJECT MEDIUM COMMAND DONE.");
  return kExitSuccess;
}

}  // namespace corvane::cli
