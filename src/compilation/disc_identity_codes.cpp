/*
 * Both checks test exact length, then ASCII ranges per character, so empty text, lowercase letters
 * and dashes are refused.
 */
#include "compilation/disc_identity_codes.h"

#include <algorithm>

namespace corvane {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

}  // namespace

bool IsCatalogNumber(std::string_view text) {
  return text.size() == 13 && std::all_of(text.begin(), text.end(), IsDigit);
}

bool IsIsrc(std::string_view text) {
  if (text.size() != 12) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // In "AB1C22600001" index 4 may be '2' or a letter; from index 5 only digits pass.
    const bool fits = i < 2 ? IsUpperLetter(c) : i < 5 ? IsUpperLetter(c) || IsDigit(c) : IsDigit(c);
    if (!fits) return false;
  }
  return true;
}

}  // namespace corvane
