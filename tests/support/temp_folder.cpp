/*
 * Creates a uniquely named folder for a test, writes files below it and deletes the whole tree
 * when the object goes.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace corvane::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
  // Replaces the X's in the string itself, so afterwards the pattern holds the name of the folder
  // that was made.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports a failed removal without throwing, which a destructor
  // must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::WriteFile(std::string_view name, std::string_view contents) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Catches a failed open as well, since writing to a stream that did not open leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::filesystem::path TempFolder::WriteFile(std::string_view name,
                                            const std::vector<std::byte>& contents) const {
  return WriteFile(name, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
}

std::filesystem::path TempFolder::WriteZeroFile(std::string_view name, std::uintmax_t size) const {
  const std::filesystem::path file = WriteFile(name, std::string_view());
  // The file is empty at this point, so growing it makes every byte read as zero.
  std::filesystem::resize_file(file, size);
  return file;
}

}  // namespace corvane::test
