#include "disc_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvane::vr {

DiscImage::DiscImage(std::filesystem::path file) : path_(std::move(file)) {}

DiscImage::~DiscImage() {
  Close();
}

std::int64_t DiscImage::OffsetOf(std::int32_t lba, std::size_t sectorSize) {
  const std::int64_t origin = sectorSize == 2352 ? 150 : 0;
  return (std::int64_t{lba} + origin) * static_cast<std::int64_t>(sectorSize);
}

bool DiscImage::Open() {
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

void DiscImage::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::error_code DiscImage::Write(std::int32_t lba, std::size_t sectorSize,
                                 std::span<const std::uint8_t> sectors) {
  std::int64_t offset = OffsetOf(lba, sectorSize);
  if (offset < 0) return std::make_error_code(std::errc::invalid_argument);
  if (!Open()) return {errno, std::generic_category()};
  while (!sectors.empty()) {
    const ssize_t written = ::pwrite(fd_, sectors.data(), sectors.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return {errno, std::generic_category()};
    if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
    sectors = sectors.subspan(static_cast<std::size_t>(written));
    offset += written;
  }
  return {};
}

bool DiscImage::Read(std::int32_t lba, std::size_t sectorSize, std::span<std::uint8_t> sectors) {
  std::fill(sectors.begin(), sectors.end(), std::uint8_t{0});
  std::int64_t offset = OffsetOf(lba, sectorSize);
  if (offset < 0) return false;
  if (!std::filesystem::exists(path_)) return true;
  if (!Open()) return false;
  while (!sectors.empty()) {
    const ssize_t got = ::pread(fd_, sectors.data(), sectors.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;  // past the end: the rest stays zero
    sectors = sectors.subspan(static_cast<std::size_t>(got));
    offset += got;
  }
  return true;
}

std::int32_t DiscImage::End(std::size_t sectorSize) const {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(path_, missing);
  const auto sectors = missing ? 0 : static_cast<std::int64_t>(size / sectorSize);
  return static_cast<std::int32_t>(sectors - OffsetOf(0, sectorSize) / static_cast<std::int64_t>(sectorSize));
}

void DiscImage::Erase() {
  Close();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace corvane::vr
