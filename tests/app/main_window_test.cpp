/*
 * Drives the real main window against virtual recorders and checks what a user would see: drive
 * and speed lists, track rows, cue sheet label and log lines. Each test sets up its drives first,
 * because the window lists them when shown, then clicks, drops files or calls a handler and
 * compares the widgets. The log is the main witness of an outcome, so tests read its last line or
 * the lines added since a remembered count. Audio files and sheets are written to the drives'
 * temporary folder, and their sizes are chosen so that the shown lengths can be worked out.
 */
#include <QDesktopServices>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <filesystem>

#include "support/cd_audio_flac.h"
#include "support/wave_file_writer.h"
#include "transport/aspi_provider.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// 75 sectors of 2352 bytes, so a file of this size is listed as 00:01:00.
constexpr std::size_t kSecond = 176400;  // bytes of one second of CD audio

// Column 1 holds the full path of an added file, but only the name as written in the sheet for a
// cue sheet's track, whose full path is in the tooltip.
QStringList ItemPaths(const TForm1& window) {
  QStringList paths;
  for (int i = 0; i < window.clBox->topLevelItemCount(); ++i) paths << window.clBox->topLevelItem(i)->text(1);
  return paths;
}

}  // namespace

// Stands in for the desktop's handler of file links.
class OpenedLinks : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  // Must stay a slot taking one QUrl: QDesktopServices finds it by the name "Open" at run time, so
  // a renamed method would still compile but never be called.
  void Open(const QUrl& url) { urls << url; }
};

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void StartSelectsTheFirstDriveAndTheSecondCanBeChosen() {
    VirtualDrives drives({"product = FIRST", "product = SECOND\nmedium = cd-rw"});
    auto window = drives.ShowWindow();
    QCOMPARE(window->cbDrives->count(), 2);
    QCOMPARE(window->cbDrives->currentIndex(), 0);
    QCOMPARE(window->pyx().Target(), 0);
    QVERIFY(window->cbDrives->currentText().contains(QStringLiteral("FIRST")));
    QCOMPARE(window->cbDrives->toolTip(), window->cbDrives->currentText());
    // The provider's drives have no device of their own.
    QCOMPARE(window->lDrive->text(), QStringLiteral("  Drive :"));
    QCOMPARE(window->cbSpeed->currentText(), QStringLiteral("Max"));
    QVERIFY(window->pHBuf->maximum() > 1);  // the drive's buffer length

    window->cbDrives->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends the signal itself.
    emit window->cbDrives->activated(1);
    QCOMPARE(window->pyx().Target(), 1);
    QVERIFY(window->pyx().SelectedEntry().find("SECOND") != std::string::npos);
    QCOMPARE(window->cbDrives->toolTip(), window->cbDrives->currentText());
  }

  void BurnFollowsTheWriteCapabilities_data() {
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<bool>("enabled");
    // Burn needs the CD-R bit 0x01 or the DVD-R bit 0x10. 0x37 holds both, while 0x02, rewritable
    // discs alone, leaves the button off.
    QTest::newRow("CD-R, CD-RW, DVD-R, DVD-RAM") << "0x37" << true;
    QTest::newRow("CD-R only") << "0x01" << true;
    QTest::newRow("DVD-R only") << "0x10" << true;
    QTest::newRow("CD-RW only") << "0x02" << false;
  }

  void BurnFollowsTheWriteCapabilities() {
    QFETCH(QString, capabilities);
    QFETCH(bool, enabled);
    VirtualDrives drives({"write_capabilities = " + capabilities.toStdString()});
    auto window = drives.ShowWindow();
    QCOMPARE(window->bBurn->isEnabled(), enabled);
  }

  void SpeedListShowsTheAcceptedSpeedsAndKeepsTheBurnersSpeed() {
    // 8x, 4x, 2x; not a DVD-RAM writer, whose speeds are read as 1x.
    VirtualDrives drives({"write_capabilities = 0x17\nwrite_speeds = 1411, 706, 353"});
    auto window = drives.ShowWindow();
    // Opening the popup is what has the drive's speeds probed, so the items are read only after it
    // was shown once.
    window->cbSpeed->showPopup();
    window->cbSpeed->hidePopup();
    QStringList items;
    for (int i = 0; i < window->cbSpeed->count(); ++i) items << window->cbSpeed->itemText(i);
    QCOMPARE(items.join(','), QStringLiteral("Max,8x,4x,2x"));
    QCOMPARE(window->cbSpeed->currentText(), QStringLiteral("Max"));
    QCOMPARE(window->pyx().WriteSpeed(), 0);  // probing leaves the burner's speed as it was

    // Entry 3 of "Max,8x,4x,2x" is 2x. The second opening probes again and must find this choice
    // in the new list.
    window->cbSpeed->setCurrentIndex(3);
    window->cbSpeed->showPopup();
    window->cbSpeed->hidePopup();
    QCOMPARE(window->cbSpeed->currentText(), QStringLiteral("2x"));  // the choice survives a reopening
  }

  void DropsAddAudioFilesAndRefuseTheRest() {
    VirtualDrives drives;
    const auto wave = WriteSilentWave(drives.folder, "music/one.wav", 75 * 2352);
    // A folder whose name ends like an audio file's: it must be treated as a folder, not opened as
    // a wave file.
    std::filesystem::create_directories(drives.folder / "music/folder.wav");
    const auto raw = drives.folder.WriteFile("music/three.raw", std::string(2352, '\0'));
    const auto flac = drives.folder / "music/two.flac";
    // 150 whole sectors and 4 bytes more make 151 sectors, which is two seconds and one frame.
    WriteCdAudioFlac(flac, std::vector<std::uint8_t>(150 * 2352 + 4, 0), "Second Song", "The Band");
    auto window = drives.ShowWindow();
    // The window logs lines of its own at the start; counting them first lets the test compare
    // exactly those the drop added.
    const int linesBefore = LogLines(*window).size();

    DropFromFileManager(*window, {Q(drives.folder / "music/folder.wav"), Q(wave), Q(raw), Q(flac)});

    // The two accepted files keep the order of the drop, although refused items stood before and
    // between them.
    QCOMPARE(ItemPaths(*window), (QStringList{Q(wave), Q(flac)}));
    const QTreeWidgetItem* item = window->clBox->topLevelItem(0);
    QCOMPARE(item->text(2), QStringLiteral("00:01:00"));
    QCOMPARE(item->checkState(0), Qt::Checked);
    const QTreeWidgetItem* tagged = window->clBox->topLevelItem(1);
    QCOMPARE(tagged->text(2), QStringLiteral("00:02:01"));  // a partial last sector counts
    QCOMPARE(tagged->text(TForm1::kTitleColumn), QStringLiteral("Second Song"));
    QCOMPARE(tagged->text(TForm1::kPerformerColumn), QStringLiteral("The Band"));
    const QStringList added = LogLines(*window).mid(linesBefore);
    // Only the refused items are logged, in the order they were dropped; files that were added
    // leave no line here.
    QCOMPARE(added,
             (QStringList{QStringLiteral(">>> NOTHING ADDED FROM \"%1\": THE FOLDER HOLDS NO FILES")
                              .arg(Q(drives.folder / "music/folder.wav")),
                          QStringLiteral(">>> NOT A VALID WAVE FILE \"%1\" <NOT AN AUDIO FILE>").arg(Q(raw))}));

    DropFromFileManager(*window, {Q(wave)});  // the same file may come twice
    QCOMPARE(window->clBox->topLevelItemCount(), 3);
    window->clBox->setCurrentItem(window->clBox->topLevelItem(0));
    // A double click on a row takes it off the list. The signal is emitted directly, so the test
    // doesn't depend on where the row is drawn.
    emit window->clBox->itemDoubleClicked(window->clBox->topLevelItem(0), 1);
    QCOMPARE(window->clBox->topLevelItemCount(), 2);
  }

  void DroppedFolderAddsItsAudioFilesInNameOrder() {
    VirtualDrives drives;
    // b.wav is written before a.wav, so the order a, b in the list can't come from the order of
    // creation.
    const auto b = WriteSilentWave(drives.folder, "album/b.wav", kSecond);
    const auto a = WriteSilentWave(drives.folder, "album/a.wav", kSecond);
    WriteSilentWave(drives.folder, "album/disc 2/c.wav", kSecond);  // a subfolder's files stay out
    drives.folder.WriteFile("album/cover.txt", "not audio");
    drives.folder.WriteFile("notes/read me.txt", "not audio");
    // A folder holding only a folder gets a longer message than a wholly empty one, such as
    // folder.wav in the test above.
    std::filesystem::create_directories(drives.folder / "empty/inner");
    auto window = drives.ShowWindow();
    const int linesBefore = LogLines(*window).size();

    DropFromFileManager(*window, {Q(drives.folder / "album"), Q(drives.folder / "notes"), Q(drives.folder / "empty")});

    QCOMPARE(ItemPaths(*window), (QStringList{Q(a), Q(b)}));
    // The counts cover the folder's own files: a.wav and b.wav added, cover.txt left out. The file
    // in "disc 2" is in neither number.
    QCOMPARE(LogLines(*window).mid(linesBefore),
             (QStringList{
                 QStringLiteral(">>> ADDED 2 AUDIO FILES OF \"%1\" (1 OTHER FILE LEFT OUT)").arg(Q(drives.folder / "album")),
                 QStringLiteral(">>> NOTHING ADDED FROM \"%1\": IT HOLDS NO AUDIO FILE (1 OTHER FILE)")
                     .arg(Q(drives.folder / "notes")),
                 QStringLiteral(">>> NOTHING ADDED FROM \"%1\": THE FOLDER HOLDS NO FILES, ONLY FOLDERS, WHOSE FILES "
                                "ARE NOT TAKEN")
                     .arg(Q(drives.folder / "empty"))}));
  }

  void FileManagerDropsKeepTheCueSheetFileListDropsLeaveIt() {
    VirtualDrives drives;
    WriteSilentWave(drives.folder, "album/a.wav", kSecond);
    const auto second = WriteSilentWave(drives.folder, "album/b.wav", kSecond);
    // The sheet names a.wav without a folder, so it has to be looked up beside the sheet; the
    // tooltip checked below shows the full path it led to.
    const auto cue = drives.folder.WriteFile(
        "album/album.cue",
        "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Opening\"\n    INDEX 01 00:00:00\n");
    auto window = drives.ShowWindow();
    // SpeedButton2Click loads the sheet that cueFile names, so the field is set before each call.
    window->cueFile = Q(cue);
    window->SpeedButton2Click();
    QCOMPARE(window->lCueFileName->text(), Q(cue));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> NOW CLICK ON BURN TO BURN THE CD"));
    // The sheet's tracks are shown, not ticked: Burn burns the sheet.
    QCOMPARE(window->clBox->topLevelItemCount(), 1);
    const QTreeWidgetItem* track = window->clBox->topLevelItem(0);
    QCOMPARE(track->text(0), QStringLiteral("01"));
    QCOMPARE(track->text(1), QStringLiteral("a.wav"));
    QCOMPARE(track->toolTip(1), Q(drives.folder / "album/a.wav"));
    QCOMPARE(track->text(2), QStringLiteral("00:01:00"));
    QCOMPARE(track->text(TForm1::kTitleColumn), QStringLiteral("Opening"));
    // A row without a check box can't be mistaken for a file chosen for burning one by one.
    QVERIFY(!(track->flags() & Qt::ItemIsUserCheckable));

    DropFromFileManager(*window, {Q(second)});
    QCOMPARE(window->clBox->topLevelItemCount(), 2);
    QCOMPARE(window->lCueFileName->text(), Q(cue));

    // The sheet's rows go with the sheet.
    DropFromFileList(*window, Q(drives.folder / "album"), {"a.wav", "b.wav"});
    // The sheet's row is gone, the b.wav dropped earlier stays on top, and the two new files
    // follow it, so b.wav is listed twice.
    QCOMPARE(ItemPaths(*window), (QStringList{Q(second), Q(drives.folder / "album/a.wav"), Q(second)}));
    QVERIFY(window->lCueFileName->text().isEmpty());

    window->cueFile = Q(cue);
    // Three rows stood here before the load, and none of them survives beside the sheet's single
    // track.
    window->SpeedButton2Click();  // a load empties the list and shows the sheet's tracks
    QCOMPARE(window->clBox->topLevelItemCount(), 1);
  }

  void FailedCueSheetLoadsNameLineAndReason_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("expected");
    // The missing file is named on the fifth line, after a complete first track, so the reported
    // number must be that of the failing line and not of the last good one.
    QTest::newRow("missing file") << "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    PREGAP 00:02:00\n"
                                     "    INDEX 01 00:00:00\nFILE \"gone.wav\" WAVE\n"
                                  << ">>> ERROR LOADING CUE FILE AT LINE # 5 <FILE NOT FOUND";
    // A time that is not a number throws inside the engine: caught and shown like a failed load.
    QTest::newRow("time not a number") << "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 0x:00:00\n"
                                       << ">>> ERROR LOADING CUE FILE AT LINE # 3 <";
    // A name that would clear a terminal is shown with its control characters escaped.
    QTest::newRow("control characters") << "FILE \"gone\x1b[2J.wav\" WAVE\n"
                                        << ">>> ERROR LOADING CUE FILE AT LINE # 1 <FILE NOT FOUND: \"gone\\x1B[2J.wav\"";
  }

  void FailedCueSheetLoadsNameLineAndReason() {
    QFETCH(QString, sheet);
    QFETCH(QString, expected);
    VirtualDrives drives;
    // The wave file exists, so the sheets that use it fail for the reason their row names and not
    // for want of a.wav.
    WriteSilentWave(drives.folder, "a.wav", kSecond);
    const auto good =
        drives.folder.WriteFile("good.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const auto bad = drives.folder.WriteFile("bad.cue", sheet.toStdString());
    auto window = drives.ShowWindow();
    // A good sheet is loaded first, so that the failed load has something it could wrongly
    // replace.
    window->cueFile = Q(good);
    window->SpeedButton2Click();

    window->cueFile = Q(bad);
    window->SpeedButton2Click();
    const QString line = LogLines(*window).last();
    // The rows give only the start of the line, as the rest of the reason may vary. Refusing "<>"
    // at the end still demands some reason, which matters for the row whose expected text stops at
    // "<".
    QVERIFY2(
        line.startsWith(expected) && line.endsWith(QLatin1Char('>')) && !line.endsWith(QStringLiteral("<>")),
        qPrintable(line));
    QCOMPARE(window->lCueFileName->text(), Q(good));  // the previous cue sheet stays
  }

  void DriveCommandsReportTheirOutcome() {
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    window->bReadyClick();
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> DRIVE IS READY"));
    window->bEjectClick();
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> EJECT MEDIUM COMMAND DONE."));
    // The ejected drive must now report not ready; this shows that the eject reached the drive and
    // wasn't merely logged as done.
    window->bReadyClick();
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> DRIVE IS NOT READY "));
    window->bLoadClick();
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> LOAD MEDIUM COMMAND DONE."));

    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The key is sent to the track list, not to the log, and still empties the log.
    QTest::keyClick(window->clBox, Qt::Key_F8);
    QVERIFY(window->Memo1->toPlainText().isEmpty());
  }

  void WithoutATransportTheCommandsFail() {
    // No provider at all: the search finds nothing, so no drive is listed.
    VirtualDrives drives;
    // The only path offered doesn't exist, so no provider library can be loaded from it.
    AspiProvider::Instance().SetSearchOrder(
        [] { return std::vector<std::string>{"/nonexistent/libnone.so"}; });
    auto window = std::make_unique<TestForm>();
    window->FormShow();
    // Drives of the machine itself may still be listed without a provider library. The test stops
    // then, since the eject below would open a real tray.
    if (window->cbDrives->count() != 0) QSKIP("this machine has a drive of its own");
    window->bReadyClick();
    window->bEjectClick();
    // Only the last two lines count, one for each command; whatever the start logged before them
    // is left out.
    QCOMPARE(LogLines(*window).mid(LogLines(*window).size() - 2),
             (QStringList{">>> DRIVE IS NOT READY ", ">>> EJECT MEDIUM COMMAND FAILED."}));
  }

  void LinkLabelOpensTheDocumentation() {
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    const QUrl readme = window->DocumentationUrl();
    QVERIFY(readme.isLocalFile());
    QVERIFY2(QFileInfo(readme.toLocalFile()).isFile(), qPrintable(readme.toString()));

    OpenedLinks links;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &links, "Open");
    QTest::mouseClick(window->Label1, Qt::LeftButton);
    // A second, different address shows that a click follows the address set last; the file
    // needn't exist, as nothing opens it.
    window->SetDocumentationUrl(QUrl::fromLocalFile(QStringLiteral("/usr/share/doc/corvane/README.md")));
    QTest::mouseClick(window->Label1, Qt::RightButton);  // only a left click follows the link
    QTest::mouseClick(window->Label1, Qt::LeftButton);
    // The handler is removed before the comparison, which may return early, so Qt is not left with
    // a pointer to an object that has gone out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Two entries for three clicks: the right click would have added the second address once more.
    QCOMPARE(links.urls, (QList<QUrl>{readme, window->DocumentationUrl()}));
  }

  void RescanRebuildsTheDriveList() {
    VirtualDrives drives({"product = FIRST"});
    auto window = drives.ShowWindow();
    QCOMPARE(window->cbDrives->count(), 1);
    // A second drive appears: the transport is initialised again and the list rebuilt.
    drives.folder.WriteFile("drives.conf",
                            "async = yes\n[drive]\nfolder = " + drives.DriveFolder(0).string() +
                                "\nproduct = FIRST\n[drive]\nfolder = " + drives.DriveFolder(1).string() +
                                "\nproduct = SECOND\n");
    // Reset comes after the new file is written and before the click, so that the rescan starts
    // the transport afresh and meets both drives.
    AspiProvider::Instance().Reset();
    QTest::mouseClick(window->bRescan, Qt::LeftButton);
    QCOMPARE(window->cbDrives->count(), 2);
    // The new drive must not take over the selection: the first entry stays chosen, at target 0.
    QCOMPARE(window->cbDrives->currentIndex(), 0);
    QCOMPARE(window->pyx().Target(), 0);
  }
};

// Supplies main, which creates the application object the widgets need and runs the private slots
// as tests. A slot ending in _data is not run by itself but fills the rows for the test of the
// same name.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
