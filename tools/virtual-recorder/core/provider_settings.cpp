/*
 * Builds the provider's list of drives from a settings text or, when no file is named, from one
 * default drive. FromEnvironment chooses the base folder, reads the named file and hands its text
 * to Parse, which passes each key below a [drive] line to ApplyDriveKey for the newest drive.
 * Parsing is all or nothing: the first line that is not accepted ends it with an error text and no
 * settings. DriveSettings::Open then turns one entry into a recorder working on its folder.
 */
#include "provider_settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "fault_settings.h"
#include "platform/virtual_recorder_folder.h"
#include "settings_text.h"

namespace corvane::vr {

namespace {

using platform::AccountHome;
using platform::IsAbsolutePath;

// Each target its own, as the system tells drives apart by it.
std::string DefaultSerialNumber(std::size_t target) {
  // Pads to six digits: target 0 gives VR000000 and target 12 gives VR000012. A longer number is
  // kept whole, as the subtraction would wrap around without the size test.
  std::string digits = std::to_string(target);
  return "VR" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

// Applies one key of a [drive] section; false when the key or its value is not known.
bool ApplyDriveKey(DriveSettings& drive, const std::string& key, const std::string& value,
                   const std::filesystem::path& baseFolder) {
  // Several keys store their value before it is checked, so after a false return the drive may
  // hold a refused value. Parse then drops the whole settings object, and a new caller must do the
  // same.
  DriveConfig& config = drive.config;
  auto number = [&value](unsigned long limit) -> std::optional<unsigned long> {
    const auto parsed = ParseNumber(value);
    if (!parsed || *parsed > limit) return std::nullopt;
    return parsed;
  };
  auto flag = [&value](bool& target) {
    const auto parsed = ParseBool(value);
    if (parsed) target = *parsed;
    return parsed.has_value();
  };
  // The limit is tested before the cast, so a value too large for the field is refused and not
  // silently cut: 256 for a limit of 0xFF leaves the field as it was.
  auto small = [&number](auto& target, unsigned long limit) {
    const auto parsed = number(limit);
    if (parsed) target = static_cast<std::remove_reference_t<decltype(target)>>(*parsed);
    return parsed.has_value();
  };
  if (key == "folder") {
    drive.folder =
        std::filesystem::path(value).is_absolute() ? std::filesystem::path(value) : baseFolder / value;
    return true;
  }
  // The comma operator assigns first and returns the length test. The limits of 8, 16 and 4
  // characters are the widths of these fields in INQUIRY data.
  if (key == "vendor") return config.vendor = value, value.size() <= 8;
  if (key == "product") return config.product = value, value.size() <= 16;
  if (key == "revision") return config.revision = value, value.size() <= 4;
  if (key == "serial") return config.serialNumber = value, !value.empty() && value.size() <= 32;
  if (key == "device_type") return small(config.deviceType, 0xFF);
  if (key == "read_capabilities") return small(config.readCapabilities, 0xFF);
  if (key == "write_capabilities") return small(config.writeCapabilities, 0xFF);
  if (key == "buf") return flag(config.bufferUnderrunFree);
  if (key == "max_read_speed") return small(config.maxReadSpeed, 0xFFFF);
  if (key == "buffer_kb") return small(config.bufferSizeKb, 0xFFFF);
  if (key == "write_speeds") {
    // The list replaces the speeds set before, so a second write_speeds line does not add to the
    // first. One item outside 1 to 65534 refuses the whole line.
    config.writeSpeeds.clear();
    for (const std::string& item : SplitList(value)) {
      const auto speed = ParseNumber(item);
      if (!speed || *speed == 0 || *speed > 0xFFFE) return false;
      config.writeSpeeds.push_back(static_cast<std::uint16_t>(*speed));
    }
    return true;
  }
  if (key == "write_types") {
    // Each flag is set or cleared by a substring search, so "tao,raw" also turns session-at-once
    // off.
    config.acceptTrackAtOnce = value.find("tao") != std::string::npos;
    config.acceptSessionAtOnce = value.find("sao") != std::string::npos;
    config.acceptRaw = value.find("raw") != std::string::npos;
    return true;
  }
  if (key == "vendor_page_30") return flag(config.vendorPage30);
  if (key == "block_descriptor") return flag(config.blockDescriptor);
  if (key == "get_configuration") return flag(config.getConfiguration);
  if (key == "atip") return flag(config.atip);
  if (key == "cd_text") return flag(config.cdText);
  if (key == "accept_rewind") return flag(config.acceptRewind);
  if (key == "real_time") return flag(config.timing.realTime);
  if (key == "close_ms") return small(config.timing.closeSessionMs, 0xFFFFFFFF);
  if (key == "minimal_blank_ms") return small(config.timing.minimalBlankMs, 0xFFFFFFFF);
  if (key == "full_blank_ms") return small(config.timing.fullBlankMs, 0xFFFFFFFF);
  if (key == "format_ms") return small(config.timing.formatMs, 0xFFFFFFFF);
  if (key == "medium") {
    const auto type = MediumTypeFromName(value);
    if (type) drive.medium = *type;
    return type.has_value();
  }
  if (key == "cd_minutes")
    return small(drive.cdMinutes, 99) && (drive.cdMinutes == 74 || drive.cdMinutes == 80);
  // An empty result means that the key is no fault key and the search goes on; otherwise the
  // result says whether its value was accepted.
  if (const auto fault = ApplyFaultKey(drive.faults, key, value)) return *fault;
  if (key == "hang_opcode") {
    const auto opcode = number(0xFF);
    if (opcode) drive.hangOpcode = static_cast<std::uint8_t>(*opcode);
    return opcode.has_value();
  }
  return false;
}

}  // namespace

std::optional<ProviderSettings> ProviderSettings::Parse(const std::string& text,
                                                        const std::filesystem::path& baseFolder,
                                                        std::string& error) {
  ProviderSettings settings;
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    // A '#' starts a comment anywhere in the line, so no value can contain one.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    if (line == "[drive]") {
      DriveSettings drive;
      // The defaults come from the section's position: the first drive gets the folder target0 and
      // the serial number VR000000. They are set before the section's keys are read, so those can
      // replace them.
      drive.folder = baseFolder / ("target" + std::to_string(settings.drives.size()));
      drive.config.serialNumber = DefaultSerialNumber(settings.drives.size());
      settings.drives.push_back(drive);
      continue;
    }
    const auto equals = line.find('=');
    // The first '=' splits the line, so a value may contain more of them. Without one, the value
    // is empty and the line is refused below.
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = equals == std::string::npos ? std::string{} : Trim(line.substr(equals + 1));
    bool known = equals != std::string::npos;
    // Global keys are accepted until the first [drive] line; after it, each key goes to the last
    // drive added.
    if (known && settings.drives.empty()) {
      if (key == "async") {
        const auto parsed = ParseBool(value);
        known = parsed.has_value();
        if (parsed) settings.asynchronous = *parsed;
      } else if (key == "trace_file") {
        settings.traceFile = value;
      } else if (key == "trace_flush") {
        const auto parsed = ParseBool(value);
        known = parsed.has_value();
        if (parsed) settings.traceFlush = *parsed;
      } else {
        known = false;
      }
    } else if (known) {
      known = ApplyDriveKey(settings.drives.back(), key, value, baseFolder);
    }
    if (!known) {
      // The number counts from 1 and includes blank lines; the text is shown without its comment.
      error = "line " + std::to_string(lineNumber) + ": " + line;
      return std::nullopt;
    }
  }
  return settings;
}

std::filesystem::path ProviderSettings::DefaultFolder(const char* xdgDataHome, const char* home,
                                                      const char* accountHome) {
  return platform::VirtualRecorderFolder(xdgDataHome, home, accountHome);
}

// A failure shows in `error` and in settings without drives. On success `error` is left as it was,
// so the caller should pass it in empty.
ProviderSettings ProviderSettings::FromEnvironment(std::string& error) {
  const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const bool homeUnusable = !IsAbsolutePath(xdgDataHome) && !IsAbsolutePath(home);
  // The password database is asked only when neither variable holds an absolute path. `account`
  // must outlive the next call, which gets a pointer into its text.
  const auto account = homeUnusable ? AccountHome() : std::nullopt;
  const auto base = DefaultFolder(xdgDataHome, home, account ? account->c_str() : nullptr);
  const std::string homeProblem =
      home == nullptr || *home == '\0' ? "HOME is not set" : "HOME is not an absolute path";
  const std::string noFolder = "no folder for the drives: " + homeProblem +
                               " and the user has no home folder; set HOME or XDG_DATA_HOME";
  ProviderSettings settings;
  const char* file = std::getenv("CORVANE_VIRTUAL_RECORDER");
  // A variable set to nothing counts as not set.
  if (file == nullptr || *file == '\0') {
    if (base.empty()) {
      error = noFolder;
      return {};
    }
    DriveSettings drive;
    drive.folder = base;
    settings.drives.push_back(drive);
  } else {
    std::ifstream in(file);
    if (!in) {
      error = std::string("cannot read ") + file;
      return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = Parse(text.str(), base, error);
    if (!parsed) return {};
    settings = std::move(*parsed);
    // Without a data folder only drives given absolute folders can be served.
    for (const DriveSettings& drive : settings.drives) {
      // With an empty base, a default such as target0 stays relative and would end up in the
      // current folder.
      if (drive.folder.is_absolute()) continue;
      error = noFolder + " (or give every [drive] an absolute folder)";
      return {};
    }
  }
  const bool servedFromBase =
      std::any_of(settings.drives.begin(), settings.drives.end(), [&base](const auto& drive) {
        // Each string starts with the empty string, so without the first test an empty base would
        // match all drives.
        return !base.empty() && drive.folder.string().starts_with(base.string());
      });
  if (homeUnusable && servedFromBase) {
    settings.note = homeProblem + ": the drives are kept in " + base.string() + " (the user's home folder)";
  }
  return settings;
}

std::unique_ptr<VirtualRecorder> DriveSettings::Open(std::shared_ptr<Clock> clock) const {
  // Looked up before the recorder is built on the folder, so that nothing its constructor does
  // there can change the answer. A folder that already has a layout file gets no new medium,
  // whatever the settings name.
  const bool fresh = !std::filesystem::exists(folder / VirtualRecorder::kLayoutFileName);
  auto recorder = std::make_unique<VirtualRecorder>(config, folder, medium, std::move(clock));
  if (fresh) recorder->InsertMedium(medium, cdMinutes);
  recorder->InjectFaults(faults);
  return recorder;
}

}  // namespace corvane::vr
