/*
 * Decides how ep0 answers a class request without doing any I/O: the answer starts out as a stall
 * and changes only when every field of the setup packet matches one of two known requests.
 */
#include "class_request.h"

namespace corvane::vr::usb {
namespace {

constexpr std::uint8_t kClassToInterfaceOut = 0x21;
constexpr std::uint8_t kClassToInterfaceIn = 0xA1;
constexpr std::uint8_t kBulkOnlyReset = 0xFF;
constexpr std::uint8_t kGetMaxLun = 0xFE;

}  // namespace

ClassRequestAnswer AnswerClassRequest(const SetupPacket& setup, std::uint8_t interfaceNumber) {
  ClassRequestAnswer answer;
  if (setup.index != interfaceNumber || setup.value != 0) return answer;
  // Direction and length count as well: a GET MAX LUN asking for 2 bytes stalls.
  if (setup.requestType == kClassToInterfaceOut && setup.request == kBulkOnlyReset && setup.length == 0) {
    answer.kind = ClassRequestAnswer::Kind::kAcknowledge;
    answer.reset = true;
  } else if (setup.requestType == kClassToInterfaceIn && setup.request == kGetMaxLun && setup.length == 1) {
    answer.kind = ClassRequestAnswer::Kind::kData;
    answer.data = {0x00};
  }
  return answer;
}

}  // namespace corvane::vr::usb
