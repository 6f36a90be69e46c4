#pragma once

#include <array>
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

  // What the last command left behind when it failed; cleared by the next command.
  const std::string& LastCommandError() const { return lastCommandError_; }
  const std::array<std::uint8_t, 33>& LastSense() const { return lastSense_; }
  bool TargetBusy() const { return targetBusy_; }

  // Text of a request's transport, host adapter and target status. Sets TargetBusy for a busy target.
  std::string StatusText(std::uint8_t status, std::uint8_t hostStatus, std::uint8_t targetStatus);

 private:
  std::string lastCommandError_;
  std::array<std::uint8_t, 33> lastSense_{};
  bool targetBusy_ = false;

  std::atomic<LogPane*> debugWindow_{nullptr};
  bool doDebug_ = false;
};

}  // namespace corvane
