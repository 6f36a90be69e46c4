#include "app/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

namespace corvane {

void DesktopNotifier::BurnEnded(const QWidget& window, const std::string& error) const {
  if (error.empty()) {
    Notify(window, QStringLiteral("Burn finished"), QStringLiteral("The burn ended without an error."));
  } else {
    Notify(window, QStringLiteral("Burn failed"), QString::fromStdString(error));
  }
}

void DesktopNotifier::EraseEnded(const QWidget& window, bool withError) const {
  if (withError) {
    Notify(window, QStringLiteral("Erase failed"), QStringLiteral("The disc was not seen to be erased."));
  } else {
    Notify(window, QStringLiteral("Erase finished"), QStringLiteral("The erase ended without an error."));
  }
}

void DesktopNotifier::Notify(const QWidget& window, const QString& summary, const QString& body) const {
  if (window.isActiveWindow()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The desktop entry lets the desktop show the notice under Corvane's own name and icon.
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("corvane")}};
  notify << QStringLiteral("Corvane") << 0u << QStringLiteral("corvane") << summary << body << QStringList{}
         << hints << -1;
  // The notice's number is of no use here: no reply is awaited, so a missing service costs nothing.
  bus.send(notify);
}

}  // namespace corvane
