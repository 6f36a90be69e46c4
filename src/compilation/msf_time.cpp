/*
 * Converts between sector counts and minutes, seconds and frames, and reads and writes them as
 * text. Writing uses the same split as the conversion, so both wrap alike. Parsing throws on a
 * group that is not a number but checks no ranges: 99 seconds are accepted.
 */
#include "compilation/msf_time.h"

#include "compilation/compilation_errors.h"
#include "compilation/disc_units.h"

namespace corvane {
namespace {

// Past the end substr would throw std::out_of_range; the empty group returned instead is refused
// by StrictDecimal with a TConversionError.
std::string_view Group(std::string_view text, std::size_t start) {
  if (start >= text.size()) return {};
  return text.substr(start, 2);
}

// Digits only: no sign, no blanks, no hexadecimal prefix.
std::uint8_t StrictDecimal(std::string_view group) {
  bool valid = !group.empty();
  int value = 0;
  for (const char c : group) {
    if (c < '0' || c > '9') {
      valid = false;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (!valid) throw TConversionError("'" + std::string(group) + "' is not a valid integer value");
  // A group has at most two digits, so the value is at most 99 and fits.
  return static_cast<std::uint8_t>(value);
}

}  // namespace

TMSF SectorsToMSF(std::int64_t sectors) {
  // 20000 sectors are 266 whole seconds and 50 frames over, which gives 04:26:50.
  const std::int64_t seconds = sectors / kSectorsPerSecond;
  return TMSF{static_cast<std::uint8_t>(seconds / 60), static_cast<std::uint8_t>(seconds % 60),
              static_cast<std::uint8_t>(sectors % kSectorsPerSecond)};
}

std::int64_t MSFToSectors(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames) {
  return std::int64_t{minutes} * 60 * kSectorsPerSecond + std::int64_t{seconds} * kSectorsPerSecond + frames;
}

TMSF ParseMSF(std::string_view text) {
  TMSF msf;
  // The characters between the groups are not looked at, so "01-02-03" reads like "01:02:03".
  msf.Minutes = StrictDecimal(Group(text, 0));
  msf.Seconds = StrictDecimal(Group(text, 3));
  msf.Frames = StrictDecimal(Group(text, 6));
  return msf;
}

std::string MSFText(std::int64_t sectors) {
  const TMSF msf = SectorsToMSF(sectors);
  return PadNumber(2, "0", msf.Minutes) + ":" + PadNumber(2, "0", msf.Seconds) + ":" +
         PadNumber(2, "0", msf.Frames);
}

std::string PadNumber(int width, std::string_view pad, std::int64_t number) {
  const std::string digits = std::to_string(number);
  std::string padded;
  for (int i = static_cast<int>(digits.size()); i < width; ++i) padded += pad;
  return padded + digits;
}

}  // namespace corvane
