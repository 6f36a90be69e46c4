#include "drive/disc_summary.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "drive/disc_information_bits.h"
#include "drive/disc_type.h"
#include "drive/scsi_device.h"

namespace corvane {
namespace {

constexpr std::string_view kDiscStatusNames[] = {"blank", "appendable", "complete", "other"};

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

std::optional<std::string> ReadDiscSummary(TSCSIDevice& drive) {
  const std::uint16_t type = drive.DetectDiscType();
  SetDiscType(type);
  if (!drive.UpdateDiscInformation()) return std::nullopt;
  const std::uint8_t status = drive.DiscInformation()[2];
  const bool erasable = (status & kDiscErasable) != 0;
  return std::string(DiscTypeName(type)) + ", " + std::string(kDiscStatusNames[status & 0x03]) + ", " +
         (erasable ? "erasable" : "not erasable");
}

std::string ReadDiscLogLine(TSCSIDevice& drive) {
  if (const auto summary = ReadDiscSummary(drive)) return ">>> DISC: " + UpperCase(*summary);
  const std::string& why = drive.LastCommandError();
  return ">>> DISC: NONE" + (why.empty() ? std::string() : " (" + why + ")");
}

}  // namespace corvane
