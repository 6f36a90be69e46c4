#pragma once

#include <memory>
#include <optional>

#include "platform/device_event_source.h"
#include "platform/unique_fd.h"

struct udev;
struct udev_monitor;

namespace corvane {

// The system's device events through libudev: block disks, of which the sr drives count.
class UdevDeviceEventSource final : public DeviceEventSource {
 public:
  enum class Feed {
    kUdev,    // udevd's events, once its rules have run (a desktop)
    kKernel,  // the kernel's own uevents, where no udevd runs (a container, a minimal initramfs)
  };

  // udevd's feed where udevd runs, otherwise the kernel's; empty when no monitor opens.
  static std::unique_ptr<UdevDeviceEventSource> Open();
  static std::unique_ptr<UdevDeviceEventSource> Open(Feed feed);

  ~UdevDeviceEventSource() override;
  UdevDeviceEventSource(const UdevDeviceEventSource&) = delete;
  UdevDeviceEventSource& operator=(const UdevDeviceEventSource&) = delete;

  Feed EventFeed() const { return feed_; }

  std::optional<DeviceEvent> WaitForEvent() override;
  void Stop() override;

 private:
  struct UdevRelease {
    void operator()(udev* handle) const;
  };
  struct MonitorRelease {
    void operator()(udev_monitor* handle) const;
  };

  void AcknowledgeMediaChange(const DeviceEvent& event);

  UdevDeviceEventSource(std::unique_ptr<udev, UdevRelease> context,
                        std::unique_ptr<udev_monitor, MonitorRelease> monitor, UniqueFd stop, Feed feed);

  std::unique_ptr<udev, UdevRelease> context_;
  std::unique_ptr<udev_monitor, MonitorRelease> monitor_;
  UniqueFd stop_;  // an eventfd: readable once Stop was called
  Feed feed_;
};

}  // namespace corvane
