#include "cd_sector.h"

#include <algorithm>

namespace corvane::vr {

namespace {
constexpr std::size_t kModeByte = 15;
}  // namespace

std::uint8_t ToBcd(int value) {
  return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

void WriteBcdMsf(std::uint8_t* p, std::int32_t sectors) {
  p[0] = ToBcd(sectors / 4500);
  p[1] = ToBcd(sectors / 75 % 60);
  p[2] = ToBcd(sectors % 75);
}

std::size_t UserDataOffset(TrackMode mode) {
  return mode == TrackMode::kMode2 ? 24 : 16;
}

std::array<std::uint8_t, kCdSectorSize> SectorFromUserData(std::int32_t lba,
                                                           std::span<const std::uint8_t> data,
                                                           TrackMode mode) {
  std::array<std::uint8_t, kCdSectorSize> sector{};
  std::fill(sector.begin() + 1, sector.begin() + 11, std::uint8_t{0xFF});
  WriteBcdMsf(&sector[12], lba + 150);
  const bool mode2 = mode == TrackMode::kMode2 || data.size() != kUserDataSize;
  sector[kModeByte] = mode2 ? 2 : 1;
  // Form 1 user data of mode 2 (2048, or 2324 of form 2) follows the 8-byte subheader.
  const std::size_t at = (data.size() == kUserDataSize && mode2) || data.size() == 2324 ? 24 : 16;
  std::copy(data.begin(), data.end(), sector.begin() + static_cast<std::ptrdiff_t>(at));
  return sector;
}

TrackMode ModeOfRawDataSector(std::span<const std::uint8_t> sector) {
  return sector.size() > kModeByte && sector[kModeByte] == 2 ? TrackMode::kMode2 : TrackMode::kMode1;
}

}  // namespace corvane::vr
