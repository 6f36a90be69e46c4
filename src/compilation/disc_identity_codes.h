#pragma once

#include <string_view>

namespace corvane {

// A media catalog number: 13 digits.
bool IsCatalogNumber(std::string_view text);

// An ISRC, CC-OOO-YY-NNNNN: country (letters), registrant (letters or digits), year and
// designation (digits), 12 characters without the dashes.
bool IsIsrc(std::string_view text);

}  // namespace corvane
