/*
 * Goes through the text byte by byte, copying what may be shown and writing control characters as
 * escapes.
 */
#include "platform/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace corvane {
namespace {

void AppendEscaped(std::string& out, std::uint8_t byte) {
  // Backslash, x, two digits and the terminator.
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  out += escaped;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendEscaped(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) >= 0x80 &&
               static_cast<std::uint8_t>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F in UTF-8: the C1 controls, CSI (U+009B) among them.
      AppendEscaped(out, static_cast<std::uint8_t>(text[++i]));
    } else {
      // A C2 before a printable character lands here, as in C2 A9; C2 9B became \x9B above, its
      // lead byte dropped.
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace corvane
