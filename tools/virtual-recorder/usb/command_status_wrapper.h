#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace corvane::vr::usb {

// The 13-byte command status wrapper that closes every command on bulk-IN.
struct CommandStatusWrapper {
  static constexpr std::size_t kLength = 13;
  static constexpr std::uint32_t kSignature = 0x53425355;  // "USBS"
  enum class Status : std::uint8_t { kPassed = 0, kFailed = 1, kPhaseError = 2 };

  std::uint32_t tag = 0;
  std::uint32_t residue = 0;  // the bytes of the data phase that were not processed
  Status status = Status::kPassed;

  std::array<std::uint8_t, kLength> Encode() const;
  static std::optional<CommandStatusWrapper> Parse(std::span<const std::uint8_t> bytes);
};

}  // namespace corvane::vr::usb
