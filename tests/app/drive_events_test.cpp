// The window and the system's drive events, sent by the test in place of the system's.
#include <QTest>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "app/drive_events_adapter.h"
#include "platform/device_access.h"
#include "support/fake_device_events.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Lends the virtual drives device names: /dev/srN answers as adapter 0, target N.
struct NamedNodes : DeviceAccess {
  // How many names ListDevices gives, from /dev/sr0 upwards. It doesn't follow the virtual drives,
  // so a test with two drives sets it to 2 before handing the nodes over.
  int count = 1;
  std::vector<std::string> ListDevices() override {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("/dev/sr" + std::to_string(i));
    return names;
  }
  // The handle carries the last digit of the name, so /dev/sr1 opens as 101 and GetAddress turns
  // that back into target 1. This holds for one-digit names, that is for a count of at most 10.
  int Open(const std::string& device, DeviceOpenMode, int&) override { return 100 + (device.back() - '0'); }
  // No command passes through these handles; the nodes only supply names and addresses.
  bool SendCommand(int, PassThroughCommand&) override { return false; }
  std::optional<ScsiAddress> GetAddress(int handle) override {
    return ScsiAddress{0, 0, static_cast<std::uint8_t>(handle - 100), 0};
  }
  bool Close(int) override { return true; }
};

// Waits until a log line begins with `prefix`; the line, or an empty text.
QString WaitForLine(const TForm1& window, const QString& prefix) {
  QString found;
  // The result of the wait is dropped on purpose: after ten seconds without a match the empty text
  // fails the caller's comparison, which then prints what was expected.
  [[maybe_unused]] const bool seen = QTest::qWaitFor(
      [&] {
        for (const QString& line : LogLines(window)) {
          // The loop has no break, so of several matching lines the last one is returned.
          if (line.startsWith(prefix)) found = line;
        }
        return !found.isEmpty();
      },
      10000);
  return found;
}

}  // namespace

class DriveEventsTest : public QObject {
  Q_OBJECT

 private slots:
  void BurnersAddedAndRemovedRescanAndKeepTheChosenDrive() {
    VirtualDrives drives({"product = FIRST"});
    auto window = drives.ShowWindow();
    FakeDeviceEvents events;
    new DriveEventsAdapter(*window, events.Source());
    QCOMPARE(window->cbDrives->count(), 1);

    // The drives change before the event is sent, since the event only names a node and the rescan
    // it sets off has to find the new set.
    drives.SetDrives({"product = FIRST", "product = SECOND"});
    window->cbDrives->setCurrentIndex(0);
    events.Send({DeviceEventKind::kDriveAdded, "/dev/sr1"});
    const QString added = WaitForLine(*window, QStringLiteral(">>> DRIVE ADDED: "));
    QVERIFY2(added.contains(QStringLiteral("SECOND")), qPrintable(added));
    QCOMPARE(window->cbDrives->count(), 2);
    QVERIFY(window->cbDrives->currentText().contains(QStringLiteral("FIRST")));
    // FIRST is still there after the rescan, so rebuilding the list must not report it as removed.
    QVERIFY(!LogLines(*window).join('\n').contains(QStringLiteral("DRIVE REMOVED")));

    // The second is chosen; the first goes, so the second moves to target 0 and stays chosen.
    window->cbDrives->setCurrentIndex(1);
    drives.SetDrives({"product = SECOND"});
    events.Send({DeviceEventKind::kDriveRemoved, "/dev/sr0"});
    const QString removed = WaitForLine(*window, QStringLiteral(">>> DRIVE REMOVED: "));
    QVERIFY2(removed.contains(QStringLiteral("FIRST")), qPrintable(removed));
    QCOMPARE(window->cbDrives->count(), 1);
    QVERIFY(window->cbDrives->currentText().contains(QStringLiteral("SECOND")));
    // The box and the burner behind it must agree: SECOND was target 1 and is target 0 once FIRST
    // is gone.
    QCOMPARE(window->pyx().SelectedEntry(), window->cbDrives->currentText().toStdString());
    QCOMPARE(window->pyx().Target(), 0);
  }

  void ADiscChangedInTheChosenDriveIsReadAgain() {
    VirtualDrives drives({"medium = cd-r", "medium = cd-rw"});
    NamedNodes nodes;
    nodes.count = 2;
    auto window = std::make_unique<TestForm>();
    // The nodes are handed over before the window is shown, so the drive label can name /dev/sr0
    // from the start.
    window->pyx().UseDeviceAccess(nodes);
    window->show();
    FakeDeviceEvents events;
    new DriveEventsAdapter(*window, events.Source());
    QCOMPARE(window->lDrive->text(), QStringLiteral("Drive /dev/sr0"));

    window->bEjectClick();
    // Burn is switched off by hand, so finding it enabled later proves that the event refreshed
    // it.
    window->bBurn->setEnabled(false);
    // Another drive's disc is not the chosen one's: nothing is read for it.
    events.Send({DeviceEventKind::kMediaChanged, "/dev/sr1"});
    events.Send({DeviceEventKind::kMediaChanged, "/dev/sr0"});
    const QString none = WaitForLine(*window, QStringLiteral(">>> DISC: "));
    QCOMPARE(none, QStringLiteral(">>> DISC: NONE (NOT READY (MEDIUM NOT PRESENT - TRAY OPEN))"));
    // One line after two events: the one for /dev/sr1 logged no disc.
    QCOMPARE(LogLines(*window).filter(QStringLiteral(">>> DISC")).size(), 1);
    QVERIFY2(window->bBurn->isEnabled(), "Burn's state follows the drive again");

    // WaitForLine ends at the first look that finds a match, so the NONE line must not still be in
    // the log when the next disc is waited for.
    window->Clearall1Click();
    window->bLoadClick();
    events.Send({DeviceEventKind::kMediaChanged, "/dev/sr0"});
    QCOMPARE(WaitForLine(*window, QStringLiteral(">>> DISC: ")),
             QStringLiteral(">>> DISC: CD-R, BLANK, NOT ERASABLE"));
  }

  void DuringAJobEventsAreOnlyLogged() {
    // The blanking time of 3000 ms keeps the erase running while the events below are sent and
    // their lines awaited.
    VirtualDrives drives({"medium = cd-rw\nminimal_blank_ms = 3000"});
    NamedNodes nodes;
    auto window = std::make_unique<TestForm>();
    window->pyx().UseDeviceAccess(nodes);
    window->show();
    FakeDeviceEvents events;
    new DriveEventsAdapter(*window, events.Source());
    const QString entry = window->cbDrives->currentText();

    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    QVERIFY(window->Busy());
    // A second drive really is there to be found, so a count that stays at 1 shows that no rescan
    // took place.
    drives.SetDrives({"medium = cd-rw", "product = SECOND"});
    events.Send({DeviceEventKind::kDriveAdded, "/dev/sr1"});
    events.Send({DeviceEventKind::kDriveRemoved, "/dev/sr2"});
    QCOMPARE(WaitForLine(*window, QStringLiteral(">>> DRIVE ADDED: ")),
             QStringLiteral(">>> DRIVE ADDED: /dev/sr1"));
    QCOMPARE(WaitForLine(*window, QStringLiteral(">>> DRIVE REMOVED: ")),
             QStringLiteral(">>> DRIVE REMOVED: /dev/sr2"));
    // Still busy after both lines were logged, so the events were handled during the erase and not
    // after it.
    QVERIFY(window->Busy());
    QCOMPARE(window->cbDrives->count(), 1);
    QCOMPARE(window->cbDrives->currentText(), entry);

    QVERIFY(WaitUntilIdle(*window));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> ERASE PROCESS DONE"));
    // The end of the job doesn't bring a rescan for the events that were only logged.
    QCOMPARE(window->cbDrives->count(), 1);
  }
};

QTEST_MAIN(DriveEventsTest)
#include "drive_events_test.moc"
