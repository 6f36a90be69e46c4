/*
 * Turns the text of settings into numbers, flags and lists. The number and flag parsers accept a
 * text as a whole or return nullopt, so a caller can tell a bad value from zero or false. They do
 * not strip blanks themselves; Trim has to run first, as SplitList does for its items.
 */
#include "settings_text.h"

#include <charconv>
#include <sstream>

namespace corvane::vr {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::optional<unsigned long> ParseNumber(const std::string& text) {
  int base = 10;
  std::string digits = text;
  // A bare "0x" is too short for the prefix, stays decimal and fails at the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits = digits.substr(2);
  }
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Catches empty and overflowing text by the error, and trailing characters by the end: "12k"
  // stops at the k.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<long> ParseSignedNumber(const std::string& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<bool> ParseBool(const std::string& text) {
  // The comparison is case-sensitive, so "Yes" gives nullopt.
  if (text == "yes" || text == "true" || text == "1") return true;
  if (text == "no" || text == "false" || text == "0") return false;
  return std::nullopt;
}

// An empty item between commas is kept, so "a,,b" gives three items; an empty text gives none, and
// a trailing comma adds none.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) items.push_back(Trim(item));
  return items;
}

}  // namespace corvane::vr
