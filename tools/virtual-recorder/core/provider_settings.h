#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive_config.h"
#include "fault_plan.h"
#include "medium_type.h"
#include "virtual_recorder.h"

namespace corvane::vr {

// One virtual drive of the provider library.
struct DriveSettings {
  std::filesystem::path folder;
  DriveConfig config;
  MediumType medium = MediumType::kCdR;  // inserted when the folder holds no medium yet
  int cdMinutes = 80;
  std::optional<std::uint8_t> hangOpcode;  // this command never finishes until it is aborted
  FaultPlan faults;                        // faults the drive starts with

  // The drive as the provider serves it: a folder without a medium yet gets the configured one.
  std::unique_ptr<VirtualRecorder> Open(std::shared_ptr<Clock> clock = nullptr) const;
};

// The provider's settings file: key = value lines, '#' comments, global keys first, then one
// [drive] section per target (0, 1, ...). See the README beside this file.
struct ProviderSettings {
  bool asynchronous = false;  // execute requests with event notification finish on a worker thread
  std::filesystem::path traceFile;
  bool traceFlush = false;  // every trace line reaches the file at once
  std::vector<DriveSettings> drives;
  // What the user should know of where the drives are kept (HOME not set), or nothing.
  std::string note;

  // Empty with `error` set when the text is not valid.
  static std::optional<ProviderSettings> Parse(const std::string& text,
                                               const std::filesystem::path& baseFolder, std::string& error);
  // The file named by CORVANE_VIRTUAL_RECORDER, or one blank 80-minute CD-R in the user's data folder.
  static ProviderSettings FromEnvironment(std::string& error);
  // $XDG_DATA_HOME/corvane/virtual-recorder, or .local/share/corvane/virtual-recorder in the
  // home folder: $HOME, or else the user's home of the password database (`accountHome`).
  // Only absolute paths count: never the current folder. Empty when there is none.
  static std::filesystem::path DefaultFolder(const char* xdgDataHome, const char* home,
                                             const char* accountHome);
};

}  // namespace corvane::vr
