#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/write_method.h"

namespace corvane::cli {

enum class Command { kNone, kDrives, kCaps, kSpeeds, kBurn, kCheck, kErase, kLoad, kEject, kReady };

// Everything the command line asked for, checked for form but not against any drive.
struct CliOptions {
  Command command = Command::kNone;
  std::vector<std::string> files;  // burn and check: one cue sheet, or audio files

  std::string drive;  // a drive list entry, its address or its device; empty: the first drive
  bool useVirtualRecorder = false;
  bool showLog = false;
  bool showHelp = false;
  bool showVersion = false;

  // burn
  TWriteMethod method = wmSAO;
  std::uint16_t speed = 0;  // factor; 0 is the fastest
  bool testWrite = false;
  bool finalize = false;
  bool performOpc = false;
  std::int64_t cacheMiB = 4;
  bool underrunProtection = true;
  bool eject = false;
  bool verify = false;
  std::int32_t readOffsetSamples = 0;
  std::optional<std::string> title;      // the disc's CD-TEXT title, over the cue sheet's
  std::optional<std::string> performer;  // ... and performer
  bool cdText = true;                    // false: --no-cd-text

  // erase
  std::optional<bool> quickErase;
};

}  // namespace corvane::cli
