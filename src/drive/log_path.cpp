/*
 * Passes log lines to an optional pane and an optional callback, with one mutex guarding the pane
 * pointer.
 */
#include "drive/scsi_device.h"

namespace corvane {

void TSCSIDevice::DebugMessage(const std::string& message, std::uint8_t type) const {
  {
    // Released before the callback runs, so a handler may log or change the pane without
    // deadlocking.
    const std::lock_guard lock(debugWindowLock_);
    if (debugWindow_) debugWindow_->AppendLine(message);
  }
  if (OnDebugMessage) OnDebugMessage(const_cast<TSCSIDevice&>(*this), message, type);
}

LogPane* TSCSIDevice::DebugWindow() const {
  const std::lock_guard lock(debugWindowLock_);
  return debugWindow_;
}

void TSCSIDevice::SetDebugWindow(LogPane* pane) {
  const std::lock_guard lock(debugWindowLock_);
  debugWindow_ = pane;
}

void TSCSIDevice::LogPaneRemoved(const LogPane* pane) {
  const std::lock_guard lock(debugWindowLock_);
  // A pane set in the meantime stays.
  if (debugWindow_ == pane) debugWindow_ = nullptr;
}

}  // namespace corvane
