#pragma once

#include <cstdint>

// The two entry points that every ASPI provider library exports with C linkage:
//
//   extern "C" std::uint32_t GetASPI32SupportInfo();
//   extern "C" std::uint32_t SendASPI32Command(void* block);
//
// GetASPI32SupportInfo answers a status in bits 15-8 (01h works, E8h no host adapters) and the
// host adapter count in bits 7-0. SendASPI32Command takes any request block (TScsiRequest,
// TAdapterInquiryRequest, TDiskInfoRequest, TAbortRequest), writes its Status and returns it.
namespace corvane {

extern "C" {
using GetASPI32SupportInfoProc = std::uint32_t();
using SendASPI32CommandProc = std::uint32_t(void* block);
}

}  // namespace corvane

namespace corvane::aspi {

inline constexpr const char* kSupportInfoSymbol = "GetASPI32SupportInfo";
inline constexpr const char* kSendCommandSymbol = "SendASPI32Command";

}  // namespace corvane::aspi
