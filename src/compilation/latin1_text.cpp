/*
 * Converts UTF-8 text to ISO-8859-1 one code point at a time. Each round decodes at the current
 * position: a code that Latin-1 holds is copied, a control becomes a space, and a higher one is
 * looked up in two tables. A byte that does not decode is copied alone and decoding resumes at the
 * next one, so the loop still ends.
 */
#include "compilation/latin1_text.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {
namespace {

struct TReplacement {
  char32_t from;
  std::string_view to;
};

// The characters beyond Latin-1 that titles commonly hold, and their nearest Latin-1 spelling.
constexpr TReplacement kReplacements[] = {
    {U'\u2018', "'"},   {U'\u2019', "'"},   {U'\u201A', "'"},   {U'\u201B', "'"},   {U'\u2032', "'"},
    {U'\u201C', "\""},  {U'\u201D', "\""},  {U'\u201E', "\""},  {U'\u2033', "\""},  {U'\u2010', "-"},
    {U'\u2011', "-"},   {U'\u2012', "-"},   {U'\u2013', "-"},   {U'\u2014', "-"},   {U'\u2015', "-"},
    {U'\u2212', "-"},   {U'\u2026', "..."}, {U'\u2022', "\xB7"}, {U'\u20AC', "EUR"}, {U'\u2122', "TM"},
    {U'\u0152', "OE"},  {U'\u0153', "oe"},  {U'\u0141', "L"},   {U'\u0142', "l"},   {U'\u0110', "D"},
    {U'\u0111', "d"},   {U'\u0131', "i"},   {U'\u0160', "S"},   {U'\u0161', "s"},   {U'\u017D', "Z"},
    {U'\u017E', "z"},   {U'\u0132', "IJ"},  {U'\u0133', "ij"},   {U'\u0178', "Y"},   {U'\u0192', "f"},   {U'\u02C6', "^"},   {U'\u02DC', "~"},
};

// Latin Extended-A (U+0100 to U+017F) without the diacritics, in order.
constexpr std::string_view kExtendedA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUu"
    "UuUuUuWwYyYZzZzZzs";

// Moves `at` past the sequence only on success; on failure it stays put, and the caller must step
// on itself or it would loop forever.
std::optional<char32_t> Decode(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  // The mask drops the length bits of the lead: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    // A Latin-1 E9 before a plain letter announces three bytes but fails here, and so is kept as
    // it stands.
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  at += length;
  return code;
}

}  // namespace

std::string ToLatin1(const std::string& utf8, bool& changed) {
  changed = false;
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<char32_t> code = Decode(utf8, at);
    if (!code) {
      out += utf8[at++];  // not UTF-8: the byte is taken as it stands
      continue;
    }
    if (*code < 0x20 || (*code >= 0x7F && *code < 0xA0)) {
      out += ' ';
      changed = true;
    } else if (*code <= 0xFF) {
      out += static_cast<char>(static_cast<unsigned char>(*code));
    } else {
      changed = true;
      std::string_view replacement = "?";
      if (*code >= 0x100 && *code < 0x100 + kExtendedA.size()) {
        replacement = kExtendedA.substr(*code - 0x100, 1);
      }
      // Runs after the letter table so that its spelling wins: U+0152 is first "O", then "OE".
      for (const TReplacement& r : kReplacements) {
        if (r.from == *code) replacement = r.to;
      }
      out += replacement;
    }
  }
  return out;
}

}  // namespace corvane
