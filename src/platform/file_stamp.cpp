/*
 * Makes a file's stamp from one stat call, joining seconds and nanoseconds: 2 s and 5 ns give
 * 2000000005.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

namespace corvane::platform {

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{info.st_size, std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace corvane::platform
