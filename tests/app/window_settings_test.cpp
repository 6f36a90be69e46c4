// The settings the window keeps between runs, and the eject after a burn or an erase.
#include <QFileSystemModel>
#include <QSettings>
#include <QTest>

#include <filesystem>

#include "support/wave_file_writer.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr std::int64_t kMiB = 1048576;

// What a window holds when nothing was saved: session at once, a 4 MiB cache given in bytes, and
// the first flag alone set. OkSavesAndTheNextStartReadsThem clicks each box once, so it expects
// all five flags turned round.
constexpr BurnerSettings kFirstStart{wmSAO, 4 * kMiB, true, false, false, false, false};

// Goes through the dialog as a user would: open it, tick the box, confirm with Button1. A QVERIFY
// that fails here marks the test as failed but returns from this helper only, so the caller still
// runs on.
void TickEjectAfter(TForm1& window) {
  QTest::mouseClick(window.bAdvance, Qt::LeftButton);
  QVERIFY(window.frmOptions);
  window.frmOptions->cEject->setChecked(true);
  QTest::mouseClick(window.frmOptions->Button1, Qt::LeftButton);
  QVERIFY(window.EjectAfter());
}

// Compares whole lines, not parts of them: a log with ">>> ERASE PROCESS DONE WITH ERROR" does not
// count as having ">>> ERASE PROCESS DONE".
bool LogHas(const TForm1& window, const char* line) {
  return LogLines(window).contains(QString::fromLatin1(line));
}

}  // namespace

class WindowSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void TheFirstStartUsesTheWindowsOwnValues() {
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    QVERIFY(SettingsOf(*window) == kFirstStart);
    QCOMPARE(window->cbSpeed->currentText(), QStringLiteral("Max"));
    QVERIFY(window->messages.isEmpty());
  }

  void OkSavesAndTheNextStartReadsThem() {
    // Declared outside the inner block: the first window is gone at its end, while the settings
    // file stays for the second one to read.
    VirtualDrives drives;
    {
      auto window = drives.ShowWindow();
      QTest::mouseClick(window->bAdvance, Qt::LeftButton);
      TfrmOptions& dialog = *window->frmOptions;
      QTest::mouseClick(dialog.bTAO, Qt::LeftButton);
      // The box counts in MiB and the store in bytes: 16 becomes 16 * 1048576 = 16777216.
      dialog.sCacheSize->setValue(16);
      for (QCheckBox* box :
           {dialog.cUnderrunProtection, dialog.cCloseDisc, dialog.cTestWrite, dialog.cOPC, dialog.cEject})
        QTest::mouseClick(box, Qt::LeftButton);
      QTest::mouseClick(dialog.Button1, Qt::LeftButton);
      // On disc at once: a window that ends without closing keeps what OK chose.
      QVERIFY(std::filesystem::exists(drives.SettingsFile()));
      QSettings store(Q(drives.SettingsFile()), QSettings::IniFormat);
      QCOMPARE(store.value("burner/cache_size").toLongLong(), 16 * kMiB);
    }
    auto window = drives.ShowWindow();
    QVERIFY(SettingsOf(*window) == (BurnerSettings{wmTAO, 16 * kMiB, false, true, true, true, true}));
  }

  void ClosingKeepsTheSpeedTheSizesAndTheFolder() {
    // 16x, 8x, 4x; not a DVD-RAM writer, whose speeds are read as 1x.
    VirtualDrives drives({"write_capabilities = 0x17\nwrite_speeds = 2822, 1411, 706"});
    drives.folder.WriteFile("music/album/a.wav", "");
    const QString album = Q(drives.folder / "music" / "album");
    {
      auto window = drives.ShowWindow();
      window->cbSpeedDropDown();
      window->cbSpeed->setCurrentIndex(window->cbSpeed->findText(QStringLiteral("8x")));
      QCOMPARE(window->cbSpeed->currentText(), QStringLiteral("8x"));
      window->resize(760, 560);
      static_cast<QFileSystemModel*>(window->lbFiles->model())->setRootPath(album);
      QVERIFY(window->close());
    }
    auto window = drives.ShowWindow();
    QCOMPARE(window->cbSpeed->currentText(), QStringLiteral("8x"));
    QCOMPARE(window->size(), QSize(760, 560));
    QCOMPARE(static_cast<QFileSystemModel*>(window->lbFiles->model())->rootPath(), album);
    // Closing keeps the window's own values; the burner settings, not confirmed with OK here,
    // still read as on a first start.
    QVERIFY(SettingsOf(*window) == kFirstStart);
  }

  // Qt runs NonsenseFallsBackWithoutAWord once for each row and hands it the columns by name, so
  // these names must match its QFETCH lines.
  void NonsenseFallsBackWithoutAWord_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("testWrite");
    // The fallback works value by value: test_write=true survives although its neighbours are
    // unusable, hence the true in the second column.
    QTest::newRow("out of range, with one good value")
        << "[burner]\nwrite_method=7\ncache_size=-1\nunderrun_protection=banana\ntest_write=true\n"
           "[window]\neject_after=2\nspeed=fast\nsize=@Size(1 1)\nlast_folder=/nonexistent/folder\n"
        << true;
    QTest::newRow("not numbers") << "[burner]\nwrite_method=dao\ncache_size=4 MiB\nperform_opc=\n" << false;
    // Values that a cut to 32 bits would make look harmless: 1099511627776 is 2^40 and would
    // become 0, 4294967297 is 2^32 + 1 and would become 1.
    QTest::newRow("too large") << "[burner]\ncache_size=1099511627776\nwrite_method=4294967297\n" << false;
    QTest::newRow("not a settings file") << "\x01\x02\xff[[[\n=\n" << false;
  }

  void NonsenseFallsBackWithoutAWord() {
    QFETCH(QString, file);
    QFETCH(bool, testWrite);
    VirtualDrives drives;
    drives.folder.WriteFile("config/corvane/corvane.conf", file.toStdString());
    auto window = drives.ShowWindow();
    BurnerSettings expected = kFirstStart;
    expected.testWrite = testWrite;
    QVERIFY(SettingsOf(*window) == expected);
    QCOMPARE(window->cbSpeed->currentText(), QStringLiteral("Max"));
    QVERIFY(window->messages.isEmpty());
  }

  void AnUnreadableStoreFallsBack() {
    VirtualDrives drives;
    // A folder where the file should be: nothing can be read from it.
    std::filesystem::create_directories(drives.SettingsFile());
    auto window = drives.ShowWindow();
    QVERIFY(SettingsOf(*window) == kFirstStart);
    QVERIFY(window->messages.isEmpty());
  }

  void AnEraseWithoutErrorEjectsTheDisc() {
    VirtualDrives drives({"medium = cd-rw\nminimal_blank_ms = 1000"});
    auto window = drives.ShowWindow();
    TickEjectAfter(*window);
    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    const QStringList log = LogLines(*window);
    const auto done = log.indexOf(QStringLiteral(">>> ERASE PROCESS DONE"));
    QVERIFY(done >= 0);
    // The eject must be the very next line. If it were missing, indexOf would give -1, which
    // cannot equal done + 1 once done is known to be at least 0.
    QCOMPARE(log.indexOf(QStringLiteral(">>> EJECT MEDIUM COMMAND DONE.")), done + 1);
    window->bReadyClick();  // the tray is open now
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> DRIVE IS NOT READY "));
  }

  void AFailedEraseOrAnUntickedBoxLeavesTheDisc() {
    {
      // 0xA1 is the BLANK command; the drive refuses it with an illegal request, so the erase ends
      // with an error.
      VirtualDrives drives({"medium = cd-rw\nreject = 0xA1, 5/24/00"});
      auto window = drives.ShowWindow();
      TickEjectAfter(*window);
      QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
      QVERIFY(WaitUntilIdle(*window));
      // Leaves time for an eject that comes late: its absence means little if the log is read too
      // early.
      QTest::qWait(100);
      QVERIFY(LogHas(*window, ">>> ERASE PROCESS DONE WITH ERROR"));
      QVERIFY(!LogHas(*window, ">>> EJECT MEDIUM COMMAND DONE."));
    }
    // A new set of drives with its own settings file, so the tick from the block above does not
    // carry over.
    VirtualDrives drives({"medium = cd-rw\nminimal_blank_ms = 1000"});
    auto window = drives.ShowWindow();
    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    QVERIFY(LogHas(*window, ">>> ERASE PROCESS DONE"));
    QVERIFY(!LogHas(*window, ">>> EJECT MEDIUM COMMAND DONE."));
  }

  void ABurnWithoutErrorEjectsTheDisc() {
    VirtualDrives drives;
    // 75 sectors of 2352 bytes are 176400 bytes, one second of CD audio.
    drives.folder.WriteFile("a.wav", MakeWave(PatternBytes(75 * 2352, 1)));
    auto window = drives.ShowWindow();
    TickEjectAfter(*window);
    DropFromFileManager(*window, {Q(drives.folder / "a.wav")});
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    const QStringList log = LogLines(*window);
    const auto done = log.indexOf(QStringLiteral(">>> WRITE PROCESS DONE"));
    QVERIFY2(done >= 0, qPrintable(log.join('\n')));
    QCOMPARE(log.indexOf(QStringLiteral(">>> EJECT MEDIUM COMMAND DONE.")), done + 1);
  }
};

QTEST_MAIN(WindowSettingsTest)
#include "window_settings_test.moc"
