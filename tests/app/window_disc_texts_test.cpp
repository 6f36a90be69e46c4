// The disc's title and performer and the tracks' texts as the window shows and edits them,
// judged by the CD-TEXT the virtual recorder took from the lead-in (layout.txt's cd-text lines).
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/cd_audio_flac.h"
#include "support/wave_file_writer.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr std::size_t kSecond = 176400;  // bytes of one second of CD audio

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The layout's CD-TEXT lines alone, in the recorder's order.
QStringList CdTextLines(const std::string& layout) {
  QStringList lines = QString::fromStdString(layout).split(QLatin1Char('\n'));
  lines.removeIf([](const QString& line) { return !line.startsWith(QStringLiteral("cd-text ")); });
  return lines;
}

// Edits a row's text as a user does: the cell made current, F2, the text typed over, Enter.
void EditCell(TForm1& window, int row, int column, const QString& text) {
  QTreeWidgetItem* item = window.clBox->topLevelItem(row);
  window.clBox->setCurrentItem(item, column);
  QTest::keyClick(window.clBox, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(window.clBox->indexWidget(window.clBox->currentIndex()));
  QVERIFY2(editor != nullptr, "F2 opened no editor");
  editor->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(editor, Qt::Key_Delete);
  } else {
    QTest::keyClicks(editor, text);
  }
  QTest::keyClick(editor, Qt::Key_Return);
  QCOMPARE(item->text(column), text);
}

// Typed key by key; a character beyond ASCII comes as a keyboard layout sends it, as text.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
  QCOMPARE(edit->text(), text);
}

// F2 on the cell opens an editor.
bool CellOpensEditor(TForm1& window, int row, int column) {
  window.clBox->setCurrentItem(window.clBox->topLevelItem(row), column);
  QTest::keyClick(window.clBox, Qt::Key_F2);
  QWidget* editor = window.clBox->indexWidget(window.clBox->currentIndex());
  if (editor != nullptr) QTest::keyClick(editor, Qt::Key_Escape);
  return editor != nullptr;
}

}  // namespace

class WindowDiscTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void CueSheetFillsTheDiscFieldsAndTheTrackColumnsAndItsTextsAreBurned() {
    VirtualDrives drives;
    WriteSilentWave(drives.folder, "album/a.wav", 2 * kSecond);
    const auto cue = drives.folder.WriteFile(
        "album/album.cue",
        "TITLE \"Album\"\nPERFORMER \"Band\"\nFILE \"a.wav\" WAVE\n"
        "  TRACK 01 AUDIO\n    TITLE \"One\"\n    PERFORMER \"Singer\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n");
    auto window = drives.ShowWindow();
    window->cueFile = Q(cue);
    window->SpeedButton2Click();

    QCOMPARE(window->DiscTexts->eDiscTitle->text(), QStringLiteral("Album"));
    QCOMPARE(window->DiscTexts->eDiscPerformer->text(), QStringLiteral("Band"));
    QCOMPARE(window->clBox->topLevelItemCount(), 2);
    QCOMPARE(window->clBox->topLevelItem(0)->text(TForm1::kTitleColumn), QStringLiteral("One"));
    QCOMPARE(window->clBox->topLevelItem(0)->text(TForm1::kPerformerColumn), QStringLiteral("Singer"));
    QCOMPARE(window->clBox->topLevelItem(1)->text(TForm1::kTitleColumn), QStringLiteral("Two"));
    QCOMPARE(window->clBox->topLevelItem(1)->text(TForm1::kPerformerColumn), QString());
    // The sheet's tracks keep the sheet's texts; the disc's may be changed.
    QVERIFY(!CellOpensEditor(*window, 0, TForm1::kTitleColumn));
    QVERIFY(!window->DiscTexts->eDiscTitle->isReadOnly());
    TypeInto(window->DiscTexts->eDiscTitle, QStringLiteral("Album (Live)"));

    // Burn reloads the sheet; the disc's title typed over the sheet's is the one burned.
    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(WaitUntilIdle(*window));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> WRITE PROCESS DONE"));
    QCOMPARE(CdTextLines(drives.LayoutText()),
             (QStringList{"cd-text title 0 \"Album (Live)\"", "cd-text title 1 \"One\"", "cd-text title 2 \"Two\"",
                          "cd-text performer 0 \"Band\"", "cd-text performer 1 \"Singer\""}));
    QCOMPARE(window->DiscTexts->eDiscTitle->text(), QStringLiteral("Album (Live)"));

    // The sheet's texts go with the sheet.
    DropFromFileList(*window, Q(drives.folder / "album"), {"a.wav"});
    QVERIFY(window->lCueFileName->text().isEmpty());
    QCOMPARE(window->DiscTexts->eDiscTitle->text(), QString());
    QCOMPARE(window->DiscTexts->eDiscPerformer->text(), QString());
  }

  void CueSheetWithACdTextFileShowsItsTextsFixed() {
    VirtualDrives drives;
    WriteSilentWave(drives.folder, "a.wav", kSecond);
    // A file of no packs at all is refused only by the burn: the window shows the sheet as it is.
    drives.folder.WriteFile("a.cdt", "");
    const auto cue = drives.folder.WriteFile(
        "a.cue", "CDTEXTFILE \"a.cdt\"\nTITLE \"Album\"\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    auto window = drives.ShowWindow();
    window->cueFile = Q(cue);
    window->SpeedButton2Click();
    QCOMPARE(window->DiscTexts->eDiscTitle->text(), QStringLiteral("Album"));
    QVERIFY(window->DiscTexts->eDiscTitle->isReadOnly());
    QVERIFY(window->DiscTexts->eDiscPerformer->isReadOnly());
    QVERIFY2(window->DiscTexts->eDiscTitle->toolTip().contains(Q(drives.folder / "a.cdt")),
             qPrintable(window->DiscTexts->eDiscTitle->toolTip()));

    DropFromFileList(*window, Q(drives.folder.Path()), {"a.wav"});  // leaves the sheet
    QVERIFY(!window->DiscTexts->eDiscTitle->isReadOnly());
    QVERIFY(window->DiscTexts->eDiscTitle->text().isEmpty());
  }

  void EditedTextsOfAWaveCompilationAreTheOnesBurned() {
    VirtualDrives drives;
    WriteSilentWave(drives.folder, "music/a.wav", kSecond);
    WriteCdAudioFlac(drives.folder / "music/b.flac", std::vector<std::uint8_t>(75 * 2352, 0), "Second Song", "The Band");
    // A sheet before, with a catalog number and a songwriter: neither belongs to the files after it.
    const auto cue = drives.folder.WriteFile(
        "music/sheet.cue", "CATALOG 0724384260927\nTITLE \"Sheet\"\nSONGWRITER \"Writer\"\nFILE \"a.wav\" WAVE\n"
                           "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    auto window = drives.ShowWindow();
    window->cueFile = Q(cue);
    window->SpeedButton2Click();
    DropFromFileList(*window, Q(drives.folder / "music"), {"a.wav", "b.flac"});
    QCOMPARE(window->clBox->topLevelItemCount(), 2);
    QCOMPARE(window->clBox->topLevelItem(1)->text(TForm1::kTitleColumn), QStringLiteral("Second Song"));
    QCOMPARE(window->clBox->topLevelItem(1)->text(TForm1::kPerformerColumn), QStringLiteral("The Band"));
    QVERIFY(!CellOpensEditor(*window, 0, 1));  // the file's path is not edited

    TypeInto(window->DiscTexts->eDiscTitle, QStringLiteral("Caf\u00e9 Mix"));
    TypeInto(window->DiscTexts->eDiscPerformer, QStringLiteral("DJ"));
    EditCell(*window, 0, TForm1::kTitleColumn, QStringLiteral("First Edit"));
    // Emptied, the tagged performer stays empty: the tag does not come back on the disc.
    EditCell(*window, 1, TForm1::kPerformerColumn, QString());

    QTest::mouseClick(window->bBurn, Qt::LeftButton);
    QVERIFY(window->Busy());
    // The burn has taken the texts: nothing is edited until it ends.
    QVERIFY(!window->DiscTexts->isEnabled());
    QVERIFY(!CellOpensEditor(*window, 0, TForm1::kTitleColumn));
    QVERIFY(WaitUntilIdle(*window));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> WRITE PROCESS DONE"));
    QVERIFY(window->DiscTexts->isEnabled());
    QVERIFY(CellOpensEditor(*window, 0, TForm1::kTitleColumn));

    const std::string layout = drives.LayoutText();
    // The e acute typed is written in Latin-1 (E9h), the recorder shows it escaped.
    QCOMPARE(CdTextLines(layout), (QStringList{"cd-text title 0 \"Caf\\xE9 Mix\"", "cd-text title 1 \"First Edit\"",
                                               "cd-text title 2 \"Second Song\"", "cd-text performer 0 \"DJ\""}));
    QVERIFY2(layout.find("catalog") == std::string::npos, layout.c_str());

    // The texts belong to the disc: the settings file keeps none of them.
    window->SaveSettings();
    const std::string settings = ReadAll(drives.SettingsFile());
    QVERIFY(!settings.empty());
    for (const char* text : {"Mix", "DJ", "First Edit", "Second Song"})
      QVERIFY2(settings.find(text) == std::string::npos, text);
  }
};

QTEST_MAIN(WindowDiscTextsTest)
#include "window_disc_texts_test.moc"
