#pragma once

#include <string>

namespace corvane {

// A UTF-8 text in ISO-8859-1, as CD-TEXT carries it: characters Latin-1 holds stay, others
// become their nearest Latin-1 form (typographic quotes and dashes, letters without their
// diacritics, ligatures spelled out) or "?"; control characters become spaces. `changed` tells
// whether any character had to be replaced. Bytes that are not UTF-8 are taken as Latin-1.
std::string ToLatin1(const std::string& utf8, bool& changed);

}  // namespace corvane
