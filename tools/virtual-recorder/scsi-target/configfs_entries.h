#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::vr::tcmu {

// Folders and links made in configfs, taken down in reverse order (unlink and rmdir, the
// innermost first) when destroyed; each step that fails says why in `error`.
class ConfigfsEntries {
 public:
  ConfigfsEntries() = default;
  ~ConfigfsEntries() { RemoveAll(); }
  ConfigfsEntries(const ConfigfsEntries&) = delete;
  ConfigfsEntries& operator=(const ConfigfsEntries&) = delete;

  // `existing`: a folder that may be there already (then it is not taken down).
  bool MakeFolder(const std::filesystem::path& folder, std::string& error, bool existing = false);
  bool Link(const std::filesystem::path& target, const std::filesystem::path& link, std::string& error);
  static bool Write(const std::filesystem::path& file, const std::string& value, std::string& error);
  void RemoveAll();

 private:
  std::vector<std::filesystem::path> made_;
};

}  // namespace corvane::vr::tcmu
