/*
 * Stores sectors in an ordinary file, finding each one by arithmetic on its address alone. The
 * stream is opened by the first access that needs it and then stays open for both reading and
 * writing until Erase closes it.
 */
#include "disc_image.h"

#include <algorithm>

namespace corvane::vr {

DiscImage::DiscImage(std::filesystem::path file) : path_(std::move(file)) {}

std::int64_t DiscImage::OffsetOf(std::int32_t lba, std::size_t sectorSize) {
  // CD address -150 gives offset 0 and address 0 gives 352800; a 2048-byte sector at -1 gives
  // -2048, which the callers reject.
  const std::int64_t origin = sectorSize == 2352 ? 150 : 0;
  return (std::int64_t{lba} + origin) * static_cast<std::int64_t>(sectorSize);
}

bool DiscImage::Open() {
  if (file_.is_open()) return true;
  // Opening for both input and output does not create a missing file, so an empty one is made
  // first.
  if (!std::filesystem::exists(path_)) std::ofstream create(path_, std::ios::binary);
  file_.open(path_, std::ios::in | std::ios::out | std::ios::binary);
  return file_.is_open();
}

bool DiscImage::Write(std::int32_t lba, std::size_t sectorSize, std::span<const std::uint8_t> sector) {
  const std::int64_t offset = OffsetOf(lba, sectorSize);
  if (offset < 0 || !Open()) return false;
  // A failure left over from an earlier call would turn the seek and the write into no-ops.
  file_.clear();
  file_.seekp(offset);
  file_.write(reinterpret_cast<const char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
  file_.flush();
  return static_cast<bool>(file_);
}

bool DiscImage::Read(std::int32_t lba, std::size_t sectorSize, std::span<std::uint8_t> sector) {
  std::fill(sector.begin(), sector.end(), std::uint8_t{0});
  const std::int64_t offset = OffsetOf(lba, sectorSize);
  if (offset < 0) return false;
  if (!std::filesystem::exists(path_)) return true;
  if (!Open()) return false;
  file_.clear();
  file_.seekg(offset);
  file_.read(reinterpret_cast<char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
  file_.clear();  // a short read past the end leaves zeros
  return true;
}

void DiscImage::Erase() {
  // Closing also makes the next Open reopen by path instead of returning early with the old
  // stream.
  if (file_.is_open()) file_.close();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace corvane::vr
