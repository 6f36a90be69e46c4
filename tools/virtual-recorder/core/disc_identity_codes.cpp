#include "disc_identity_codes.h"

#include <algorithm>

namespace corvane::vr {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsDigitOrLetter(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z');
}

constexpr std::uint8_t kValid = 0x80;
constexpr std::size_t kCatalogLength = 13;
constexpr std::size_t kIsrcLength = 12;

std::string FieldText(std::span<const std::uint8_t> page, std::size_t field, std::size_t length) {
  if (page.size() < field + 1 + length || (page[field] & kValid) == 0) return {};
  const auto text = page.subspan(field + 1, length);
  return {text.begin(), text.end()};
}

}  // namespace

std::optional<std::string> PageCodes::Catalog(std::span<const std::uint8_t> page) {
  std::string digits = FieldText(page, kCatalogField, kCatalogLength);
  if (!digits.empty() && !IsCatalogNumber(digits)) return std::nullopt;
  return digits;
}

std::optional<std::string> PageCodes::Isrc(std::span<const std::uint8_t> page) {
  std::string code = FieldText(page, kIsrcField, kIsrcLength);
  if (!code.empty() && !IsIsrc(code)) return std::nullopt;
  return code;
}

bool IsCatalogNumber(std::string_view digits) {
  return digits.size() == 13 && std::all_of(digits.begin(), digits.end(), IsDigit);
}

bool IsIsrc(std::string_view characters) {
  if (characters.size() != 12) return false;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (!(i < 5 ? IsDigitOrLetter(characters[i]) : IsDigit(characters[i]))) return false;
  }
  return true;
}

}  // namespace corvane::vr
