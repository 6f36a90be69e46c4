#pragma once

#include <string>

#include "platform/sleep_inhibition.h"

namespace corvane::platform {

// Asks the system to hold off sleep for a while.
class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;
  // A held lock for the reason `why` (shown to the user by the desktop); an empty one, with
  // `failure` saying why, when the system gives none.
  virtual SleepInhibition HoldOffSleep(const std::string& why, std::string& failure) = 0;
};

// The system's: logind on the system bus.
SleepInhibitor& SystemSleepInhibitor();

}  // namespace corvane::platform
