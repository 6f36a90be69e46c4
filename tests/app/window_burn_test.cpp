/*
 * Drives the main window through burns, a quick erase and refusals on virtual drives, then
 * compares what the window says with what reached the disc image. A test sets up the drives,
 * writes its audio into their folder, shows the window, fills the list by a drop or a cue sheet
 * and clicks bBurn. The click only starts the job, so a test that expects one waits for it to end
 * before reading the final log line or the image. The samples returned by WriteAudio are then
 * looked for at exact byte offsets.
 */
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "drive/speed_conversion.h"
#include "support/wave_file_writer.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// One sector of CD audio: 44100 samples a second of 4 bytes each, split over 75 sectors, makes
// 2352 bytes.
constexpr std::size_t kSector = 2352;
// Two seconds at 75 sectors a second: 150 sectors, or 352800 bytes.
constexpr std::size_t kPregap = 150 * kSector;
// A WAV compilation's first track: the disc's two seconds, then the track's own two-second pregap.
constexpr std::size_t kFirstWaveTrack = 2 * kPregap;

// A WAVE file of `sectors` sectors of distinct audio; returns its samples.
std::vector<std::uint8_t> WriteAudio(const TempFolder& folder, const std::string& name, std::size_t sectors,
                                     std::uint32_t seed) {
  // The samples are returned without the WAVE header, because the disc holds bare audio and the
  // tests compare against that.
  const auto samples = PatternBytes(sectors * kSector, seed);
  folder.WriteFile(name, MakeWave(samples));
  return Bytes(samples);
}

// The size is tested first, since std::equal would otherwise read past the end of a short image.
// An empty or truncated image gives false.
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

// With false this asks that every control is off, which is stricter than "not all are on": a mixed
// state fails for both values.
bool AllEnabled(const TForm1& window, bool enabled) {
  const auto controls = DriveControls(window);
  return std::all_of(controls.begin(), controls.end(), [&](QWidget* w) { return w->isEnabled() == enabled; });
}

// Opens and closes the list before searching it, as a user picking a speed would. An unknown speed
// gives index -1 and an empty current text, which the comparison reports. A failed QCOMPARE leaves
// only this helper, so the calling test runs on but is still marked as failed.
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
    // Real time at 2x with a small drive buffer: the burn lasts long enough for the progress timer
    // to see both tracks.
    VirtualDrives drives({"real_time = yes\nbuffer_kb = 256\nwrite_capabilities = 0x17\nwrite_speeds = 1411, 706, 353"});
    const auto first = WriteAudio(drives.folder, "a.wav", 150, 1);
    const auto second = WriteAudio(drives.folder, "b.wav", 450, 2);
    auto window = drives.ShowWindow();
    DropFromFileManager(*window, {Q(drives.folder / "a.wav"), Q(drives.folder / "b.wav")});
    ChooseSpeed(*window, QStringLiteral("2x"));
    QList<int> progress;
    // The recorders are connected before the click, so that no early value is missed.
    connect(window->pcd, &QProgressBar::valueChanged, this, [&](int value) { progress << value; });
    QStringList statuses;
    QStringList titles;
    // Samples the status line at each tick, because the track, speed and time left shown during
    // the burn have been replaced by the outcome when the test looks again.
    connect(window->Timer1, &QTimer::timeout, this, [&] { statuses << window->lStatus->text(); });
    connect(window.get(), &QWidget::windowTitleChanged, this, [&](const QString& title) { titles << title; });

    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    // mouseClick delivers its events before it returns, so the window must already count as busy
    // and have its controls off when the click handler ends.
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
    QVERIFY(window->pcd->isTextVisible());
    // The outcome stays in the status line, with the time taken; the title is the program's again.
    QVERIFY2(QRegularExpression(QStringLiteral("^Burn finished in \\d+:\\d\\d$")).match(window->lStatus->text()).hasMatch(),
             qPrintable(window->lStatus->text()));
    QCOMPARE(window->windowTitle(), QStringLiteral("Corvane"));
    // Meanwhile: the track, the speed and the time left beside the bar, the percentage in the title.
    const QString seen = statuses.join(QLatin1Char('\n'));
    QVERIFY2(seen.contains(QStringLiteral("Track 1 of 2")) && seen.contains(QStringLiteral("Track 2 of 2")),
             qPrintable(seen));
    QVERIFY2(QRegularExpression(QStringLiteral("\\d+\\.\\dx, \\d+\\.\\d MB/s")).match(seen).hasMatch(), qPrintable(seen));
    QVERIFY2(QRegularExpression(QStringLiteral("\\d+:\\d\\d left")).match(seen).hasMatch(), qPrintable(seen));
    QVERIFY2(std::any_of(titles.begin(), titles.end(),
                         [](const QString& t) {
                           // Accepts 1 to 99 without a leading zero: "7%" and "42%" match, while
                           // "0%" and "100%" do not. So a title from the middle of the burn must
                           // have been seen.
                           return QRegularExpression(QStringLiteral("^[1-9]\\d?% \u2013 Corvane$")).match(t).hasMatch();
                         }),
             qPrintable(titles.join(QLatin1Char('|'))));
    QVERIFY2(std::any_of(progress.begin(), progress.end(), [](int v) { return v > 0; }),
             "the progress never moved");
    // The bar counts in KiB and not in bytes, which keeps the number of a full disc well inside an
    // int.
    QCOMPARE(window->pcd->maximum(), static_cast<int>(window->pyx().TotalBytes() / 1024));
    QVERIFY2(window->lSize->text().endsWith(QStringLiteral(" MB")), qPrintable(window->lSize->text()));

    const auto image = drives.DiscImage();
    QVERIFY(HoldsAt(image, kFirstWaveTrack, first));
    // The second track starts after the first one's audio and its own pregap: 705600 + 352800 +
    // 352800 = byte 1411200.
    QVERIFY(HoldsAt(image, kFirstWaveTrack + first.size() + kPregap, second));
    // The chosen speed is the one the drive was set to before writing.
    const QString speed = QStringLiteral("%1 %2")
                              .arg(KbpsFromSpeedFactor(2) >> 8, 2, 16, QLatin1Char('0'))
                              .arg(KbpsFromSpeedFactor(2) & 0xFF, 2, 16, QLatin1Char('0'))
                              .toUpper();
    QString lastSpeed;
    // Keeps the last SET CD SPEED command (BB) ahead of the first WRITE (2A). Speeds set after
    // writing began do not count, and if none was set before, lastSpeed stays empty and the check
    // fails.
    for (const std::string& line : drives.Trace()) {
      const QString text = QString::fromStdString(line).toUpper();
      if (text.contains(QStringLiteral("| BB "))) lastSpeed = text;
      if (text.contains(QStringLiteral("| 2A "))) break;
    }
    // The second field between bars holds the command bytes. Counted from 0, bytes 4 and 5 are the
    // write speed; bytes 2 and 3 are the read speed and are not compared.
    QVERIFY2(lastSpeed.section(QLatin1Char('|'), 1, 1).simplified().section(QLatin1Char(' '), 4, 5) == speed,
             qPrintable(lastSpeed));
  }

  void OnlyTickedItemsAreBurned() {
    VirtualDrives drives;
    WriteAudio(drives.folder, "a.wav", 75, 1);
    const auto second = WriteAudio(drives.folder, "b.wav", 75, 2);
    auto window = drives.ShowWindow();
    // Clicked with an empty list first. Further down, a list with every item unticked has to be
    // refused in the same way, with a second message and no job.
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QCOMPARE(window->messages, QStringList{"Add atleast one Wave file or load .cue file"});

    DropFromFileManager(*window, {Q(drives.folder / "a.wav"), Q(drives.folder / "b.wav")});
    window->clBox->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    window->clBox->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QCOMPARE(window->messages.size(), 2);
    QVERIFY(!window->Busy());

    // With only b.wav ticked, it takes the place of the first track, although it is second in the
    // list.
    window->clBox->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> WRITE PROCESS DONE"));
    const auto image = drives.DiscImage();
    QVERIFY(HoldsAt(image, kFirstWaveTrack, second));
    // The exact size proves that nothing of a.wav was added: 705600 + 176400 = 882000 bytes.
    QCOMPARE(image.size(), kFirstWaveTrack + second.size());

    // The sizes in the user's locale: 882000 bytes are 0.84 MiB.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    window->Timer1Timer();
    QLocale::setDefault(QLocale::c());
    QCOMPARE(window->lSize->text(), QStringLiteral("0,84/0,84 MB"));
    // 882000 / 1024 = 861.3, cut down to 861 for both the value and the maximum.
    QCOMPARE(window->pcd->value(), 861);  // KiB written
    QCOMPARE(window->pcd->maximum(), 861);
  }

  void FileGoneSinceItWasListedStopsTheBurn() {
    VirtualDrives drives;
    WriteAudio(drives.folder, "a.wav", 75, 1);
    WriteAudio(drives.folder, "b.wav", 75, 2);
    auto window = drives.ShowWindow();
    DropFromFileManager(*window, {Q(drives.folder / "a.wav"), Q(drives.folder / "b.wav")});
    // Removed after the drop, so the list still names b.wav and the click has to notice that it is
    // gone. a.wav is intact, yet not even that may be burned.
    std::filesystem::remove(drives.folder / "b.wav");
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(!window->Busy());
    // A single arg() call fills both places, since it replaces every occurrence of the
    // lowest-numbered marker.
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
    // The path has to be set before SpeedButton2Click, the call that loads the sheet.
    window->cueFile = Q(cue);
    window->SpeedButton2Click();
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> WRITE PROCESS DONE"));
    // The sheet gives its track no pregap of its own, so the audio follows the disc's two seconds
    // directly, at byte 352800. A dropped WAVE file would start at kFirstWaveTrack.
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

  void FailedBurnSaysWhyUntilTheNextJob() {
    VirtualDrives drives({"medium_error = 200"});
    WriteAudio(drives.folder, "a.wav", 300, 1);
    auto window = drives.ShowWindow();
    DropFromFileManager(*window, {Q(drives.folder / "a.wav")});
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    // Cuts the fixed prefix off to leave the bare reason, which the status line must repeat word
    // for word at its end. The next check makes sure the prefix was really there.
    const QString error = LogLines(*window).last().mid(QStringLiteral(">>> WRITE PROCESS DONE WITH ERROR ").size());
    QVERIFY2(LogLines(*window).last().startsWith(QStringLiteral(">>> WRITE PROCESS DONE WITH ERROR ")), qPrintable(error));
    QVERIFY2(window->lStatus->text().startsWith(QStringLiteral("Burn failed after ")) &&
                 window->lStatus->text().endsWith(QStringLiteral(": ") + error),
             qPrintable(window->lStatus->text()));
    // A failed burn empties the bar, where a finished one leaves it full.
    QCOMPARE(window->pcd->value(), 0);
    QCOMPARE(window->windowTitle(), QStringLiteral("Corvane"));
  }

  // Each row fills either message or question, never both: a disc that cannot be used is refused
  // with a message, and a recorded CD-RW is offered for erasing.
  void BurnOnAnUnfitDiscSaysWhy_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("eject");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("question");
    // A disc with one closed session holding a single 300-sector audio track. The rows put their
    // own medium line in front, so CD-R and CD-RW differ in nothing else.
    const QString recorded = QStringLiteral(
        "capacity 359849\ntray closed\nfinalized yes\nspoiled no\nformatted no\n"
        "session 1 closed leadout 450\ntrack 1 start 0 end 300 control 0 mode audio\nindex 0 -150\nindex 1 0\n");
    QTest::newRow("tray open") << "" << "" << true
                               << "There is no disc in the drive, or its tray is open.\nInsert a blank CD-R or "
                                  "CD-RW and close the tray." << "";
    QTest::newRow("closed CD-R") << "" << "medium cd-r\n" + recorded << false
                                 << "The disc in the drive is closed: nothing more can be written on it.\nInsert "
                                    "a blank CD-R or CD-RW." << "";
    QTest::newRow("CD-ROM") << "medium = cd-rom" << "" << false
                            << "An audio CD cannot be written on the disc in the drive (CD-ROM).\nInsert a blank "
                               "CD-R or CD-RW." << "";
    QTest::newRow("recorded CD-RW") << "" << "medium cd-rw\n" + recorded << false << ""
                                    << "The rewritable disc in the drive is not blank. Quick erase it now?";
  }

  void BurnOnAnUnfitDiscSaysWhy() {
    QFETCH(QString, drive);
    QFETCH(QString, layout);
    QFETCH(bool, eject);
    QFETCH(QString, message);
    QFETCH(QString, question);
    VirtualDrives drives({drive.toStdString()});
    // Written before the window is shown, so the recorded disc is in place by the time the window
    // first deals with the drive.
    if (!layout.isEmpty()) drives.folder.WriteFile("drive0/layout.txt", layout.toStdString());
    WriteAudio(drives.folder, "a.wav", 75, 1);
    auto window = drives.ShowWindow();
    if (eject) window->bEjectClick();
    DropFromFileManager(*window, {Q(drives.folder / "a.wav")});
    // Yes is the answer to whatever is asked. In the rows with a message, the empty list of
    // questions shows that it was not used.
    window->answer = true;
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QCOMPARE(window->messages, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(window->questions, question.isEmpty() ? QStringList{} : QStringList{question});
    // Yes to the erase starts the quick erase; nothing else starts a job.
    QCOMPARE(window->Busy(), !question.isEmpty());
    if (window->Busy()) {
      QVERIFY(window->EraseTimer->isActive());
      QVERIFY(WaitUntilIdle(*window));
      QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> ERASE PROCESS DONE"));
    }
    // The recorded track may still be there with its 300 sectors, but not a.wav: burning it would
    // give 300 + 75 = 375 sectors.
    QVERIFY(drives.DiscImage().size() <= 300 * kSector);
  }

  void ClosingDuringABurnAsksThenStopsIt() {
    // At 2x, the only speed offered, 300 + 600 sectors take about 6 seconds, so the burn is still
    // running through the close attempts below.
    VirtualDrives drives({"real_time = yes\nwrite_speeds = 353"});
    WriteAudio(drives.folder, "a.wav", 600, 1);
    auto window = drives.ShowWindow();
    DropFromFileManager(*window, {Q(drives.folder / "a.wav")});
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(window->Busy());

    window->answer = false;
    // close() returns false when the window ignores the close event. After a No, the burn must go
    // on as if nothing had been asked.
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

    // The window has to close by itself once the stopped burn has ended, with no further call to
    // close(). The macro keeps handling events while it waits, for up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 60000);
    QVERIFY(!window->Busy());
    // A burn stopped by the user is logged as one that ended with an error, not as a finished
    // disc.
    QVERIFY2(LogLines(*window).last().startsWith(QStringLiteral(">>> WRITE PROCESS DONE WITH ERROR ")),
             qPrintable(LogLines(*window).last()));
  }
};

QTEST_MAIN(WindowBurnTest)
#include "window_burn_test.moc"
