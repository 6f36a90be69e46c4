/*
 * Turns a cue sheet's raw bytes into UTF-8 text. A leading byte-order mark is dropped, then a
 * strict check decides whether the rest is UTF-8 already and can be copied unchanged. If it is
 * not, each byte is taken as one Windows-1252 character and encoded anew, so the decoder has no
 * failure result; the flag it returns tells which way was taken.
 */
#include "compilation/cue_text_decoding.h"

#include <array>
#include <cstdint>

namespace corvane {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Windows-1252's characters 0x80 to 0x9F; the five it leaves unassigned are kept as the C1
// controls of the same value, as Windows itself maps them.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Three bytes are enough: the largest value passed in is 0x2122, from the table above. 0x20AC
    // becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
    } else {
      // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
      // 0xF5 upward would pass U+10FFFF.
      return false;
    }
    // A sequence cut short makes the text invalid; the check also keeps the loop below inside the
    // view.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

TCueText DecodeCueText(std::string_view bytes) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  // Plain ASCII and empty text pass as UTF-8 and so are not reported as converted.
  if (IsValidUtf8(bytes)) return {std::string(bytes), false};
  TCueText decoded{{}, true};
  decoded.Text.reserve(bytes.size() + bytes.size() / 8);
  for (const char byte : bytes) {
    const auto b = static_cast<std::uint8_t>(byte);
    // From 0xA0 up a byte equals its code point: 0xE9 becomes C3 A9, while 0x80 goes through the
    // table.
    AppendUtf8(decoded.Text, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b});
  }
  return decoded;
}

}  // namespace corvane
