#pragma once

#include <string>

#include "platform/sleep_inhibitor.h"

namespace corvane::platform {

// Takes logind's inhibitor lock on sleep and idle (org.freedesktop.login1.Manager.Inhibit,
// mode "block") through the system bus, which DBUS_SYSTEM_BUS_ADDRESS may name. Each lock
// opens a connection of its own and closes it once the descriptor is in hand, so that no
// connection is shared between threads or kept for the length of a job.
class LogindSleepInhibitor final : public SleepInhibitor {
 public:
  static constexpr char kWho[] = "Corvane";
  static constexpr char kWhat[] = "sleep:idle";
  static constexpr char kMode[] = "block";

  SleepInhibition HoldOffSleep(const std::string& why, std::string& failure) override;
};

}  // namespace corvane::platform
