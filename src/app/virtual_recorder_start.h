#pragma once

#include <filesystem>
#include <string>

namespace corvane {

// Starting the window on the virtual recorder when there is no drive to burn on.
class VirtualRecorderStart {
 public:
  // No CD/DVD device on this machine.
  static bool NoOpticalDrive();
  // Points the transport at the library and gives the recorder a blank 80-minute CD-R, keeping
  // the last disc it burned in its folder "previous". Returns the line the log pane shows.
  static std::string Prepare(const std::filesystem::path& library);
};

}  // namespace corvane
