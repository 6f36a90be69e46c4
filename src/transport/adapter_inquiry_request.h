#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

#pragma pack(push, 1)

// Host adapter inquiry (request code 00h); final when SendASPI32Command returns.
struct TAdapterInquiryRequest {
  std::uint8_t Command = 0;
  std::uint8_t Status = 0;
  std::uint8_t HostAdapter = 0;
  std::uint8_t Flags = 0;
  std::uint8_t Reserved1[4] = {};
  std::uint8_t HaCount = 0;
  std::uint8_t HaScsiId = 0;
  char ManagerId[16] = {};  // not terminated when all 16 characters are used
  char AdapterId[16] = {};
  // 0-1 alignment mask, 2 bit 1 residual counts, 3 highest target count, 4-7 largest transfer.
  std::uint8_t AdapterParams[16] = {};
  std::uint8_t Reserved2[2] = {};
};

#pragma pack(pop)

static_assert(offsetof(TAdapterInquiryRequest, Status) == 1);
static_assert(offsetof(TAdapterInquiryRequest, HostAdapter) == 2);
static_assert(offsetof(TAdapterInquiryRequest, HaCount) == 8);
static_assert(offsetof(TAdapterInquiryRequest, HaScsiId) == 9);
static_assert(offsetof(TAdapterInquiryRequest, ManagerId) == 10);
static_assert(offsetof(TAdapterInquiryRequest, AdapterId) == 26);
static_assert(offsetof(TAdapterInquiryRequest, AdapterParams) == 42);
static_assert(sizeof(TAdapterInquiryRequest) == 60);

}  // namespace corvane
