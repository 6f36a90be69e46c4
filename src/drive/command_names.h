#pragma once

#include <array>
#include <string>

namespace corvane {

// Names of the operation codes for the failure lines, indexed by CDB byte 0. Named codes are padded
// to 22 characters; the others read as their two hexadecimal digits.
const std::array<std::string, 256>& CommandNames();

}  // namespace corvane
