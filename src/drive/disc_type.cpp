#include "drive/disc_type.h"

#include <atomic>

namespace corvane {
namespace {
// Written by the burn and erase threads, read by the window's.
std::atomic<std::uint16_t> discType{kDiscUnknown};
}  // namespace

std::string_view DiscTypeName(std::uint16_t type) {
  return DiscTypeNames[type < DiscTypeNames.size() ? type : kDiscUnknown];
}

std::uint16_t DiscType() {
  return discType.load();
}

void SetDiscType(std::uint16_t value) {
  discType.store(value);
}

}  // namespace corvane
