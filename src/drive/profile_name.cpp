/*
 * Maps MMC profile numbers to medium names through a switch over string literals, so the returned
 * views stay valid for the whole run.
 */
#include "drive/profile_name.h"

namespace corvane {

std::string_view ProfileName(std::uint16_t profile) {
  switch (profile) {
    case 0x0008:
      return "CD-ROM";
    case 0x0009:
      return "CD-R";
    case 0x000A:
      return "CD-RW";
    case 0x0010:
      return "DVD-ROM";
    case 0x0011:
      return "DVD-R";
    case 0x0012:
      return "DVD-RAM";
    case 0x0013:
    // Profiles that differ only in the way of recording share one name.
    case 0x0014:
      return "DVD-RW";
    case 0x0015:
    case 0x0016:
      return "DVD-R DL";
    case 0x001A:
      return "DVD+RW";
    case 0x001B:
      return "DVD+R";
    case 0x002A:
      return "DVD+RW DL";
    case 0x002B:
      return "DVD+R DL";
    case 0x0040:
      return "BD-ROM";
    case 0x0041:
    case 0x0042:
      return "BD-R";
    case 0x0043:
      return "BD-RE";
    default:
      // Callers should test with empty(), as this view has no characters behind it.
      return {};
  }
}

}  // namespace corvane
