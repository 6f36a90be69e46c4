#include "drive/disc_type.h"

#include <atomic>

namespace corvane {
namespace {
// Written by the burn and erase threads, read by the window's.
std::atomic<std::uint16_t> discType{kDiscUnknown};
}  // namespace

std::uint16_t DiscType() {
  return discType.load();
}

void SetDiscType(std::uint16_t value) {
  discType.store(value);
}

}  // namespace corvane
