/*
 * Builds the exception for a failed file operation from an errno value, upper-casing the system's
 * reason but leaving the path as it is spelled.
 */
#include "compilation/compilation_errors.h"

#include <cctype>
#include <cstring>

namespace corvane {

TFileIOError MakeFileIOError(std::string_view action, const std::filesystem::path& path, int error) {
  std::string reason = std::strerror(error);
  for (char& c : reason) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return TFileIOError("CAN'T " + std::string(action) + " FILE \"" + path.string() + "\": " + reason);
}

}  // namespace corvane
