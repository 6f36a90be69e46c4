#pragma once

#include <QString>

#include <string>

class QWidget;

namespace corvane {

// Tells the desktop how a burn or an erase ended, through its notification service
// (org.freedesktop.Notifications on the session bus), when the user is looking elsewhere: the
// window the job was started from is not the active one. Without a session bus or a
// notification service nothing is shown, and nothing waits for an answer.
class DesktopNotifier {
 public:
  // `error` is empty after a burn that succeeded.
  void BurnEnded(const QWidget& window, const std::string& error) const;
  void EraseEnded(const QWidget& window, bool withError) const;

 private:
  void Notify(const QWidget& window, const QString& summary, const QString& body) const;
};

}  // namespace corvane
