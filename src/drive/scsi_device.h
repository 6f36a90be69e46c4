#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "drive/log_pane.h"
#include "transport/scsi_request.h"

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

  // No drive: HostAdapter, Target and Lun all hold this.
  static constexpr std::uint8_t kNoDrive = 254;
  // ExecuteCommand's answers: handed to the transport, or not sent at all.
  static constexpr std::uint8_t kCommandSent = 1;
  static constexpr std::uint8_t kCommandNotSent = 226;
  // No command waits less, whatever its caller asks.
  static constexpr std::int32_t kMinimumTimeOutMs = 10000;
  // How long a timed-out command's abort may take before its slot is given up for good.
  static constexpr std::uint32_t kAbortWaitMs = 2000;

  std::uint8_t HostAdapter() const { return hostAdapter_; }
  std::uint8_t Target() const { return target_; }
  std::uint8_t Lun() const { return lun_; }
  // Addresses the commands that follow; kNoDrive in all three means none.
  void SetAddress(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);

  // Sends the request to the selected drive and waits for it; the outcome is the request's Status
  // (1 is success). Answers kCommandNotSent, leaving the request alone, without a transport or a drive.
  std::uint8_t ExecuteCommand(TScsiRequest& request, std::int32_t timeOutMs);

  // What the last command left behind when it failed; cleared by the next command.
  const std::string& LastCommandError() const { return lastCommandError_; }
  const std::array<std::uint8_t, 33>& LastSense() const { return lastSense_; }
  bool TargetBusy() const { return targetBusy_; }

  // Text of a request's transport, host adapter and target status. Sets TargetBusy for a busy target.
  std::string StatusText(std::uint8_t status, std::uint8_t hostStatus, std::uint8_t targetStatus);
  // Sets LastCommandError, LastSense and TargetBusy from a failed request.
  void DescribeFailure(const TScsiRequest& request);
  void AppendAscText(const TScsiRequest& request);

 private:
  std::uint8_t hostAdapter_ = kNoDrive;
  std::uint8_t target_ = kNoDrive;
  std::uint8_t lun_ = kNoDrive;
  std::string lastCommandError_;
  std::array<std::uint8_t, 33> lastSense_{};
  bool targetBusy_ = false;

  std::atomic<LogPane*> debugWindow_{nullptr};
  bool doDebug_ = false;
};

}  // namespace corvane
