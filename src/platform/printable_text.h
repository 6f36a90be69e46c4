#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Text from files (titles, names) made safe to show: control characters, C0 and C1 (a terminal
// takes them as commands), are written as \xHH; everything else, UTF-8 included, stays.
std::string PrintableText(std::string_view text);

}  // namespace corvane
