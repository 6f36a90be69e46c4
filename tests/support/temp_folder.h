#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes a file below the folder (creating sub-folders) and returns its full path.
  std::filesystem::path WriteFile(std::string_view name, std::string_view contents) const;
  std::filesystem::path WriteFile(std::string_view name, const std::vector<std::byte>& contents) const;
  // A file of size zero bytes (a hole on the disk), e.g. a BINARY image of silence.
  std::filesystem::path WriteZeroFile(std::string_view name, std::uintmax_t size) const;

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::test
