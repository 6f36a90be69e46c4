// The notice at the end of a burn or an erase, sent to a stand-in notification service on a
// session bus of the test's own.
#include <QDBusConnection>
#include <QTest>
#include <QVariantMap>

#include <memory>

#include "support/private_bus.h"
#include "support/wave_file_writer.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr std::size_t kSector = 2352;
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Answers Notify as a desktop's notification daemon does, keeping what it was asked to show.
class StandInNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notice {
    QString appName;
    uint replacesId;
    QString icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int timeout;
  };
  QList<Notice> notices;

 public slots:
  uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
    notices.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
    return static_cast<uint>(notices.size());
  }
};

}  // namespace

class DesktopNotificationTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PrivateBus> bus_;
  StandInNotifications standIn_;
  // Another program's window, in front while the job ends.
  QWidget elsewhere_;

  // The window's session bus is the process's first, set up on first use: it must be the test's.
  void ServeNotifications(bool serve) {
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus_->Address()), QStringLiteral("stand-in"));
    QVERIFY(service.isConnected());
    if (serve) {
      QVERIFY(service.registerObject(kPath, &standIn_, QDBusConnection::ExportAllSlots));
      QVERIFY(service.registerService(kService));
    } else {
      service.unregisterObject(kPath);
      QVERIFY(service.unregisterService(kService));
    }
  }

  void LookElsewhere() {
    elsewhere_.show();
    elsewhere_.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere_));
  }

  // Burns one WAV file from the window and waits for the end.
  static void BurnFromTheWindow(VirtualDrives& drives, TestForm& window) {
    drives.folder.WriteFile("a.wav", MakeWave(PatternBytes(300 * kSector, 1)));
    DropFromFileManager(window, {Q(drives.folder / "a.wav")});
    QTest::mouseClick(window.bBurn, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(window));
  }

 private slots:
  void initTestCase() {
    bus_ = std::make_unique<PrivateBus>(PrivateBus::Kind::kSession);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str());
    ServeNotifications(true);
  }

  void init() {
    standIn_.notices.clear();
  }

  void EndOfAJobSeenFromAnotherWindowIsNoticed_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("erase");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::newRow("burn") << "" << false << "Burn finished" << "The burn ended without an error.";
    QTest::newRow("failed burn") << "medium_error = 200" << false << "Burn failed"
                                 << "WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]";
    QTest::newRow("erase") << "medium = cd-rw\nminimal_blank_ms = 300" << true << "Erase finished"
                           << "The erase ended without an error.";
    QTest::newRow("refused erase") << "medium = cd-rw\nreject = 0xA1, 5/24/00" << true << "Erase failed"
                                   << "The disc was not seen to be erased.";
  }

  void EndOfAJobSeenFromAnotherWindowIsNoticed() {
    QFETCH(QString, drive);
    QFETCH(bool, erase);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    VirtualDrives drives({drive.toStdString()});
    auto window = drives.ShowWindow();
    LookElsewhere();
    if (erase) {
      QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
      QVERIFY(WaitUntilIdle(*window));
    } else {
      BurnFromTheWindow(drives, *window);
    }
    QVERIFY(!window->isActiveWindow());

    QTRY_COMPARE(standIn_.notices.size(), 1);
    const auto& notice = standIn_.notices.first();
    QCOMPARE(notice.summary, summary);
    QCOMPARE(notice.body, body);
    QCOMPARE(notice.appName, QStringLiteral("Corvane"));
    QCOMPARE(notice.icon, QStringLiteral("corvane"));
    QCOMPARE(notice.replacesId, 0u);
    QCOMPARE(notice.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("corvane"));
    QCOMPARE(notice.timeout, -1);
  }

  void EndSeenInTheWindowItselfIsNotNoticed() {
    VirtualDrives drives({"medium = cd-rw\nminimal_blank_ms = 300"});
    auto window = drives.ShowWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    BurnFromTheWindow(drives, *window);
    QVERIFY(window->isActiveWindow());

    // An erase that ends while the user looks elsewhere is noticed, and alone: the bus keeps the
    // order of one sender's messages, so a notice of the burn would have come first.
    LookElsewhere();
    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    QTRY_COMPARE(standIn_.notices.size(), 1);
    QCOMPARE(standIn_.notices.first().summary, QStringLiteral("Erase finished"));
  }

  void WithoutANotificationServiceTheJobEndsAsAlways() {
    ServeNotifications(false);
    VirtualDrives drives({""});
    auto window = drives.ShowWindow();
    LookElsewhere();
    BurnFromTheWindow(drives, *window);
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> WRITE PROCESS DONE"));
    ServeNotifications(true);
    QVERIFY(standIn_.notices.isEmpty());
  }
};

QTEST_MAIN(DesktopNotificationTest)
#include "desktop_notification_test.moc"
