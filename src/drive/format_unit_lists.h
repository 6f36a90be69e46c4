#pragma once

#include <array>
#include <cstdint>

#include "platform/byte_order.h"

namespace corvane {

// FORMAT UNIT parameter lists: a header with FOV and immediate set and one format descriptor.
// DVD-RAM: 2,236,704 blocks of 2048 bytes, format type 00h.
inline constexpr std::array<std::uint8_t, 16> kDvdRamFormatList = {
    0x00, 0x82, 0x00, 0x08, 0x00, 0x22, 0x21, 0x20, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
// The DVD-RAM list for the number of blocks the drive reported for its disc.
constexpr std::array<std::uint8_t, 16> DvdRamFormatList(std::uint32_t blocks) {
  std::array<std::uint8_t, 16> list = kDvdRamFormatList;
  byte_order::WriteBE32(&list[4], blocks);
  return list;
}
// DVD+RW: 0 blocks, format type 26h.
inline constexpr std::array<std::uint8_t, 16> kDvdPlusRwFormatList = {
    0x00, 0x82, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x98, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace corvane
