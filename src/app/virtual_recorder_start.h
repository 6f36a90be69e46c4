#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

// Starting the window on the virtual recorder when there is no drive to burn on.
class VirtualRecorderStart {
 public:
  // No CD/DVD device on this machine.
  static bool NoOpticalDrive();
  // Points the transport at the library and gives the recorder a blank 80-minute CD-R, keeping
  // the last disc it burned in its folder "previous". chosen: the user asked for it (--virtual),
  // so a drive may well be there. Returns the lines the log pane shows, each short enough for it.
  static std::vector<std::string> Prepare(const std::filesystem::path& library, bool chosen);
};

}  // namespace corvane
