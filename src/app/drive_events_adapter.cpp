#include "app/drive_events_adapter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/drive_entry_key.h"
#include "app/main_window.h"
#include "drive/disc_summary.h"
#include "transport/aspi_provider.h"

namespace corvane {
namespace {

// The entries of `from` whose drive `in` does not list.
std::vector<std::string> Missing(const std::vector<std::string>& from, const std::vector<std::string>& in) {
  std::vector<std::string> missing;
  for (const std::string& entry : from) {
    const bool listed = std::any_of(in.begin(), in.end(), [&](const std::string& other) {
      return DriveEntryKey(other) == DriveEntryKey(entry);
    });
    if (!listed) missing.push_back(entry);
  }
  return missing;
}

}  // namespace

DriveEventsAdapter::DriveEventsAdapter(TForm1& window, std::unique_ptr<DeviceEventSource> source)
    : QObject(&window), window_(window) {
  connect(this, &DriveEventsAdapter::EventArrived, this, &DriveEventsAdapter::Handle, Qt::QueuedConnection);
  watcher_ = std::make_unique<DeviceWatcher>(std::move(source), [this](const DeviceEvent& event) {
    emit EventArrived(static_cast<int>(event.Kind), QString::fromStdString(event.Device));
  });
}

DriveEventsAdapter::~DriveEventsAdapter() = default;

void DriveEventsAdapter::Log(const std::string& line) {
  window_.pyx().DebugMessage(line, kLogResult);
}

void DriveEventsAdapter::Handle(int kind, const QString& device) {
  const std::string name = device.toStdString();
  switch (static_cast<DeviceEventKind>(kind)) {
    case DeviceEventKind::kDriveAdded:
    case DeviceEventKind::kDriveRemoved:
      // The job keeps its drive and the list; the user rescans after it.
      if (window_.Busy()) {
        Log((kind == static_cast<int>(DeviceEventKind::kDriveAdded) ? ">>> DRIVE ADDED: "
                                                                    : ">>> DRIVE REMOVED: ") +
            name);
        return;
      }
      RescanDrives();
      return;
    case DeviceEventKind::kMediaChanged:
      ReadDisc(name);
      return;
  }
}

void DriveEventsAdapter::RescanDrives() {
  TCueBurner& burner = window_.pyx();
  const std::vector<std::string> before = burner.DriveList();
  window_.bRescanClick();
  const std::vector<std::string>& after = burner.DriveList();
  for (const std::string& entry : Missing(after, before)) Log(">>> DRIVE ADDED: " + entry);
  for (const std::string& entry : Missing(before, after)) Log(">>> DRIVE REMOVED: " + entry);
}

void DriveEventsAdapter::ReadDisc(const std::string& device) {
  TCueBurner& burner = window_.pyx();
  if (burner.SelectedEntry().empty()) return;
  // The built-in transport knows the chosen drive's device without touching any; a provider
  // library's drives are looked up among the system's devices, which only an idle window may.
  std::string selected = ProviderDeviceName(burner.HostAdapter(), burner.Target(), burner.Lun());
  if (selected.empty() && !window_.Busy()) selected = burner.GetDriveLetter();
  if (selected != device) return;
  if (window_.Busy()) {
    Log(">>> DISC CHANGED: " + device);
    return;
  }
  // Selecting again reads what the drive can do with this disc, Burn's state with it.
  window_.cbDrivesChange();
  Log(ReadDiscLogLine(burner));
}

}  // namespace corvane
