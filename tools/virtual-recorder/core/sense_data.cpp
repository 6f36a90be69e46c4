/*
 * Lays a SenseData value out as the 18 bytes that RequestSense sends to the host; bytes not
 * written here stay zero.
 */
#include "sense_data.h"

#include "platform/byte_order.h"

namespace corvane::vr {

std::array<std::uint8_t, kFixedSenseLength> ToFixedFormat(const SenseData& sense) {
  std::array<std::uint8_t, kFixedSenseLength> bytes{};
  bytes[0] = 0x70;
  bytes[2] = sense.key;
  bytes[7] = kFixedSenseLength - 8;
  bytes[12] = sense.asc;
  bytes[13] = sense.ascq;
  // Without progress the SKSV bit stays clear, which tells the host to ignore bytes 15 to 17.
  if (sense.hasProgress) {
    bytes[15] = 0x80;  // SKSV
    byte_order::WriteBE16(&bytes[16], sense.progress);
  }
  return bytes;
}

}  // namespace corvane::vr
