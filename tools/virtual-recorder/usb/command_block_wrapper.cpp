/*
 * Converts command block wrappers between their wire bytes and the struct. Parse checks length and
 * signature before it reads any other field, so the fixed offsets below stay in range.
 */
#include "command_block_wrapper.h"

#include <algorithm>

#include "little_endian.h"

namespace corvane::vr::usb {

std::optional<CommandBlockWrapper> CommandBlockWrapper::Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kLength || ReadLE32(bytes.subspan<0, 4>()) != kSignature) return std::nullopt;
  const std::uint8_t flags = bytes[12];
  const std::uint8_t lun = bytes[13];
  const std::uint8_t cdbLength = bytes[14];
  // The CDB length has five bits, so values up to 31 pass this mask; the next check bounds it to
  // 16, the size of cdb.
  if ((flags & 0x7F) != 0 || (lun & 0xF0) != 0 || (cdbLength & 0xE0) != 0) return std::nullopt;
  if (cdbLength == 0 || cdbLength > 16) return std::nullopt;
  CommandBlockWrapper wrapper;
  wrapper.tag = ReadLE32(bytes.subspan<4, 4>());
  wrapper.dataLength = ReadLE32(bytes.subspan<8, 4>());
  wrapper.dataIn = (flags & 0x80) != 0;
  wrapper.lun = lun;
  wrapper.cdbLength = cdbLength;
  // With a CDB length of 6, the other 10 bytes of cdb stay zero whatever the host sent there.
  std::copy_n(bytes.begin() + 15, cdbLength, wrapper.cdb.begin());
  return wrapper;
}

std::array<std::uint8_t, CommandBlockWrapper::kLength> CommandBlockWrapper::Encode() const {
  std::array<std::uint8_t, kLength> bytes{};
  const std::span all(bytes);
  WriteLE32(all.subspan<0, 4>(), kSignature);
  WriteLE32(all.subspan<4, 4>(), tag);
  WriteLE32(all.subspan<8, 4>(), dataLength);
  bytes[12] = dataIn ? 0x80 : 0x00;
  bytes[13] = lun;
  bytes[14] = cdbLength;
  std::copy(cdb.begin(), cdb.end(), bytes.begin() + 15);
  return bytes;
}

}  // namespace corvane::vr::usb
