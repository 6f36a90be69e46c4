/*
 * Builds the two byte blocks that describe the function to FunctionFS. Each block starts with a
 * magic number and a zero length, grows by appending, and gets its real size patched in at offset
 * 4 once it is complete.
 */
#include "function_fs_descriptors.h"

#include <span>

#include "little_endian.h"

namespace corvane::vr::usb {
namespace {

constexpr std::uint32_t kDescriptorsMagicV2 = 3;
constexpr std::uint32_t kStringsMagic = 2;
constexpr std::uint32_t kHasFullSpeed = 1;
constexpr std::uint32_t kHasHighSpeed = 2;
constexpr std::uint16_t kUsEnglish = 0x0409;

void Append32(std::vector<std::uint8_t>& to, std::uint32_t value) {
  std::uint8_t bytes[4];
  WriteLE32(std::span<std::uint8_t, 4>(bytes), value);
  to.insert(to.end(), bytes, bytes + 4);
}

void Patch32(std::vector<std::uint8_t>& block, std::size_t at, std::uint32_t value) {
  WriteLE32(std::span(block).subspan(at).first<4>(), value);
}

// The order of the two endpoints matters, because FunctionFS numbers its endpoint files by it.
// Both speeds must list the same descriptors and differ in packet size alone.
void AppendInterfaceAndEndpoints(std::vector<std::uint8_t>& to, std::uint16_t packetSize) {
  // Interface 0: two endpoints, mass storage, SCSI transparent, Bulk-Only; its name is string 1.
  to.insert(to.end(), {9, 0x04, 0, 0, 2, 0x08, 0x06, 0x50, 1});
  std::uint8_t size[2];
  WriteLE16(std::span<std::uint8_t, 2>(size), packetSize);
  // Bit 7 of the address marks the direction: 0x81 is endpoint 1 towards the host, 0x02 below is
  // endpoint 2 from it.
  to.insert(to.end(), {7, 0x05, 0x81, 0x02, size[0], size[1], 0});  // bulk-IN
  to.insert(to.end(), {7, 0x05, 0x02, 0x02, size[0], size[1], 0});  // bulk-OUT
}

}  // namespace

std::vector<std::uint8_t> MassStorageDescriptors() {
  std::vector<std::uint8_t> block;
  Append32(block, kDescriptorsMagicV2);
  Append32(block, 0);  // length, once known
  Append32(block, kHasFullSpeed | kHasHighSpeed);
  Append32(block, 3);  // descriptors at full speed
  Append32(block, 3);  // ... and at high speed
  AppendInterfaceAndEndpoints(block, 64);
  AppendInterfaceAndEndpoints(block, 512);
  // The length includes the header: 20 bytes of header plus twice 9 + 7 + 7 gives 66.
  Patch32(block, 4, static_cast<std::uint32_t>(block.size()));
  return block;
}

std::vector<std::uint8_t> MassStorageStrings(const std::string& interfaceName) {
  std::vector<std::uint8_t> block;
  Append32(block, kStringsMagic);
  Append32(block, 0);
  Append32(block, 1);  // strings
  Append32(block, 1);  // languages
  block.push_back(static_cast<std::uint8_t>(kUsEnglish));
  block.push_back(static_cast<std::uint8_t>(kUsEnglish >> 8));
  block.insert(block.end(), interfaceName.begin(), interfaceName.end());
  // The terminating zero counts towards the length: a name of 4 characters makes 16 + 2 + 4 + 1 =
  // 23 bytes.
  block.push_back(0);
  Patch32(block, 4, static_cast<std::uint32_t>(block.size()));
  return block;
}

}  // namespace corvane::vr::usb
