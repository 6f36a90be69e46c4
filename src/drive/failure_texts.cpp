/*
 * Turns the status bytes and sense data of a failed command into the text, sense copy and busy
 * flag that the device object keeps. The transport status picks a first text, a check condition
 * replaces it by its sense key, and the additional sense code is appended last.
 */
#include <algorithm>
#include <string>

#include "drive/drive_texts.h"
#include "drive/scsi_device.h"

namespace corvane {

std::string TSCSIDevice::StatusText(std::uint8_t status, std::uint8_t hostStatus, std::uint8_t targetStatus) {
  targetBusy_ = false;
  // Host and target status count only under status 04h, and a host error hides the target's.
  if (status != 0x04) return std::string(drive_texts::StatusName(status));
  if (hostStatus != 0x00) return std::string(drive_texts::HostStatusName(hostStatus));
  targetBusy_ = targetStatus == 0x08;
  return std::string(drive_texts::TargetStatusName(targetStatus));
}

void TSCSIDevice::DescribeFailure(const TScsiRequest& request) {
  std::string text = StatusText(request.Status, request.HostStatus, request.TargetStatus);
  if (text == drive_texts::kCheckCondition) {
    // The mask below ignores bits 7 and 0, so 70h, 71h, F0h and F1h pass.
    const std::uint8_t responseCode = request.Sense[0];
    if (responseCode == 0x00) {
      text.clear();
    } else if ((responseCode & 0x7E) == 0x70) {
      const std::string_view keyText = drive_texts::SenseKeyName(request.Sense[2]);
      if (!keyText.empty()) text = keyText;
    } else {
      text = drive_texts::kUnknown;
    }
  }
  lastCommandError_ = std::move(text);
  AppendAscText(request);
}

void TSCSIDevice::AppendAscText(const TScsiRequest& request) {
  const std::uint8_t asc = request.Sense[12];
  const std::uint8_t ascq = request.Sense[13];
  // Copied before the early return, so LastSense is fresh even when no code is appended.
  std::copy(std::begin(request.Sense), std::end(request.Sense), lastSense_.begin());
  if (request.Sense[7] == 0) return;
  // An unknown pair is shown in decimal: 80h and 01h give " (128,1)".
  const auto known = drive_texts::AscDescription(asc, ascq);
  const std::string description =
      known ? std::string(*known) : std::to_string(unsigned{asc}) + "," + std::to_string(unsigned{ascq});
  lastCommandError_ += " (" + description + ")";
}

}  // namespace corvane
