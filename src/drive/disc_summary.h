#pragma once

#include <optional>
#include <string>

namespace corvane {

class TSCSIDevice;

// What the selected drive's disc is, read from the drive (which also records its type for the
// erase and the burn): "CD-R, blank, erasable". Empty when the disc information cannot be
// read; LastCommandError then says why.
std::optional<std::string> ReadDiscSummary(TSCSIDevice& drive);

// The same for the log: ">>> DISC: CD-R, BLANK, ERASABLE", or ">>> DISC: NONE (" and the
// reason ")".
std::string ReadDiscLogLine(TSCSIDevice& drive);

}  // namespace corvane
