#include <QLocale>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "drive/speed_conversion.h"
#include "support/wave_file_writer.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr std::size_t kSector = 2352;
constexpr std::size_t kPregap = 150 * kSector;
// A WAV compilation's first track: the disc's two seconds, then the track's own two-second pregap.
constexpr std::size_t kFirstWaveTrack = 2 * kPregap;

QString Q(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// A WAVE file of `sectors` sectors of distinct audio; returns its samples.
std::vector<std::uint8_t> WriteAudio(const TempFolder& folder, const std::string& name, std::size_t sectors,
                                     std::uint32_t seed) {
  const auto samples = PatternBytes(sectors * kSector, seed);
  folder.WriteFile(name, MakeWave(samples));
  return Bytes(samples);
}

bool HoldsAt(const std::vector<std::uint8_t>& image, std::size_t offset,
             const std::vector<std::uint8_t>& bytes) {
  return image.size() >= offset + bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), image.begin() + offset);
}

// The drive commands and the drive choice are off while a burn or an erase runs.
QList<QWidget*> DriveControls(const TForm1& window) {
  return {window.bBurn,        window.bLoad,    window.bEject,       window.bReady,
          window.SpeedButton1, window.bCErase,  window.SpeedButton2, window.cbDrives,
          window.cbSpeed,      window.bAdvance, window.bRescan};
}

bool AllEnabled(const TForm1& window, bool enabled) {
  const auto controls = DriveControls(window);
  return std::all_of(controls.begin(), controls.end(), [&](QWidget* w) { return w->isEnabled() == enabled; });
}

void ChooseSpeed(TForm1& window, const QString& speed) {
  window.cbSpeed->showPopup();
  window.cbSpeed->hidePopup();
  window.cbSpeed->setCurrentIndex(window.cbSpeed->findText(speed));
  QCOMPARE(window.cbSpeed->currentText(), speed);
}

}  // namespace

class WindowBurnTest : public QObject {
  Q_OBJECT

 private slots:
  void WaveCompilationBurnsFromTheWindow() {
    // Real time at 2x: the burn lasts long enough for the progress timer to run.
    VirtualDrives drives({"real_time = yes\nwrite_capabilities = 0x17\nwrite_speeds = 1411, 706, 353"});
    const auto first = WriteAudio(drives.folder, "a.wav", 150, 1);
    const auto second = WriteAudio(drives.folder, "b.wav", 75, 2);
    auto window = drives.ShowWindow();
    DropFromFileManager(*window, {Q(drives.folder / "a.wav"), Q(drives.folder / "b.wav")});
    ChooseSpeed(*window, QStringLiteral("2x"));
    QList<int> progress;
    connect(window->pcd, &QProgressBar::valueChanged, this, [&](int value) { progress << value; });

    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(window->Busy());
    QVERIFY(window->Timer1->isActive());
    QVERIFY(AllEnabled(*window, false));
    QCOMPARE(window->Label6->text(), QStringLiteral(" CD Progress : "));
    QVERIFY(LogLines(*window).contains(QStringLiteral(">>> STARTING BURNCD ON ") +
                                       QString::fromStdString(window->pyx().SelectedEntry())));

    QVERIFY(WaitUntilIdle(*window));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> WRITE PROCESS DONE"));
    QVERIFY(AllEnabled(*window, true));
    QVERIFY(!window->Timer1->isActive());
    QCOMPARE(window->pcd->value(), window->pcd->maximum());  // full after success
    QVERIFY2(std::any_of(progress.begin(), progress.end(), [](int v) { return v > 0; }),
             "the progress never moved");
    QCOMPARE(window->pcd->maximum(), static_cast<int>(window->pyx().TotalBytes() / 1024));
    QVERIFY2(window->lSize->text().endsWith(QStringLiteral(" MB")), qPrintable(window->lSize->text()));

    const auto image = drives.DiscImage();
    QVERIFY(HoldsAt(image, kFirstWaveTrack, first));
    QVERIFY(HoldsAt(image, kFirstWaveTrack + first.size() + kPregap, second));
    // The chosen speed is the one the drive was set to before writing.
    const QString speed = QStringLiteral("%1 %2")
                              .arg(KbpsFromSpeedFactor(2) >> 8, 2, 16, QLatin1Char('0'))
                              .arg(KbpsFromSpeedFactor(2) & 0xFF, 2, 16, QLatin1Char('0'))
                              .toUpper();
    QString lastSpeed;
    for (const std::string& line : drives.Trace()) {
      const QString text = QString::fromStdString(line).toUpper();
      if (text.contains(QStringLiteral("| BB "))) lastSpeed = text;
      if (text.contains(QStringLiteral("| 2A "))) break;
    }
    QVERIFY2(lastSpeed.section(QLatin1Char('|'), 1, 1).simplified().section(QLatin1Char(' '), 4, 5) == speed,
             qPrintable(lastSpeed));
  }

  void OnlyTickedItemsAreBurned() {
    VirtualDrives drives;
    WriteAudio(drives.folder, "a.wav", 75, 1);
    const auto second = WriteAudio(drives.folder, "b.wav", 75, 2);
    auto window = drives.ShowWindow();
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QCOMPARE(window->messages, QStringList{"Add atleast one Wave file or load .cue file"});

    DropFromFileManager(*window, {Q(drives.folder / "a.wav"), Q(drives.folder / "b.wav")});
    window->clBox->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    window->clBox->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QCOMPARE(window->messages.size(), 2);
    QVERIFY(!window->Busy());

    window->clBox->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> WRITE PROCESS DONE"));
    const auto image = drives.DiscImage();
    QVERIFY(HoldsAt(image, kFirstWaveTrack, second));
    QCOMPARE(image.size(), kFirstWaveTrack + second.size());

    // The sizes in the user's locale: 882000 bytes are 0.84 MiB.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    window->Timer1Timer();
    QLocale::setDefault(QLocale::c());
    QCOMPARE(window->lSize->text(), QStringLiteral("0,84/0,84 MB"));
    QCOMPARE(window->pcd->value(), 861);  // KiB written
    QCOMPARE(window->pcd->maximum(), 861);
  }

  void FileGoneSinceItWasListedStopsTheBurn() {
    VirtualDrives drives;
    WriteAudio(drives.folder, "a.wav", 75, 1);
    WriteAudio(drives.folder, "b.wav", 75, 2);
    auto window = drives.ShowWindow();
    DropFromFileManager(*window, {Q(drives.folder / "a.wav"), Q(drives.folder / "b.wav")});
    std::filesystem::remove(drives.folder / "b.wav");
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(!window->Busy());
    QCOMPARE(
        LogLines(*window).last(),
        QStringLiteral(">>> NOT A VALID WAVE FILE \"%1\" <CAN'T OPEN FILE \"%1\": NO SUCH FILE OR DIRECTORY>")
            .arg(Q(drives.folder / "b.wav")));
    QVERIFY(drives.DiscImage().empty());
  }

  void CueSheetBurnsFromTheWindow() {
    VirtualDrives drives;
    const auto audio = WriteAudio(drives.folder, "a.wav", 100, 3);
    const auto cue =
        drives.folder.WriteFile("a.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    auto window = drives.ShowWindow();
    window->cueFile = Q(cue);
    window->SpeedButton2Click();
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> WRITE PROCESS DONE"));
    QVERIFY(HoldsAt(drives.DiscImage(), kPregap, audio));
  }

  void CueSheetThatNoLongerLoadsIsNotBurned() {
    VirtualDrives drives;
    WriteAudio(drives.folder, "a.wav", 75, 1);
    WriteAudio(drives.folder, "b.wav", 75, 2);
    const auto cue =
        drives.folder.WriteFile("two.cue",
                                "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                "FILE \"b.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    auto window = drives.ShowWindow();
    window->cueFile = Q(cue);
    window->SpeedButton2Click();
    std::filesystem::remove(drives.folder / "b.wav");  // half of it would still load

    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(!window->Busy());
    const QStringList lines = LogLines(*window);
    QVERIFY2(lines.last().startsWith(QStringLiteral(">>> ERROR LOADING CUE FILE AT LINE # 4 <")),
             qPrintable(lines.last()));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("STARTING BURNCD")));
    QVERIFY(drives.DiscImage().empty());
  }

  void ClosingDuringABurnAsksThenStopsIt() {
    VirtualDrives drives({"real_time = yes\nwrite_speeds = 353"});
    WriteAudio(drives.folder, "a.wav", 600, 1);
    auto window = drives.ShowWindow();
    DropFromFileManager(*window, {Q(drives.folder / "a.wav")});
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(window->Busy());

    window->answer = false;
    QVERIFY(!window->close());
    QCOMPARE(window->questions.size(), 1);
    QVERIFY(window->Busy());

    // The writer still closes the disc: the window stays, its controls off, and says why.
    window->answer = true;
    QVERIFY(!window->close());
    QCOMPARE(window->questions, (QStringList{"Stop the burn and quit?", "Stop the burn and quit?"}));
    QVERIFY(window->isVisible() && window->WaitingToClose());
    QVERIFY(!window->Panel5->isEnabled() && !window->Panel7->isEnabled() && !window->clBox->isEnabled());
    QCOMPARE(window->lStatus->text(), QStringLiteral("Stopping the burn: waiting for the drive to close the disc"));
    QVERIFY(!window->close());  // asked again meanwhile: no second question
    QCOMPARE(window->questions.size(), 2);

    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 60000);
    QVERIFY(!window->Busy());
    QVERIFY2(LogLines(*window).last().startsWith(QStringLiteral(">>> WRITE PROCESS DONE WITH ERROR ")),
             qPrintable(LogLines(*window).last()));
  }
};

QTEST_MAIN(WindowBurnTest)
#include "window_burn_test.moc"
