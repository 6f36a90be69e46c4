#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::vr {

// The small parsers of the settings file.
std::string Trim(const std::string& text);
// Decimal, or hexadecimal after 0x.
std::optional<unsigned long> ParseNumber(const std::string& text);
// Decimal with an optional minus sign.
std::optional<long> ParseSignedNumber(const std::string& text);
std::optional<bool> ParseBool(const std::string& text);
// The comma-separated items of a value, trimmed.
std::vector<std::string> SplitList(const std::string& text);

}  // namespace corvane::vr
