#include "data_out_opcodes.h"

#include <algorithm>
#include <array>

namespace corvane::vr::tcmu {

bool CarriesDataOut(std::uint8_t opcode) {
  static constexpr std::array<std::uint8_t, 19> kDataOut = {
      0x04,  // FORMAT UNIT
      0x0A,  // WRITE (6)
      0x15,  // MODE SELECT (6)
      0x1D,  // SEND DIAGNOSTIC
      0x2A,  // WRITE (10)
      0x2E,  // WRITE AND VERIFY (10)
      0x3B,  // WRITE BUFFER
      0x4C,  // LOG SELECT
      0x54,  // SEND OPC INFORMATION
      0x55,  // MODE SELECT (10)
      0x5D,  // SEND CUE SHEET
      0x5F,  // PERSISTENT RESERVE OUT
      0x8A,  // WRITE (16)
      0xA3,  // SEND KEY
      0xAA,  // WRITE (12)
      0xAE,  // WRITE AND VERIFY (12)
      0xB6,  // SET STREAMING
      0xBF,  // SEND DISC STRUCTURE
      0x8E,  // WRITE AND VERIFY (16)
  };
  return std::find(kDataOut.begin(), kDataOut.end(), opcode) != kDataOut.end();
}

}  // namespace corvane::vr::tcmu
