#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace corvane::vr {

// The recorded sectors in one file, by address: a CD sector of 2352 bytes at (LBA + 150) * 2352,
// so that the file starts at the first track's pregap; a DVD sector of 2048 bytes at LBA * 2048.
// Sectors never written read as zeros.
class DiscImage {
 public:
  explicit DiscImage(std::filesystem::path file);
  ~DiscImage();
  DiscImage(const DiscImage&) = delete;
  DiscImage& operator=(const DiscImage&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Consecutive sectors from `lba` on, as many as `sectors` holds, in one system call where the
  // system takes them whole. Empty when written; otherwise the system's reason (a full disk).
  std::error_code Write(std::int32_t lba, std::size_t sectorSize, std::span<const std::uint8_t> sectors);
  bool Read(std::int32_t lba, std::size_t sectorSize, std::span<std::uint8_t> sectors);
  // The address after the last whole sector the file holds.
  std::int32_t End(std::size_t sectorSize) const;
  void Erase();
  // Lets go of the file: the next access opens it anew, as another process may have replaced it.
  void Detach() { Close(); }

 private:
  static std::int64_t OffsetOf(std::int32_t lba, std::size_t sectorSize);
  bool Open();
  void Close();

  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace corvane::vr
