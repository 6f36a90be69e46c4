#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "drive/log_pane.h"

namespace corvane {

class TSCSIDevice;

using TOnDebugMsg = std::function<void(TSCSIDevice& Sender, const std::string& Message, std::uint8_t mType)>;

// Message types carried with each log line.
inline constexpr std::uint8_t kLogResult = 0;
inline constexpr std::uint8_t kLogProgress = 1;
inline constexpr std::uint8_t kLogFailure = 4;

// One recorder: the selected drive, its commands and the log path every component writes through.
class TSCSIDevice {
 public:
  TSCSIDevice() = default;
  virtual ~TSCSIDevice() = default;
  TSCSIDevice(const TSCSIDevice&) = delete;
  TSCSIDevice& operator=(const TSCSIDevice&) = delete;

  // Appends the line to the log pane, then hands it to OnDebugMessage. Any thread.
  void DebugMessage(const std::string& message, std::uint8_t type) const;

  LogPane* DebugWindow() const { return debugWindow_.load(); }
  void SetDebugWindow(LogPane* pane) { debugWindow_.store(pane); }

  // The log pane is going away: forget it if it is ours.
  void LogPaneRemoved(const LogPane* pane);

  bool DoDebug() const { return doDebug_; }
  void SetDoDebug(bool value) { doDebug_ = value; }

  TOnDebugMsg OnDebugMessage;

 private:
  std::atomic<LogPane*> debugWindow_{nullptr};
  bool doDebug_ = false;
};

}  // namespace corvane
