#pragma once

#include <string>

namespace corvane {

// Why BurnCD found the disc unfit, for a front end to say so beyond the log line.
struct TDiscRefusal {
  enum class Reason {
    None,           // the disc was not what stopped the burn
    NoDisc,         // no disc, or the tray is open
    Unreadable,     // the drive cannot tell what the disc holds
    NotRecordable,  // a medium an audio CD cannot be written on (Medium names it)
    Closed,         // a write-once disc that takes nothing more
    NotBlank,       // a rewritable disc that holds data: erase it first
  };
  Reason Why = Reason::None;
  std::string Medium;  // "CD-ROM", "DVD-R", ... for NotRecordable
};

}  // namespace corvane
