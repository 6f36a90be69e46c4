#pragma once

#include <optional>

#include "platform/device_event.h"

namespace corvane {

// Where drive events come from: the system's device events, or a test's.
class DeviceEventSource {
 public:
  virtual ~DeviceEventSource() = default;

  // Waits for the next event; empty once Stop has been called.
  virtual std::optional<DeviceEvent> WaitForEvent() = 0;
  // Ends the waiting, from any thread; every later wait returns at once.
  virtual void Stop() = 0;
};

}  // namespace corvane
