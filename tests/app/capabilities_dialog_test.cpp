// "Device Capabilities": the selected drive's last capability read, shown and never changed.
#include <QTest>

#include "transport/aspi_provider.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Clicks the button as a user would and hands back the dialog the window then holds, still open. A
// missing dialog ends the whole run through qFatal, because a function returning a reference has
// nothing to return after a failed check.
TForm2& OpenCapabilities(TForm1& window) {
  QTest::mouseClick(window.bCaps, Qt::LeftButton);
  TForm2* dialog = window.Form2;
  if (dialog == nullptr) qFatal("no capabilities dialog opened");
  return *dialog;
}

// Lists the captions in the order of this initialiser list, so an expected list has to name its
// boxes in the same order to compare equal.
QStringList TickedBoxes(const TForm2& dialog) {
  QStringList ticked;
  for (const QCheckBox* box :
       {dialog.ReadCDR, dialog.ReadCDRW, dialog.ReadDVD, dialog.ReadDVDR, dialog.ReadDVDRAM, dialog.WriteCDR,
        dialog.WriteCDRW, dialog.WriteDVDR, dialog.WriteDVDRAM, dialog.WriteTest, dialog.UnderrunProtection}) {
    if (box->isChecked()) ticked << box->text();
  }
  return ticked;
}

}  // namespace

class CapabilitiesDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowsTheDriveEntryAndItsFastestSpeeds() {
    // 8467 kB/s is 48x, 7056 kB/s is 40x.
    VirtualDrives drives({"write_speeds = 8467, 4234\nmax_read_speed = 7056"});
    auto window = drives.ShowWindow();
    TForm2& dialog = OpenCapabilities(*window);
    QVERIFY(dialog.isVisible() && dialog.isModal());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Device Capabilities"));
    QCOMPARE(dialog.height(), 142);
    QVERIFY(dialog.width() >= 262);
    // The label is the drive list's entry behind two spaces, which is why the dialog without a
    // drive shows the two spaces alone.
    QCOMPARE(dialog.Label1->text(), QStringLiteral("  ") + window->cbDrives->currentText());
    QCOMPARE(dialog.Label2->text(), QStringLiteral("Max Write Speed   :  48x"));
    QCOMPARE(dialog.Label3->text(), QStringLiteral("Max Read Speed    :  40x"));
    // Both speed lines fit beside each other, whatever the desktop's font.
    for (const QLabel* label : {dialog.Label2, dialog.Label3})
      QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QVERIFY(dialog.Label2->geometry().right() < dialog.Label3->geometry().left());
    QVERIFY(dialog.Label3->geometry().right() < dialog.Panel1->width());
    // No box can be changed, by the mouse or the keyboard.
    QVERIFY(!dialog.Panel1->isEnabled());
    const bool ticked = dialog.WriteCDR->isChecked();
    QTest::mouseClick(dialog.WriteCDR, Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Space);
    QCOMPARE(dialog.WriteCDR->isChecked(), ticked);
    QVERIFY(dialog.UnderrunProtection->font().bold());
  }

  void TheBoxesFollowTheCapabilityFlags_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QStringList>("ticked");
    // 0x09 sets bits 0 and 3 of the read flags, ticking Read CDR and Read DVD; 0x05 sets bits 0
    // and 2 of the write flags, ticking Write CDR and Write Test. Underrun Protection follows the
    // separate buf key.
    QTest::newRow("CD-R and DVD reader, CD-R writer with test write, no underrun protection")
        << "read_capabilities = 0x09\nwrite_capabilities = 0x05\nbuf = no"
        << QStringList{"Read CDR", "Read DVD", "Write CDR", "Write Test"};
    // 0x3B leaves bit 2 of the read flags clear and 0x37 leaves bit 3 of the write flags clear.
    // Neither bit has a box, so all eleven boxes are ticked.
    QTest::newRow("every medium")
        << "read_capabilities = 0x3B\nwrite_capabilities = 0x37\nbuf = yes"
        << QStringList{"Read CDR",  "Read CDRW",   "Read DVD",    "Read DVD-R",    "Read DVD-RAM", "Write CDR",
                       "Write CDRW", "Write DVD-R", "Write DVD-RAM", "Write Test", "Underrun Protection"};
  }

  void TheBoxesFollowTheCapabilityFlags() {
    QFETCH(QString, drive);
    QFETCH(QStringList, ticked);
    VirtualDrives drives({drive.toStdString()});
    auto window = drives.ShowWindow();
    QCOMPARE(TickedBoxes(OpenCapabilities(*window)), ticked);
  }

  void EscAndTheCloseBoxCloseIt_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("close box") << false;
  }

  void EscAndTheCloseBoxCloseIt() {
    QFETCH(bool, escape);
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    TForm2& dialog = OpenCapabilities(*window);
    // Taken while the dialog is open and compared once it is gone, to show that closing leaves the
    // burner's flags as they were.
    const std::uint16_t flags = window->pyx().CapabilityFlags();
    if (escape) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      QVERIFY(dialog.close());
    }
    // Form2 becomes null when the dialog is destroyed, which can happen after the close call has
    // returned, so the check keeps the event loop running until then. The dialog reference must
    // not be used past this point.
    QTRY_VERIFY(window->Form2.isNull());
    QCOMPARE(window->pyx().CapabilityFlags(), flags);
    QVERIFY(OpenCapabilities(*window).isVisible());  // and opens again, fresh
  }

  void WithoutADriveTheDialogOpensEmpty() {
    VirtualDrives drives;
    // The provider search is pointed at a file that does not exist before the window is created,
    // so the virtual drives are not found. A real drive of the machine may still be listed, and
    // the test then skips itself because its premise is gone.
    AspiProvider::Instance().SetSearchOrder([] { return std::vector<std::string>{"/nonexistent/libnone.so"}; });
    auto window = std::make_unique<TestForm>();
    window->show();
    if (window->cbDrives->count() != 0) QSKIP("this machine has a drive of its own");
    TForm2& dialog = OpenCapabilities(*window);
    QVERIFY(dialog.isVisible());
    QVERIFY(TickedBoxes(dialog).isEmpty());
    QCOMPARE(dialog.Label1->text(), QStringLiteral("  "));
    // With no drive the speed reads 0x rather than blank.
    QCOMPARE(dialog.Label2->text(), QStringLiteral("Max Write Speed   :  0x"));
  }
};

QTEST_MAIN(CapabilitiesDialogTest)
#include "capabilities_dialog_test.moc"
