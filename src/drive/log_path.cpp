#include "drive/scsi_device.h"

namespace corvane {

void TSCSIDevice::DebugMessage(const std::string& message, std::uint8_t type) const {
  if (LogPane* pane = debugWindow_.load()) pane->AppendLine(message);
  if (OnDebugMessage) OnDebugMessage(const_cast<TSCSIDevice&>(*this), message, type);
}

void TSCSIDevice::LogPaneRemoved(const LogPane* pane) {
  LogPane* expected = const_cast<LogPane*>(pane);
  debugWindow_.compare_exchange_strong(expected, nullptr);
}

}  // namespace corvane
