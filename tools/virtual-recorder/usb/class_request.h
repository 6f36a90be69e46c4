#pragma once

#include <cstdint>
#include <vector>

namespace corvane::vr::usb {

// A setup packet on ep0 as FunctionFS hands it over (the requests addressed to the interface).
struct SetupPacket {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
};

// How the drive answers a request of the Bulk-Only class on ep0.
struct ClassRequestAnswer {
  enum class Kind { kData, kAcknowledge, kStall };
  Kind kind = Kind::kStall;
  std::vector<std::uint8_t> data;  // kData
  bool reset = false;              // a Bulk-Only Mass Storage Reset: serve wrappers again
};

// GET MAX LUN (one LUN: 0) and Bulk-Only Mass Storage Reset; every other request is stalled.
ClassRequestAnswer AnswerClassRequest(const SetupPacket& setup, std::uint8_t interfaceNumber);

}  // namespace corvane::vr::usb
