#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

#pragma pack(push, 1)

// The format capacity of a medium as the erase start reads it; the text is not used here.
struct TDisc {
  std::uint8_t Reserved[8] = {};
  std::uint32_t Blocks = 0;
  std::uint32_t BlockLength = 0;
  char Text[16] = {};
};

#pragma pack(pop)

static_assert(offsetof(TDisc, Blocks) == 8);
static_assert(offsetof(TDisc, BlockLength) == 12);
static_assert(sizeof(TDisc) == 32);

}  // namespace corvane
