#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

namespace corvane::vr {

// The recorded sectors in one file, by address: a CD sector of 2352 bytes at (LBA + 150) * 2352,
// so that the file starts at the first track's pregap; a DVD sector of 2048 bytes at LBA * 2048.
// Sectors never written read as zeros.
class DiscImage {
 public:
  explicit DiscImage(std::filesystem::path file);

  const std::filesystem::path& Path() const { return path_; }
  bool Write(std::int32_t lba, std::size_t sectorSize, std::span<const std::uint8_t> sector);
  bool Read(std::int32_t lba, std::size_t sectorSize, std::span<std::uint8_t> sector);
  void Erase();

 private:
  static std::int64_t OffsetOf(std::int32_t lba, std::size_t sectorSize);
  bool Open();

  std::filesystem::path path_;
  std::fstream file_;
};

}  // namespace corvane::vr
