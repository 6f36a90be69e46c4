// READ DVD STRUCTURE: what the lead-in of a DVD tells about the disc.
#include <algorithm>
#include <array>

#include "platform/byte_order.h"
#include "virtual_recorder.h"

namespace corvane::vr {

using byte_order::ReadBE16;
using byte_order::WriteBE16;
using byte_order::WriteBE32;

namespace {

constexpr std::uint8_t kPhysicalFormat = 0x00;
constexpr std::uint8_t kCopyright = 0x01;
constexpr std::uint8_t kStructureList = 0xFF;
constexpr std::uint8_t kReadable = 0x40;  // RDS of a structure list entry
constexpr std::size_t kPhysicalFormatLength = 2048;

struct Book {
  MediumType medium;
  std::uint8_t typeAndVersion;  // book type, part version
  std::uint8_t layerType;       // 02h recordable, 04h rewritable
  std::uint32_t firstSector;    // physical sector number of LBA 0
};

constexpr std::array kBooks = {
    Book{MediumType::kDvdR, 0x25, 0x02, 0x030000},
    Book{MediumType::kDvdRwSequential, 0x32, 0x04, 0x030000},
    Book{MediumType::kDvdRwRestrictedOverwrite, 0x32, 0x04, 0x030000},
    Book{MediumType::kDvdRam, 0x16, 0x04, 0x031000},
    Book{MediumType::kDvdPlusRw, 0x92, 0x04, 0x030000},
    Book{MediumType::kDvdPlusR, 0xA1, 0x02, 0x030000},
};

std::vector<std::uint8_t> PhysicalFormat(const Medium& medium) {
  std::vector<std::uint8_t> info(kPhysicalFormatLength, 0);
  for (const auto& book : kBooks) {
    if (book.medium != medium.type) continue;
    info[0] = book.typeAndVersion;
    info[1] = 0x02;            // 120 mm, 10.08 Mbit/s
    info[2] = book.layerType;  // one layer
    info[3] = 0x10;            // 0.267 um per bit, 0.74 um per track
    WriteBE32(&info[4], book.firstSector);
    WriteBE32(&info[8], book.firstSector + static_cast<std::uint32_t>(medium.capacity) - 1);
  }
  return info;
}

}  // namespace

VirtualRecorder::Reply VirtualRecorder::ReadDvdStructure(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const Medium& medium = state_.medium;
  if (medium.Traits().isCd) return Fail(sense::kCannotReadIncompatibleFormat);
  const std::uint8_t mediaType = command.Byte(1) & 0x0F;  // 0: DVD, 1: BD
  const std::uint8_t layer = command.Byte(6);
  const std::uint8_t format = command.Byte(7);
  if (mediaType != 0 || layer != 0) return Fail(sense::kInvalidFieldInCdb);

  std::vector<std::uint8_t> body;
  switch (format) {
    case kPhysicalFormat:
      body = PhysicalFormat(medium);
      break;
    case kCopyright:
      body = {0x00, 0x00, 0x00, 0x00};  // no protection, every region
      break;
    case kStructureList:
      // Each entry: format, RDS, the length of that structure's data.
      body = {kPhysicalFormat, kReadable, 0x08, 0x00,  // 2048
              kCopyright,      kReadable, 0x00, 0x04, kStructureList, kReadable, 0x00, 0x0C};
      break;
    default:
      return Fail(sense::kInvalidFieldInCdb);  // keys, BCA and the rest are not simulated
  }
  std::vector<std::uint8_t> reply(4 + body.size(), 0);
  std::copy(body.begin(), body.end(), reply.begin() + 4);
  WriteBE16(&reply[0], static_cast<std::uint16_t>(reply.size() - 2));
  return SendData(command, reply, ReadBE16(&command.cdb[8]));
}

}  // namespace corvane::vr
