#pragma once

#include <string>
#include <string_view>

namespace corvane {

// A drive list entry without its address ("/dev/sr1 VENDOR  PRODUCT..."): the address of a drive
// may move between scans when drives come and go, its device and identity do not.
inline std::string_view DriveEntryKey(std::string_view entry) {
  const auto comma = entry.find(',');
  return comma == std::string_view::npos ? entry : entry.substr(comma + 1);
}

}  // namespace corvane
