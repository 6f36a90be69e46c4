/*
 * Prepares the process and the recorder's folder for a run on the virtual recorder, and words the
 * log lines that tell the user about it. Prepare first sets the library in the environment, then
 * leaves early if the recorder has settings of its own or no folder, and only otherwise moves a
 * recorded disc aside.
 */
#include "app/virtual_recorder_start.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/linux_device_access.h"
#include "platform/virtual_recorder_folder.h"
#include "transport/provider_search_order.h"

namespace corvane {
namespace {

// The recorder's layout file lists a session once anything was burned.
bool HoldsRecording(const std::filesystem::path& layout) {
  // A missing layout file reads as no lines, and so as a blank disc.
  std::ifstream in(layout);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("session ")) return true;
  }
  return false;
}

}  // namespace

bool VirtualRecorderStart::NoOpticalDrive() {
  return LinuxDeviceAccess().ListDevices().empty();
}

std::vector<std::string> VirtualRecorderStart::Prepare(const std::filesystem::path& library, bool chosen) {
  // The 1 replaces a value already in the environment.
  setenv(kProviderLibrarySetting, library.c_str(), 1);
  const std::string why = chosen ? ">>> AS ASKED (--virtual): " : ">>> NO DRIVE TO BURN ON: ";
  // With settings given, the default folder is not touched and no disc is moved.
  if (const char* settings = std::getenv("CORVANE_VIRTUAL_RECORDER"); settings != nullptr)
    return {why + "RUNNING ON THE VIRTUAL RECORDER", ">>> ITS SETTINGS: " + std::string(settings)};
  const std::filesystem::path drive = platform::VirtualRecorderFolder();
  // Without a home the recorder serves no drive and says why; no folder here is the current one.
  if (drive.empty()) return {why + "NO FOLDER FOR THE VIRTUAL RECORDER: SET HOME"};
  std::vector<std::string> lines{why + "RUNNING ON THE VIRTUAL RECORDER WITH A BLANK 80-MINUTE CD-R",
                                 ">>> THE DISC LANDS IN " + (drive / "disc.img").string()};
  const std::filesystem::path previous = drive / "previous";
  std::error_code error;
  if (HoldsRecording(drive / "layout.txt")) {
    // Emptied first, so "previous" holds one disc and not a mix of two. The error_code overloads
    // report a failure in error instead of throwing.
    std::filesystem::remove_all(previous, error);
    std::filesystem::create_directories(previous, error);
    for (const char* file : {"layout.txt", "disc.img"})
      std::filesystem::rename(drive / file, previous / file, error);
    lines.push_back(">>> THE LAST DISC IS IN " + previous.string());
  }
  return lines;
}

}  // namespace corvane
