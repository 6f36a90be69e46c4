#include "platform/udev_device_event_source.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

namespace corvane {
namespace {

std::string_view Text(const char* text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}

struct DeviceRelease {
  void operator()(udev_device* device) const { udev_device_unref(device); }
};

}  // namespace

void UdevDeviceEventSource::UdevRelease::operator()(udev* handle) const {
  udev_unref(handle);
}

void UdevDeviceEventSource::MonitorRelease::operator()(udev_monitor* handle) const {
  udev_monitor_unref(handle);
}

UdevDeviceEventSource::UdevDeviceEventSource(std::unique_ptr<udev, UdevRelease> context,
                                             std::unique_ptr<udev_monitor, MonitorRelease> monitor,
                                             UniqueFd stop, Feed feed)
    : context_(std::move(context)), monitor_(std::move(monitor)), stop_(std::move(stop)), feed_(feed) {}

UdevDeviceEventSource::~UdevDeviceEventSource() = default;

std::unique_ptr<UdevDeviceEventSource> UdevDeviceEventSource::Open() {
  std::unique_ptr<udev, UdevRelease> context(udev_new());
  if (!context) return nullptr;
  // Without udevd its feed stays silent; the kernel's carries the same drive events.
  udev_queue* const queue = udev_queue_new(context.get());
  const bool udevRuns = queue != nullptr && udev_queue_get_udev_is_active(queue) != 0;
  udev_queue_unref(queue);
  return Open(udevRuns ? Feed::kUdev : Feed::kKernel);
}

std::unique_ptr<UdevDeviceEventSource> UdevDeviceEventSource::Open(Feed feed) {
  std::unique_ptr<udev, UdevRelease> context(udev_new());
  if (!context) return nullptr;
  std::unique_ptr<udev_monitor, MonitorRelease> monitor(
      udev_monitor_new_from_netlink(context.get(), feed == Feed::kUdev ? "udev" : "kernel"));
  if (!monitor) return nullptr;
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "block", "disk") < 0 ||
      udev_monitor_enable_receiving(monitor.get()) < 0)
    return nullptr;
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop.Valid()) return nullptr;
  return std::unique_ptr<UdevDeviceEventSource>(
      new UdevDeviceEventSource(std::move(context), std::move(monitor), std::move(stop), feed));
}

std::optional<DeviceEvent> UdevDeviceEventSource::WaitForEvent() {
  pollfd watched[2] = {{udev_monitor_get_fd(monitor_.get()), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if ((watched[1].revents & POLLIN) != 0) return std::nullopt;
    if ((watched[0].revents & POLLIN) == 0) continue;
    const std::unique_ptr<udev_device, DeviceRelease> device(udev_monitor_receive_device(monitor_.get()));
    if (!device) continue;
    // Block disks only, whichever feed they came by.
    if (Text(udev_device_get_subsystem(device.get())) != "block") continue;
    const bool mediaChange = Text(udev_device_get_property_value(device.get(), "DISK_MEDIA_CHANGE")) == "1";
    if (auto event = DriveEventOf(Text(udev_device_get_action(device.get())),
                                  Text(udev_device_get_sysname(device.get())),
                                  Text(udev_device_get_devnode(device.get())), mediaChange)) {
      if (feed_ == Feed::kKernel && event->Kind == DeviceEventKind::kMediaChanged)
        AcknowledgeMediaChange(*event);
      return event;
    }
  }
}

void UdevDeviceEventSource::AcknowledgeMediaChange(const DeviceEvent& event) {
  // The kernel reports a disc change once, then holds back further ones until the device is
  // opened again; on a desktop udevd's rules open it at each change. Without udevd this open does
  // it, so that the next disc is reported too. The kernel's own check runs at the open; nothing
  // is sent to the drive from here.
  const UniqueFd node(::open(event.Device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

void UdevDeviceEventSource::Stop() {
  const std::uint64_t one = 1;
  // An eventfd's write of a counter below its maximum never blocks nor fails short.
  [[maybe_unused]] const auto written = ::write(stop_.Get(), &one, sizeof one);
}

}  // namespace corvane
