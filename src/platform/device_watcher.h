#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/device_event_source.h"

namespace corvane {

// Watches a source of drive events on a thread of its own, handing each event to the handler
// there, until destroyed.
class DeviceWatcher {
 public:
  using Handler = std::function<void(const DeviceEvent&)>;

  DeviceWatcher(std::unique_ptr<DeviceEventSource> source, Handler handler);
  ~DeviceWatcher();
  DeviceWatcher(const DeviceWatcher&) = delete;
  DeviceWatcher& operator=(const DeviceWatcher&) = delete;

 private:
  void Run();

  const std::unique_ptr<DeviceEventSource> source_;
  const Handler handler_;
  std::thread thread_;  // last: it starts once the rest is built
};

}  // namespace corvane
