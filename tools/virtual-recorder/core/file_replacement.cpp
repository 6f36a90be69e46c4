/*
 * Replaces a file by way of a temporary one beside it. ReplaceFile has WriteAndSync fill and flush
 * the temporary file through an OutputDescriptor, renames it over the target and then syncs the
 * folder. The order matters: renaming before the flush could leave the new name on incomplete
 * contents after a crash.
 */
#include "file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::vr {

namespace {

std::error_code LastSystemError() {
  return {errno, std::generic_category()};
}

// A descriptor opened for writing, closed with the object unless closed before to learn how
// the close went.
class OutputDescriptor {
 public:
  // O_TRUNC discards whatever an interrupted earlier run left in the file.
  explicit OutputDescriptor(const std::filesystem::path& file)
      : descriptor_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  ~OutputDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  OutputDescriptor(const OutputDescriptor&) = delete;
  OutputDescriptor& operator=(const OutputDescriptor&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }

  std::error_code WriteAll(std::string_view text) const {
    while (!text.empty()) {
      // A write may take fewer bytes than asked for; the loop goes on with the rest.
      const ssize_t written = ::write(descriptor_, text.data(), text.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return LastSystemError();
      // Without this, a write that makes no progress would repeat forever.
      if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

  std::error_code SyncAndClose() {
    const bool synced = ::fsync(descriptor_) == 0;
    // The reason is saved before close, which may change errno.
    std::error_code error = synced ? std::error_code{} : LastSystemError();
    // A file system may report a failed write only when the file is closed.
    if (::close(descriptor_) != 0 && !error) error = LastSystemError();
    // Reset even when close failed, so that the destructor does not close a number that may by
    // then belong to another file.
    descriptor_ = -1;
    return error;
  }

 private:
  int descriptor_;
};

std::error_code WriteAndSync(const std::filesystem::path& file, std::string_view contents) {
  OutputDescriptor out(file);
  if (!out.IsOpen()) return LastSystemError();
  if (const auto error = out.WriteAll(contents)) return error;
  return out.SyncAndClose();
}

// The rename reaches the disk with the folder's entries.
void SyncFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is not reported: the rename has already taken place.
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

std::error_code ReplaceFile(const std::filesystem::path& file, std::string_view contents) {
  // Staying in the same folder keeps the rename within one file system.
  const auto temporary = std::filesystem::path(file).concat(".new");
  std::error_code error = WriteAndSync(temporary, contents);
  if (!error && ::rename(temporary.c_str(), file.c_str()) != 0) error = LastSystemError();
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  SyncFolder(file.parent_path());
  return {};
}

}  // namespace corvane::vr
