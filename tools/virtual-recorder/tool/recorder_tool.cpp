#include "recorder_tool.h"

#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>

#include "provider_settings.h"
#include "sg/run_command.h"
#include "scsi-target/scsi_target_attach.h"
#include "usb/usb_attach.h"
#include "virtual_recorder.h"

namespace corvane::vr {

namespace {

constexpr const char* kUsage =
    "usage: corvane-virtual-recorder [--folder DIR | --target N] COMMAND\n"
    "       corvane-virtual-recorder --help | -h\n"
    "commands:\n"
    "  show                 the medium, its recorded layout and the image file\n"
    "  insert TYPE [74|80]  put in a blank medium (or a pressed cd-rom) and close the tray\n"
    "  eject                open the tray\n"
    "  load                 close the tray\n"
    "  export FILE          copy the disc image to FILE\n"
    "  types                list the medium types\n"
    "  run -- PROGRAM ARGS  run a program with the drives as its sr devices (/dev/sr0, ...)\n"
    "  attach --usb [--foreground]\n"
    "                       make the drive a USB drive that the kernel itself drives (root;\n"
    "                       modules libcomposite, usb_f_fs, dummy_hcd); served in the background\n"
    "  attach --scsi-target [--foreground]\n"
    "                       make the drive a SCSI device that the kernel itself drives (root;\n"
    "                       modules target_core_user, tcm_loop); served in the background\n"
    "  detach               stop serving the attached drive and take its USB gadget or SCSI\n"
    "                       target down\n"
    "Without --folder the drive is target N (default 0) of the settings file named by\n"
    "CORVANE_VIRTUAL_RECORDER, or the default drive in $XDG_DATA_HOME/corvane/virtual-recorder.\n";

CommandResult Run(VirtualRecorder& recorder, std::vector<std::uint8_t> cdb) {
  return recorder.Execute({cdb, DataDirection::kNone, {}});
}

std::optional<std::size_t> ParseCount(const std::string& text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Target N of the settings file; says why not on `err` when there is none.
std::optional<DriveSettings> TargetOfSettings(std::size_t target, std::ostream& err) {
  std::string error;
  const auto settings = ProviderSettings::FromEnvironment(error);
  if (!error.empty() || target >= settings.drives.size()) {
    err << (error.empty() ? "no such target" : error) << '\n';
    return std::nullopt;
  }
  if (!settings.note.empty()) err << settings.note << '\n';
  return settings.drives[target];
}

}  // namespace

int RunRecorderTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  std::optional<std::filesystem::path> folder;
  std::size_t target = 0;
  std::size_t at = 0;
  while (at < arguments.size() && arguments[at].starts_with("-")) {
    if (arguments[at] == "--help" || arguments[at] == "-h") {
      out << kUsage;
      return 0;
    }
    if (arguments[at] == "--folder" && at + 1 < arguments.size()) {
      folder = arguments[at + 1];
    } else if (arguments[at] == "--target" && at + 1 < arguments.size() && ParseCount(arguments[at + 1])) {
      target = *ParseCount(arguments[at + 1]);
    } else {
      err << kUsage;
      return 2;
    }
    at += 2;
  }
  if (at >= arguments.size()) {
    err << kUsage;
    return 2;
  }
  const std::string& command = arguments[at];
  const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                      arguments.end());

  if (command == "run") {
    // The drives are those of the settings file, whichever --folder or --target was given.
    const bool separated = !rest.empty() && rest[0] == "--";
    const std::vector<std::string> program(rest.begin() + (separated ? 1 : 0), rest.end());
    if (program.empty()) {
      err << kUsage;
      return 2;
    }
    return RunWithVirtualDrives(program, err);
  }
  if (command == "types") {
    for (const char* name :
         {"none", "cd-rom", "cd-r", "cd-rw", "dvd-r", "dvd-rw", "dvd-rw-ro", "dvd-ram", "dvd+rw", "dvd+r"}) {
      out << name << '\n';
    }
    return 0;
  }

  if (command == "detach" && rest.empty()) {
    int status = 0;
    for (const KernelRoute& route : {usb::UsbAttachment({}, target), tcmu::ScsiTargetAttachment({}, target)}) {
      if (DetachFrom(route, target, out, err, status)) return status;
    }
    err << "corvane-virtual-recorder: target " << target << " is not attached\n";
    return 1;
  }
  if (command == "attach") {
    const bool usb = !rest.empty() && rest[0] == "--usb";
    const bool scsiTarget = !rest.empty() && rest[0] == "--scsi-target";
    const bool foreground = rest.size() == 2 && rest[1] == "--foreground";
    if ((!usb && !scsiTarget) || rest.size() > 2 || (rest.size() == 2 && !foreground)) {
      err << kUsage;
      return 2;
    }
    // The drive of the settings file (faults and all), or the one of --folder as `show` opens it.
    DriveSettings drive;
    if (folder) {
      drive.folder = *folder;
    } else if (auto configured = TargetOfSettings(target, err)) {
      drive = std::move(*configured);
    } else {
      return 1;
    }
    // One way in at a time for a drive.
    const KernelRoute routes[] = {usb::UsbAttachment(drive, target), tcmu::ScsiTargetAttachment(drive, target)};
    for (const KernelRoute& other : routes) {
      if (const auto pid = RunningServer(other)) {
        err << "corvane-virtual-recorder: target " << target << " is attached already (process " << *pid << ")\n";
        return 1;
      }
    }
    return AttachThrough(routes[usb ? 0 : 1], target, foreground, out, err);
  }

  // A drive of the settings is shown as the provider would serve it.
  std::unique_ptr<VirtualRecorder> opened;
  if (folder) {
    opened = std::make_unique<VirtualRecorder>(DriveConfig{}, *folder);
  } else if (const auto configured = TargetOfSettings(target, err)) {
    opened = configured->Open();
  } else {
    return 1;
  }
  VirtualRecorder& recorder = *opened;

  if (command == "show" && rest.empty()) {
    out << recorder.LayoutDescription();
    std::error_code ignored;
    const auto size = std::filesystem::file_size(recorder.ImagePath(), ignored);
    out << "# image " << recorder.ImagePath().string() << " (" << (ignored ? 0 : size) << " bytes)\n";
    return 0;
  }
  if (command == "insert" && !rest.empty() && rest.size() <= 2) {
    const auto type = MediumTypeFromName(rest[0]);
    if (!type) {
      err << "unknown medium: " << rest[0] << " (see: types)\n";
      return 1;
    }
    const auto minutes = rest.size() == 2 ? ParseCount(rest[1]) : std::optional<std::size_t>(80);
    if (minutes != 74u && minutes != 80u) {
      err << "a CD holds 74 or 80 minutes\n";
      return 1;
    }
    recorder.InsertMedium(*type, static_cast<int>(*minutes));
    return 0;
  }
  if ((command == "eject" || command == "load") && rest.empty()) {
    const auto result =
        Run(recorder, {0x1B, 0, 0, 0, static_cast<std::uint8_t>(command == "eject" ? 0x02 : 0x03), 0});
    return result.status == ScsiStatus::kGood ? 0 : 1;
  }
  if (command == "export" && rest.size() == 1) {
    std::error_code error;
    if (!std::filesystem::exists(recorder.ImagePath())) {
      err << "nothing recorded yet\n";
      return 1;
    }
    std::filesystem::copy_file(recorder.ImagePath(), rest[0],
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
      err << rest[0] << ": " << error.message() << '\n';
      return 1;
    }
    return 0;
  }
  err << kUsage;
  return 2;
}

}  // namespace corvane::vr
