#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::vr {

// The characters of a media catalog number as a drive takes them: 13 ASCII digits.
bool IsCatalogNumber(std::string_view digits);

// The 12 characters of an ISRC as a drive takes them: country and owner (I1-I5) upper-case
// letters or digits, year and serial (I6-I12) digits.
bool IsIsrc(std::string_view characters);

// The write parameters page's media catalog number (from byte 16: MCVAL, N1-N13) and ISRC
// (from byte 32: TCVAL, I1-I12).
struct PageCodes {
  static constexpr std::size_t kCatalogField = 16;
  static constexpr std::size_t kIsrcField = 32;
  // The code of the field when its valid bit is set; empty when it is clear; nullopt when the
  // valid bit is set over characters that are not a code (a drive refuses the page).
  static std::optional<std::string> Catalog(std::span<const std::uint8_t> page);
  static std::optional<std::string> Isrc(std::span<const std::uint8_t> page);
};

}  // namespace corvane::vr
