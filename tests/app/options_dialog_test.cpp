// "Advance Options": filled from the burner at each opening, copied back by OK only.
#include <QTest>

#include "transport/aspi_provider.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// The burner stores the cache size in bytes and the slider shows whole MiB; this converts between
// them.
constexpr std::int64_t kMiB = 1048576;
// Drive configuration that lists the accepted write types and leaves disc at once out.
constexpr char kNoDiscAtOnce[] = "write_types = tao, sao";

// Opens the dialog through its button and returns it still open, so a test can work on its
// controls. The reference is good until the dialog closes, after which it is destroyed.
TfrmOptions& OpenOptions(TForm1& window) {
  QTest::mouseClick(window.bAdvance, Qt::LeftButton);
  TfrmOptions* dialog = window.frmOptions;
  if (dialog == nullptr) qFatal("no options dialog opened");
  return *dialog;
}

}  // namespace

class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void OpensWithItsControlsFilledFromTheBurner() {
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    TfrmOptions& dialog = OpenOptions(*window);
    QVERIFY(dialog.isVisible() && dialog.isModal());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Advance Options"));
    QCOMPARE(dialog.size(), QSize(333, 171));
    const std::pair<QAbstractButton*, const char*> texts[] = {
        {dialog.cUnderrunProtection, "Underrun Protection"},
        {dialog.cTestWrite, "Test Write"},
        {dialog.bDAO, "Disc At Once"},
        {dialog.bSAO, "Session At Once"},
        {dialog.bTAO, "Track At Once"},
        {dialog.cOPC, "Perform OPC"},
        {dialog.cEject, "Eject after Write/Erase"},
        {dialog.cCloseDisc, "Close Disc (Finalize)"},
        {dialog.Button1, "OK"},
        {dialog.Button2, "Cancel"}};
    for (const auto& [control, text] : texts) QCOMPARE(control->text(), QString::fromLatin1(text));
    QCOMPARE(dialog.Label4->text(), QStringLiteral("Cache Size :"));
    QCOMPARE(dialog.bDAO->geometry(), QRect(16, 60, 149, 22));
    QCOMPARE(dialog.sCacheSize->geometry(), QRect(169, 104, 156, 29));
    QVERIFY(dialog.Button1->isDefault());

    // The window's stored values: session at once, 4 MiB, underrun protection only.
    QVERIFY(dialog.bSAO->isChecked() && !dialog.bDAO->isChecked() && !dialog.bTAO->isChecked());
    QVERIFY(dialog.bDAO->isEnabled() && dialog.bSAO->isEnabled() && dialog.bTAO->isEnabled());
    QCOMPARE(dialog.sCacheSize->value(), 4);
    QCOMPARE(dialog.Label3->text(), QStringLiteral("4"));
    QVERIFY(dialog.cUnderrunProtection->isChecked());
    QVERIFY(!dialog.cCloseDisc->isChecked() && !dialog.cTestWrite->isChecked() && !dialog.cOPC->isChecked() &&
            !dialog.cEject->isChecked());
    QCOMPARE(dialog.sCacheSize->minimum(), 2);
    QCOMPARE(dialog.sCacheSize->maximum(), 64);
    QCOMPARE(dialog.sCacheSize->tickInterval(), 4);
  }

  void OkCopiesEveryChoice() {
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    TfrmOptions& dialog = OpenOptions(*window);
    dialog.sCacheSize->setValue(16);
    QCOMPARE(dialog.Label3->text(), QStringLiteral("16"));
    QTest::mouseClick(dialog.bTAO, Qt::LeftButton);
    // Each click flips a box from its starting state: underrun protection goes from on to off, and
    // the other four go from off to on.
    for (QCheckBox* box : {dialog.cUnderrunProtection, dialog.cCloseDisc, dialog.cTestWrite, dialog.cOPC, dialog.cEject})
      QTest::mouseClick(box, Qt::LeftButton);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    // 16 MiB is 16 * 1048576 = 16777216 bytes; the single false is underrun protection, switched
    // off above.
    QCOMPARE(SettingsOf(*window), (BurnerSettings{wmTAO, 16777216, false, true, true, true, true}));
    QTRY_VERIFY(window->frmOptions.isNull());  // destroyed once closed
  }

  void TheToggleButtonsFormOneGroup() {
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    TfrmOptions& dialog = OpenOptions(*window);
    QTest::mouseClick(dialog.bTAO, Qt::LeftButton);
    QVERIFY(dialog.bTAO->isChecked() && !dialog.bSAO->isChecked() && !dialog.bDAO->isChecked());
    // A checked button in an exclusive group ignores a second click, so one write method stays
    // chosen.
    QTest::mouseClick(dialog.bTAO, Qt::LeftButton);  // stays pressed
    QVERIFY(dialog.bTAO->isChecked());
    QTest::mouseClick(dialog.bDAO, Qt::LeftButton);
    QVERIFY(dialog.bDAO->isChecked() && !dialog.bTAO->isChecked());
    // Return must act like a click on OK, which is why the method can be read from the burner
    // straight after.
    QTest::keyClick(&dialog, Qt::Key_Return);  // OK is the default button
    QCOMPARE(window->pyx().WriteMethod(), wmDAO);
  }

  void ADriveThatRefusesDiscAtOnce() {
    VirtualDrives drives({kNoDiscAtOnce});
    auto window = drives.ShowWindow();
    // Two bits are set, one for each accepted type, and disc at once has none.
    QCOMPARE(window->pyx().SupportedWriteMethods(), 0x06);
    {
      TfrmOptions& dialog = OpenOptions(*window);
      QVERIFY(!dialog.bDAO->isEnabled() && dialog.bSAO->isEnabled() && dialog.bTAO->isEnabled());
      QVERIFY(dialog.bSAO->isChecked() && !dialog.bDAO->isChecked());
      // Cancelled here and waited for below, so that the next opening builds a new dialog from the
      // burner's changed method.
      dialog.Button2Click();
    }
    QTRY_VERIFY(window->frmOptions.isNull());
    // Chosen before: shown pressed though disabled, and OK keeps it.
    window->pyx().SetWriteMethod(wmDAO);
    TfrmOptions& dialog = OpenOptions(*window);
    QVERIFY(dialog.bDAO->isChecked() && !dialog.bDAO->isEnabled());
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(window->pyx().WriteMethod(), wmDAO);
  }

  void CacheSizesShowInWholeMiBWithinTheSlider_data() {
    QTest::addColumn<qint64>("cache");
    QTest::addColumn<int>("shown");
    // 100 MiB lies past the slider's maximum and is held at 64. In the next row half a MiB is
    // dropped, not rounded up: 5.5 shows as 5.
    QTest::newRow("above 64 MiB") << qint64{100 * kMiB} << 64;
    QTest::newRow("a part of a MiB") << qint64{5 * kMiB + kMiB / 2} << 5;
  }

  void CacheSizesShowInWholeMiBWithinTheSlider() {
    QFETCH(qint64, cache);
    QFETCH(int, shown);
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    window->pyx().SetCacheSize(cache);
    TfrmOptions& dialog = OpenOptions(*window);
    QCOMPARE(dialog.sCacheSize->value(), shown);
    QCOMPARE(dialog.Label3->text(), QString::number(shown));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    // OK stores what the slider shows, even if nobody moved it, so 5.5 MiB in the burner becomes 5
    // * 1048576 = 5242880 bytes.
    QCOMPARE(window->pyx().CacheSize(), shown * kMiB);
  }

  void CancelEscAndTheCloseBoxCopyNothing_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
  }

  void CancelEscAndTheCloseBoxCopyNothing() {
    QFETCH(int, way);
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    // The settings are compared as a whole, so a single field that slipped through on one of the
    // three ways out would show.
    const BurnerSettings before = SettingsOf(*window);
    {
      TfrmOptions& dialog = OpenOptions(*window);
      // Cache size, write method and all five boxes are changed first, because leaving an
      // untouched dialog would prove nothing about what is copied.
      dialog.sCacheSize->setValue(32);
      QTest::mouseClick(dialog.bTAO, Qt::LeftButton);
      for (QCheckBox* box :
           {dialog.cUnderrunProtection, dialog.cCloseDisc, dialog.cTestWrite, dialog.cOPC, dialog.cEject})
        QTest::mouseClick(box, Qt::LeftButton);
      if (way == 0) QTest::mouseClick(dialog.Button2, Qt::LeftButton);
      if (way == 1) QTest::keyClick(&dialog, Qt::Key_Escape);
      if (way == 2) QVERIFY(dialog.close());
    }
    QTRY_VERIFY(window->frmOptions.isNull());
    QVERIFY(SettingsOf(*window) == before);
    QVERIFY(!std::filesystem::exists(drives.SettingsFile()));  // nothing saved either

    // The next opening starts from a fresh dialog filled from the burner.
    TfrmOptions& again = OpenOptions(*window);
    // The abandoned 32 is gone and 4 MiB is back, which shows that the dialog keeps no values
    // between openings.
    QCOMPARE(again.sCacheSize->value(), 4);
    QVERIFY(again.bSAO->isChecked() && again.cUnderrunProtection->isChecked() && !again.cEject->isChecked());
  }

  void WithoutADriveTheDialogStillOpens() {
    VirtualDrives drives;
    AspiProvider::Instance().SetSearchOrder([] { return std::vector<std::string>{"/nonexistent/libnone.so"}; });
    auto window = std::make_unique<TestForm>();
    window->show();
    if (window->cbDrives->count() != 0) QSKIP("this machine has a drive of its own");
    TfrmOptions& dialog = OpenOptions(*window);
    QVERIFY(dialog.isVisible());
    // Without a drive no write method is offered, yet the stored one stays checked and OK hands it
    // back unchanged.
    QVERIFY(!dialog.bDAO->isEnabled() && !dialog.bSAO->isEnabled() && !dialog.bTAO->isEnabled());
    QVERIFY(dialog.bSAO->isChecked());
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(window->pyx().WriteMethod(), wmSAO);
  }
};

QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"
