/*
 * Builds the byte layouts of SCSI replies and answers requests with them as a configurable drive.
 * The builders produce plain byte vectors, DataReply and Refused wrap outcomes as scripted
 * replies, and the call operator picks one by opcode. Its signature fits the recording provider's
 * responder, so a filled-in drive can be installed there directly.
 */
#include "scripted_drive.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace corvane::test {

std::vector<std::uint8_t> InquiryReply(std::uint8_t deviceType, const std::string& vendor,
                                       const std::string& product, const std::string& revision) {
  std::vector<std::uint8_t> data(128, 0);
  data[0] = deviceType;
  // Resizing both pads and cuts: "VENDOR" gains two spaces to fill 8 bytes, while a longer text
  // loses its tail instead of running into the next field.
  const auto put = [&data](std::size_t offset, std::size_t width, const std::string& text) {
    std::string field = text;
    field.resize(width, ' ');
    std::copy(field.begin(), field.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  put(8, 8, vendor);
  put(16, 16, product);
  put(32, 4, revision);
  return data;
}

std::vector<std::uint8_t> ModeReply(const std::vector<std::uint8_t>& page, bool blockDescriptor) {
  std::vector<std::uint8_t> reply(8, 0);
  if (blockDescriptor) {
    reply[7] = 8;
    reply.insert(reply.end(), 8, 0);
  }
  reply.insert(reply.end(), page.begin(), page.end());
  // The length field leaves out its own two bytes: a 52-byte page after the 8-byte header gives 60
  // - 2 = 58, or 66 with a block descriptor.
  byte_order::WriteBE16(reply.data(), static_cast<std::uint16_t>(reply.size() - 2));
  return reply;
}

std::vector<std::uint8_t> CapabilitiesPage(std::uint8_t readBits, std::uint8_t writeBits,
                                           std::uint16_t maxRead, std::uint16_t maxWrite,
                                           std::uint16_t currentWrite, std::uint16_t bufferKb,
                                           std::uint8_t byte4) {
  std::vector<std::uint8_t> page(28, 0);
  page[0] = 0x2A;
  // Page length excludes the two leading bytes, hence 26 for a 28-byte page.
  page[1] = 26;
  page[2] = readBits;
  page[3] = writeBits;
  page[4] = byte4;
  byte_order::WriteBE16(&page[8], maxRead);
  byte_order::WriteBE16(&page[12], bufferKb);
  byte_order::WriteBE16(&page[14], maxRead);
  byte_order::WriteBE16(&page[18], maxWrite);
  byte_order::WriteBE16(&page[20], currentWrite);
  return page;
}

std::vector<std::uint8_t> WriteParametersPage() {
  std::vector<std::uint8_t> page(52);
  // The filler differs at each index, ending at 0xD3 for byte 51, so a lost or shifted byte shows
  // up in a comparison.
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(0xA0 + i);
  page[0] = 0x05;
  page[1] = 0x32;
  page[2] = 0x02;
  page[3] = 0x04;
  page[4] = 0x08;
  return page;
}

ScriptedReply DataReply(std::vector<std::uint8_t> data) {
  ScriptedReply reply;
  reply.dataIn = std::move(data);
  return reply;
}

ScriptedReply Refused() {
  return CheckCondition(0x05, 0x24, 0x00);
}

ScriptedReply ScriptedDrive::operator()(const TScsiRequest& request) const {
  const std::uint8_t opcode = request.Cdb[0];
  // A handler in byOpcode takes precedence over the built-in answers below, including those for
  // INQUIRY and the mode commands.
  if (const auto found = byOpcode.find(opcode); found != byOpcode.end()) return found->second(request);
  const auto reply = [](const std::vector<std::uint8_t>& data) {
    return data.empty() ? Refused() : DataReply(data);
  };
  switch (opcode) {
    case 0x12:
      return DataReply(inquiry);
    case 0x5A: {
      // The low six bits hold the page code and the top two the kind of values wanted. With 0x80
      // set the default capabilities are returned, otherwise the current ones.
      const std::uint8_t page = request.Cdb[2] & 0x3F;
      if (page == 0x2A)
        return reply((request.Cdb[2] & 0x80) != 0 ? capabilitiesDefault : capabilitiesCurrent);
      if (page == 0x30) return reply(vendorPage30);
      if (page == 0x05) return reply(writeParameters);
      return Refused();
    }
    case 0x55: {
      const std::vector<std::uint8_t> list(request.DataBuffer, request.DataBuffer + request.DataLength);
      return refuseModeSelect && refuseModeSelect(list) ? Refused() : ScriptedReply{};
    }
    default:
      return ScriptedReply{};
  }
}

}  // namespace corvane::test
