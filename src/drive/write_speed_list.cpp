#include <algorithm>

#include "drive/scsi_device.h"

namespace corvane {

std::vector<std::uint16_t> TSCSIDevice::AcceptedWriteSpeedsX() {
  const std::uint16_t before = CurrentWriteSpeedX();
  const std::uint16_t setting = writeSpeed_;
  std::vector<std::uint16_t> speeds;
  for (std::uint16_t factor = MaxWriteSpeedX(); factor >= 1; --factor) {
    SetWriteSpeed(factor);
    const std::uint16_t accepted = CurrentWriteSpeedX();
    if (accepted != 0 && std::find(speeds.begin(), speeds.end(), accepted) == speeds.end()) speeds.push_back(accepted);
  }
  // Probing must not change what the next burn or the user's drive runs at.
  if (before != 0) SetCdSpeed(readSpeed_, before);
  writeSpeed_ = setting;
  std::sort(speeds.begin(), speeds.end(), std::greater<>());
  return speeds;
}

}  // namespace corvane
