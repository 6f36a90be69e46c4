/*
 * Passes drive events from a test to watchers through a queue that the sender and its sources
 * share under one mutex: Send adds an event and wakes the waiters, WaitForEvent blocks and takes
 * the oldest, and Stop ends the waiting. The queue is reference counted, so a source may outlive
 * the FakeDeviceEvents that made it.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/device_event_source.h"

namespace corvane::test {

// Drive events a test sends, read by the sources it hands to watchers.
class FakeDeviceEvents {
 public:
  void Send(DeviceEvent event) {
    {
      const std::lock_guard lock(channel_->mutex);
      channel_->events.push_back(std::move(event));
    }
    channel_->arrived.notify_all();
  }

  // Whether a source was stopped (its watcher ended).
  bool Stopped() const {
    const std::lock_guard lock(channel_->mutex);
    return channel_->stopped;
  }

  std::unique_ptr<DeviceEventSource> Source() const { return std::make_unique<Reader>(channel_); }

 private:
  struct Channel {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<DeviceEvent> events;
    // Nothing sets this back, so stopping one source ends the waits of the others on this channel,
    // later ones included.
    bool stopped = false;
  };

  class Reader final : public DeviceEventSource {
   public:
    explicit Reader(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    std::optional<DeviceEvent> WaitForEvent() override {
      std::unique_lock lock(channel_->mutex);
      channel_->arrived.wait(lock, [this] { return channel_->stopped || !channel_->events.empty(); });
      // A stop wins over queued events: after two sends and a Stop, the next wait returns nullopt
      // and both stay undelivered.
      if (channel_->stopped) return std::nullopt;
      DeviceEvent event = std::move(channel_->events.front());
      channel_->events.pop_front();
      return event;
    }
    void Stop() override {
      {
        const std::lock_guard lock(channel_->mutex);
        channel_->stopped = true;
      }
      channel_->arrived.notify_all();
    }

   private:
    std::shared_ptr<Channel> channel_;
  };

  std::shared_ptr<Channel> channel_ = std::make_shared<Channel>();
};

}  // namespace corvane::test
