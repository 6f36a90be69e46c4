#pragma once

#include <cstdint>

// Request codes, request flags and completion status values shared by every ASPI provider.
namespace corvane::aspi {

// Request codes (byte 0 of every block).
inline constexpr std::uint8_t kHostAdapterInquiry = 0x00;
inline constexpr std::uint8_t kExecuteScsiCommand = 0x02;
inline constexpr std::uint8_t kAbortRequest = 0x03;
inline constexpr std::uint8_t kGetDiskInfo = 0x06;

// Request flags (byte 3); only an execute request sets any.
// With this flag a provider whose adapter reports residual counts (adapter inquiry parameter
// byte 2, bit 1) hands back in DataLength the bytes that were not transferred.
inline constexpr std::uint8_t kFlagResidualCount = 0x04;
inline constexpr std::uint8_t kAdapterResidualCounts = 0x02;
inline constexpr std::uint8_t kFlagDataIn = 0x08;       // drive to host: DataBuffer is filled
inline constexpr std::uint8_t kFlagDataOut = 0x10;      // host to drive: DataBuffer is sent
inline constexpr std::uint8_t kFlagEventNotify = 0x40;  // the provider sets NotifyEvent at completion

// Completion status (byte 1), written by the provider.
inline constexpr std::uint8_t kStatusPending = 0x00;
inline constexpr std::uint8_t kStatusComplete = 0x01;
inline constexpr std::uint8_t kStatusAborted = 0x02;
inline constexpr std::uint8_t kStatusAbortFailed = 0x03;
inline constexpr std::uint8_t kStatusError = 0x04;
inline constexpr std::uint8_t kStatusInvalidRequest = 0x80;
inline constexpr std::uint8_t kStatusInvalidHostAdapter = 0x81;
inline constexpr std::uint8_t kStatusNoDevice = 0x82;
inline constexpr std::uint8_t kStatusInvalidBlock = 0xE0;
inline constexpr std::uint8_t kStatusBufferAlignment = 0xE1;
inline constexpr std::uint8_t kStatusProviderBusy = 0xE5;
inline constexpr std::uint8_t kStatusBufferTooBig = 0xE6;

// Status of the support word (bits 15-8 of GetASPI32SupportInfo).
inline constexpr std::uint8_t kSupportNoAdapters = 0xE8;

// Host adapter status of an execute request.
inline constexpr std::uint8_t kHostStatusTimeOut = 0x09;

}  // namespace corvane::aspi
