#include "drive/scsi_device.h"
#include "platform/printable_text.h"

namespace corvane {

void TSCSIDevice::DebugMessage(const std::string& message, std::uint8_t type) const {
  // Log lines quote names and texts from files: no control character of theirs reaches a
  // terminal or the log pane as a command.
  const std::string line = PrintableText(message);
  {
    const std::lock_guard lock(debugWindowLock_);
    if (debugWindow_) debugWindow_->AppendLine(line);
  }
  if (OnDebugMessage) OnDebugMessage(const_cast<TSCSIDevice&>(*this), line, type);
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
