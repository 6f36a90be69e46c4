#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace corvane::vr::usb {

// The 31-byte command block wrapper of Bulk-Only Transport, as the host sends it on bulk-OUT.
struct CommandBlockWrapper {
  static constexpr std::size_t kLength = 31;
  static constexpr std::uint32_t kSignature = 0x43425355;  // "USBC"

  std::uint32_t tag = 0;
  std::uint32_t dataLength = 0;
  bool dataIn = false;  // flags bit 7: the data phase goes from the drive to the host
  std::uint8_t lun = 0;
  std::uint8_t cdbLength = 0;
  std::array<std::uint8_t, 16> cdb{};

  std::span<const std::uint8_t> Cdb() const { return std::span(cdb).first(cdbLength); }

  // A valid wrapper (31 bytes, the signature) that is also meaningful (a CDB of 1 to 16 bytes,
  // no reserved bit set); nothing otherwise, which the drive answers by halting both pipes
  // until the host resets it.
  static std::optional<CommandBlockWrapper> Parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kLength> Encode() const;
};

}  // namespace corvane::vr::usb
