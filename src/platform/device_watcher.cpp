/*
 * Runs a loop on its own thread that passes events to the handler until the source returns none.
 */
#include "platform/device_watcher.h"

#include <utility>

namespace corvane {

DeviceWatcher::DeviceWatcher(std::unique_ptr<DeviceEventSource> source, Handler handler)
    : source_(std::move(source)), handler_(std::move(handler)), thread_([this] { Run(); }) {}

DeviceWatcher::~DeviceWatcher() {
  // Stop must precede the join, since it ends the wait that Run may be blocked in.
  source_->Stop();
  thread_.join();
}

void DeviceWatcher::Run() {
  while (const auto event = source_->WaitForEvent()) handler_(*event);
}

}  // namespace corvane
