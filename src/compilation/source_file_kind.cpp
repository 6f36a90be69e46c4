/*
 * Turns the type the system reports for a path into an upper-case reason for refusing it, or into
 * empty text.
 */
#include "compilation/source_file_kind.h"

namespace corvane {

std::string NotARegularFileText(const std::filesystem::path& path) {
  // With an error code passed, a failed query does not throw; a status of none then gives empty
  // text.
  std::error_code error;
  switch (std::filesystem::status(path, error).type()) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::none:
      return {};
    case std::filesystem::file_type::directory:
      return "IT IS A FOLDER";
    case std::filesystem::file_type::fifo:
      return "IT IS A PIPE (FIFO), NOT A FILE";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "IT IS A DEVICE, NOT A FILE";
    case std::filesystem::file_type::socket:
      return "IT IS A SOCKET, NOT A FILE";
    default:
      return "IT IS NOT A REGULAR FILE";
  }
}

}  // namespace corvane
