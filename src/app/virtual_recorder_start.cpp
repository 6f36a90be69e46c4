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

std::string VirtualRecorderStart::Prepare(const std::filesystem::path& library) {
  setenv(kProviderLibrarySetting, library.c_str(), 1);
  if (std::getenv("CORVANE_VIRTUAL_RECORDER") != nullptr)
    return ">>> RUNNING ON THE VIRTUAL RECORDER (" + std::string(std::getenv("CORVANE_VIRTUAL_RECORDER")) +
           ")";
  const std::filesystem::path drive = platform::VirtualRecorderFolder();
  // Without a home the recorder serves no drive and says why; no folder here is the current one.
  if (drive.empty()) return ">>> NO DRIVE TO BURN ON, AND NO FOLDER FOR THE VIRTUAL RECORDER: SET HOME";
  const std::filesystem::path previous = drive / "previous";
  std::error_code error;
  std::string kept;
  if (HoldsRecording(drive / "layout.txt")) {
    std::filesystem::remove_all(previous, error);
    std::filesystem::create_directories(previous, error);
    for (const char* file : {"layout.txt", "disc.img"})
      std::filesystem::rename(drive / file, previous / file, error);
    kept = "; THE LAST DISC IS IN " + previous.string();
  }
  return ">>> NO DRIVE TO BURN ON: RUNNING ON THE VIRTUAL RECORDER WITH A BLANK 80-MINUTE CD-R (" +
         drive.string() + ")" + kept;
}

}  // namespace corvane
