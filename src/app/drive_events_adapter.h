#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "platform/device_event_source.h"
#include "platform/device_watcher.h"

namespace corvane {

class TForm1;

// Brings the system's drive events to the main window: a burner added or removed rescans the
// drives (the chosen one stays chosen where it is still there), a disc changed in the chosen
// drive is read again. During a burn or an erase the events are only logged. Owned by the window.
class DriveEventsAdapter : public QObject {
  Q_OBJECT

 public:
  DriveEventsAdapter(TForm1& window, std::unique_ptr<DeviceEventSource> source);
  ~DriveEventsAdapter() override;

 signals:
  // From the watcher's thread to the window's; kind is a DeviceEventKind.
  void EventArrived(int kind, const QString& device);

 private:
  void Handle(int kind, const QString& device);
  void RescanDrives();
  void ReadDisc(const std::string& device);
  void Log(const std::string& line);

  TForm1& window_;
  std::unique_ptr<DeviceWatcher> watcher_;  // last: ends before the rest goes
};

}  // namespace corvane
