#include "configfs_entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_descriptor.h"

namespace corvane::vr::tcmu {

namespace fs = std::filesystem;

bool ConfigfsEntries::MakeFolder(const fs::path& folder, std::string& error, bool existing) {
  std::error_code failure;
  if (existing && fs::is_directory(folder, failure)) return true;
  if (!fs::create_directory(folder, failure) || failure) {
    error = "cannot make " + folder.string() + ": " + (failure ? failure.message() : "it is there already");
    return false;
  }
  made_.push_back(folder);
  return true;
}

bool ConfigfsEntries::Link(const fs::path& target, const fs::path& link, std::string& error) {
  std::error_code failure;
  fs::create_directory_symlink(target, link, failure);
  if (failure) {
    error = "cannot link " + target.string() + " into " + link.parent_path().string() + ": " + failure.message();
    return false;
  }
  made_.push_back(link);
  return true;
}

bool ConfigfsEntries::Write(const fs::path& file, const std::string& value, std::string& error) {
  // One write: configfs takes an attribute's value from a single write call.
  const usb::FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.IsOpen() || ::write(fd.Get(), value.data(), value.size()) != static_cast<ssize_t>(value.size())) {
    error = "cannot write " + value + " to " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void ConfigfsEntries::RemoveAll() {
  std::error_code ignored;
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) fs::remove(*made, ignored);
  made_.clear();
}

}  // namespace corvane::vr::tcmu
