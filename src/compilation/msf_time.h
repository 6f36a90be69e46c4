#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// A disc address or length as minutes, seconds and frames (1/75 s), each a plain binary byte.
struct TMSF {
  std::uint8_t Minutes = 0;
  std::uint8_t Seconds = 0;
  std::uint8_t Frames = 0;

  friend bool operator==(const TMSF&, const TMSF&) = default;
};

// Divisions truncate toward zero; each field keeps its low byte.
TMSF SectorsToMSF(std::int64_t sectors);

std::int64_t MSFToSectors(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames);

// Reads "mm:ss:ff" from characters 1-2, 4-5 and 7-8; a group cut short by the end of the text
// is read as far as it goes. Throws TConversionError for a group that is not a decimal number.
TMSF ParseMSF(std::string_view text);

// "mm:ss:ff", two digits each, minutes modulo 256.
std::string MSFText(std::int64_t sectors);

// The number in decimal, preceded by (width - its length) copies of pad when shorter than width.
std::string PadNumber(int width, std::string_view pad, std::int64_t number);

}  // namespace corvane
