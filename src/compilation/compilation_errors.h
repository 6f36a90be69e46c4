#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// A source or cue sheet file that exists but cannot be opened or read.
class TFileIOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number in a cue sheet that is not a decimal number.
class TConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "CAN'T <action> FILE "<path>": <system reason>", upper case like every text of the program.
TFileIOError MakeFileIOError(std::string_view action, const std::filesystem::path& path, int error);

}  // namespace corvane
