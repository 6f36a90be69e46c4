#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "medium.h"

namespace corvane::vr {

// What a drive keeps between runs: the medium, its layout and whether the tray is open.
struct StoredDriveState {
  Medium medium;
  bool trayOpen = false;
};

// Reads and writes the layout file, a line-oriented text that is both the persisted state and
// the description a user or a test compares with what was meant to be burned.
class MediumStore {
 public:
  // The CD-TEXT packs of the disc, as the lead-in carries them, beside the layout file.
  static constexpr const char* kCdTextFileName = "cdtext.bin";
  static std::string Describe(const StoredDriveState& state);
  // Empty when the text is not a layout this recorder wrote.
  static std::optional<StoredDriveState> Parse(const std::string& text);

  static std::optional<StoredDriveState> Load(const std::filesystem::path& file);
  // Empty when saved; otherwise the system's reason, and the file is as it was.
  static std::error_code Save(const std::filesystem::path& file, const StoredDriveState& state);
};

}  // namespace corvane::vr
