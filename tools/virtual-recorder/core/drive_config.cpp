#include "drive_config.h"

#include <algorithm>

namespace corvane::vr {

std::uint16_t DriveConfig::MaxWriteSpeed() const {
  return writeSpeeds.empty() ? 0 : *std::max_element(writeSpeeds.begin(), writeSpeeds.end());
}

std::uint16_t DriveConfig::MinWriteSpeed() const {
  return writeSpeeds.empty() ? 0 : *std::min_element(writeSpeeds.begin(), writeSpeeds.end());
}

}  // namespace corvane::vr
