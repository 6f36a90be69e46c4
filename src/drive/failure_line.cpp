/*
 * Renders a finished SCSI request as one line of log text, appending piece after piece to a single
 * string. Single bytes go through a hex helper and wider numbers through a bounded printf helper.
 * The request is only read, and the data dump is the one part whose length is capped.
 */
#include "drive/failure_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "drive/command_names.h"

namespace corvane {
namespace {

// A failed WRITE (10) carries tens of kilobytes; the line shows no more than this.
constexpr std::uint32_t kDumpLimit = 257;

// Writes two digits, high nibble first, so 0x0A becomes "0A" and the columns of a dump stay
// aligned.
void AppendHex(std::string& line, std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  line += kDigits[value >> 4];
  line += kDigits[value & 0x0F];
}

template <typename... Args>
void AppendFormatted(std::string& line, const char* format, Args... args) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, format, args...);
  // snprintf returns the length it wanted, or a negative value on error. Clamping to 0..63 keeps
  // append inside text when the output was cut short.
  line.append(text, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1)));
}

}  // namespace

std::string FormatFailureLine(const TScsiRequest& request, std::string_view failureText) {
  std::string line = "<<< ";
  line += CommandNames()[request.Cdb[0]];
  line += " (";
  AppendHex(line, request.Cdb[0]);
  line += ") {";
  AppendHex(line, request.Flags);
  line += '|';
  AppendHex(line, request.CdbLength);
  line += "} - ";
  AppendFormatted(line, "%u:%X:%u <", unsigned{request.HostAdapter}, unsigned{request.Target},
                  unsigned{request.Lun});
  AppendHex(line, request.Status);
  AppendFormatted(line, "> [%04X] ", static_cast<unsigned>(request.DataLength));
  // Starts at 1 because the opcode already stands in the parentheses. The other 15 bytes are
  // printed whatever CdbLength says.
  for (int i = 1; i < 16; ++i) {
    AppendHex(line, request.Cdb[i]);
    line += ' ';
  }
  line += " | ";
  // Without a buffer the dump is left out but its separators stay.
  if (request.DataBuffer != nullptr) {
    const std::uint32_t dataLength = request.DataLength;  // a packed field: no reference to it
    const std::uint32_t shown = std::min(dataLength, kDumpLimit);
    for (std::uint32_t i = 0; i < shown; ++i) {
      AppendHex(line, request.DataBuffer[i]);
      line += ' ';
    }
  }
  line += "= ";
  AppendHex(line, request.HostStatus);
  line += ' ';
  AppendHex(line, request.TargetStatus);
  line += ' ';
  AppendHex(line, request.Sense[0]);
  line += ' ';
  AppendHex(line, request.Sense[2]);
  line += " ASC:";
  AppendHex(line, request.Sense[12]);
  line += ",ASQ:";
  AppendHex(line, request.Sense[13]);
  line += ' ';
  line += failureText;
  return line;
}

}  // namespace corvane
