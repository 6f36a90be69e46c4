#pragma once

#include <mutex>
#include <string>

#include "burner/cue_burner.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"

namespace corvane::cli {

// One run of corvane-cli: opens the drive layer as the window does, picks the drive and carries
// out the command. Its methods are spread over files named after the commands they hold.
class CliSession {
 public:
  CliSession(const CliOptions& options, CliOutput& output);
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // The exit status of the command.
  int Run();

 private:
  // Loads the transport and scans the drives; false after a failure line.
  bool OpenDriveLayer();
  // Selects the drive of --drive, or the first; false after a failure line.
  bool SelectDrive();
  // The entry of the drive list that --drive names: the entry itself, its address ("0:1:0") or
  // its device ("/dev/sr0"); empty when none does.
  std::string FindEntry(const std::string& wanted) const;

  int ListDrives();
  int ShowCapabilities();
  int ListSpeeds();
  int CheckReady();
  int LoadMedium();
  int EjectMedium();
  int Erase();
  // Burns the compilation Run loaded before it opened the drive layer.
  int Burn();
  // Loads and lays out the compilation without a drive: what a burn would write, or why not.
  int Check();

  // burn: fills the compilation from the files; false after a failure line.
  bool LoadCompilation();
  // The cue sheet or the audio files of the command line, as they stand.
  bool LoadFiles();
  // The tracks about to be burned, with their lengths and names, on standard error.
  void ShowTracks(bool asResult = false);
  void ApplyBurnSettings();
  // burn --verify: reads the disc back; the exit status.
  int VerifyBurn(class TBurnVerifier& verifier);

  // What the drive layer last said of a failure: its last failure line, else the failed command's text.
  std::string DriveReason();
  // Without a drive the virtual recorder is the way to try a burn: the reason, with that said.
  std::string WithVirtualRecorderHint(const std::string& why) const;
  // Forgets the failures seen so far, so that DriveReason speaks of what comes next.
  void ForgetFailures();
  void OnLogLine(const std::string& line, std::uint8_t type);

  const CliOptions& options_;
  CliOutput& output_;

  std::mutex logLock_;  // log lines arrive on the burn's and the erase's threads
  std::string lastFailureLine_;
  std::string lastCommandFailure_;

  // Last: destroyed first, stopping the threads that log through the members above.
  TCueBurner burner_;
};

}  // namespace corvane::cli
