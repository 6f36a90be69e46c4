/*
 * Converts the closing status of a command to and from its wire bytes, with tag, residue and
 * status at fixed offsets after the signature.
 */
#include "command_status_wrapper.h"

#include "little_endian.h"

namespace corvane::vr::usb {

std::array<std::uint8_t, CommandStatusWrapper::kLength> CommandStatusWrapper::Encode() const {
  std::array<std::uint8_t, kLength> bytes{};
  const std::span all(bytes);
  WriteLE32(all.subspan<0, 4>(), kSignature);
  WriteLE32(all.subspan<4, 4>(), tag);
  WriteLE32(all.subspan<8, 4>(), residue);
  bytes[12] = static_cast<std::uint8_t>(status);
  return bytes;
}

std::optional<CommandStatusWrapper> CommandStatusWrapper::Parse(std::span<const std::uint8_t> bytes) {
  // The size test comes first so that byte 12 exists, and the bound of 2 keeps the cast below
  // within the named statuses.
  if (bytes.size() != kLength || ReadLE32(bytes.subspan<0, 4>()) != kSignature || bytes[12] > 2)
    return std::nullopt;
  return CommandStatusWrapper{ReadLE32(bytes.subspan<4, 4>()), ReadLE32(bytes.subspan<8, 4>()),
                              static_cast<Status>(bytes[12])};
}

}  // namespace corvane::vr::usb
