/*
 * Gets the sample count of an MPEG audio file by letting libmpg123 scan it through a descriptor
 * opened here. A failure at any step gives an empty result, and descriptor and handle are released
 * on each path by their owners.
 */
#include "compilation/mpeg_frame_count.h"

#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

#include <memory>

namespace corvane {
namespace {

struct TMpg123Deleter {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
};

// Outlives the handle that reads through it.
struct TDescriptor {
  const int Fd;
  explicit TDescriptor(int fd) : Fd(fd) {}
  ~TDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
};

}  // namespace

std::optional<std::int64_t> CountMpegFrames(const std::filesystem::path& path) {
  // Declared before the handle and so destroyed after it; libmpg123 does not close a descriptor it
  // was given.
  const TDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (descriptor.Fd < 0) return std::nullopt;
  int error = MPG123_OK;
  const std::unique_ptr<mpg123_handle, TMpg123Deleter> handle(mpg123_new(nullptr, &error));
  if (!handle) return std::nullopt;
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
  // Without the scan the length could be a mere estimate from the first frames.
  if (mpg123_open_fd(handle.get(), descriptor.Fd) != MPG123_OK || mpg123_scan(handle.get()) != MPG123_OK)
    return std::nullopt;
  const auto length = static_cast<std::int64_t>(mpg123_length(handle.get()));
  // A negative length is an error code.
  return length >= 0 ? std::optional<std::int64_t>(length) : std::nullopt;
}

}  // namespace corvane
