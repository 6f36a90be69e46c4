// A small ASPI provider library for the selection tests. Built three ways: complete, and each
// without one of its entry points.
#include <atomic>
#include <cstdint>

#include "transport/aspi_constants.h"
#include "transport/aspi_entry_points.h"

namespace {
std::atomic<std::uint32_t> supportInfoCalls{0};
std::atomic<std::uint32_t> commandsAnswered{0};
}  // namespace

extern "C" {

#ifndef TEST_PROVIDER_WITHOUT_SUPPORT_INFO
corvane::GetASPI32SupportInfoProc GetASPI32SupportInfo;
std::uint32_t GetASPI32SupportInfo() {
  ++supportInfoCalls;
  return 0x0101;
}
#endif

#ifndef TEST_PROVIDER_WITHOUT_SEND_COMMAND
corvane::SendASPI32CommandProc SendASPI32Command;
std::uint32_t SendASPI32Command(void* block) {
  ++commandsAnswered;
  static_cast<std::uint8_t*>(block)[1] = corvane::aspi::kStatusComplete;
  return corvane::aspi::kStatusComplete;
}
#endif

std::uint32_t TestProviderSupportInfoCalls() {
  return supportInfoCalls;
}
std::uint32_t TestProviderCommandsAnswered() {
  return commandsAnswered;
}
}
