#pragma once

#include <cstdint>
#include <span>

namespace corvane::vr {

enum class DataDirection : std::uint8_t { kNone, kIn, kOut };  // kIn: drive to host

// One command as the initiator hands it over. The data buffer belongs to the caller.
struct CommandBlock {
  std::span<const std::uint8_t> cdb;
  DataDirection direction = DataDirection::kNone;
  std::span<std::uint8_t> data;
};

}  // namespace corvane::vr
