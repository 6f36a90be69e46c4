// What the window looks like: long paths, the selected row, the status bar's labels, the folder tree.
#include <QFileSystemModel>
#include <QImage>
#include <QLayout>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "support/wave_file_writer.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// WCAG's relative luminance and contrast ratio.
double Luminance(QColor color) {
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double Contrast(QColor a, QColor b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast between a row's background (its most common colour) and its text (the colour
// farthest from it), within the rectangle of the picture.
double TextContrast(const QImage& image, const QRect& area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  double best = 1.0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = std::max(best, Contrast(QColor(background), QColor(it.key())));
  return best;
}

}  // namespace

class WindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void LongPathsNeitherWidenTheWindowNorLoseTheFileName() {
    VirtualDrives drives;
    // An ordinary music folder, deep enough for a 200-character path.
    std::string below = "Music";
    while ((drives.folder / below).string().size() < 200) below += "/Some Artist - Some Album (Remastered)";
    const std::filesystem::path folder = drives.folder / below;
    WriteSilentWave(drives.folder, below + "/01 - Opening.wav", 176400);
    const auto cue = drives.folder.WriteFile(below + "/album.cue",
                                             "FILE \"01 - Opening.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    auto window = drives.ShowWindow();
    QCOMPARE(window->width(), 802);
    window->cueFile = Q(cue);
    window->SpeedButton2Click();
    QCOMPARE(window->lCueFileName->text(), Q(cue));
    QCOMPARE(window->lCueFileName->toolTip(), Q(cue));
    QVERIFY2(window->minimumSizeHint().width() <= 802, qPrintable(QString::number(window->minimumSizeHint().width())));
    QVERIFY(window->layout()->minimumSize().width() <= 802);
    QTest::qWait(50);
    QCOMPARE(window->width(), 802);

    // A dropped file's row shows the end of its path, where its name stands, and tells the rest.
    DropFromFileManager(*window, {Q(folder / "01 - Opening.wav")});
    const QTreeWidgetItem* item = window->clBox->topLevelItem(1);
    QCOMPARE(item->toolTip(1), Q(folder / "01 - Opening.wav"));
    QCOMPARE(window->clBox->textElideMode(), Qt::ElideLeft);

    // The track list takes its share when the window grows.
    const int before = window->clBox->width();
    window->resize(1200, 600);
    QTest::qWait(50);
    QVERIFY2(window->clBox->width() > before + 100, qPrintable(QString::number(window->clBox->width())));
  }

  void SelectedRowStaysReadable() {
    VirtualDrives drives;
    const auto wave = WriteSilentWave(drives.folder, "a rather long file name.wav", 176400);
    auto window = drives.ShowWindow();
    DropFromFileManager(*window, {Q(wave)});
    QTreeWidgetItem* item = window->clBox->topLevelItem(0);
    const QRect row = window->clBox->visualItemRect(item).adjusted(30, 2, -70, -2);  // the Name column's text
    QVERIFY(TextContrast(window->clBox->viewport()->grab().toImage(), row) >= 4.5);

    window->clBox->setCurrentItem(item);
    item->setSelected(true);
    QVERIFY(item->isSelected());
    const double selected = TextContrast(window->clBox->viewport()->grab().toImage(), row);
    QVERIFY2(selected >= 3.0, qPrintable(QString::number(selected)));
  }

  void StatusBarTextsFitTheirLabels() {
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    for (const QString& text : {QStringLiteral(" CD Progress : "), QStringLiteral(" Erasing Disc : ")}) {
      window->Label6->setText(text);
      QVERIFY2(window->Label6->fontMetrics().horizontalAdvance(text) <= window->Label6->contentsRect().width(),
               qPrintable(text));
    }
    const QString largest = QLocale().toString(8888.88, 'f', 2) + "/" + QLocale().toString(8888.88, 'f', 2) + " MB";
    QVERIFY(window->lSize->fontMetrics().horizontalAdvance(largest) <= window->lSize->contentsRect().width());
    QCOMPARE(window->bAdvance->toolTip(), QStringLiteral("Burn options"));
    QCOMPARE(window->bBurn->toolTip(), QStringLiteral("Start Burning"));
  }

  void FolderTreeStartsAtThePlaceHidesHiddenFoldersAndShowsTheLastFolder() {
    VirtualDrives drives;
    std::filesystem::path deep = drives.folder / "music";
    for (int i = 0; i < 40; ++i) std::filesystem::create_directories(drives.folder / "music" / ("folder " + std::to_string(i)));
    deep /= "folder 39/disc 2";
    std::filesystem::create_directories(deep);
    std::filesystem::create_directories(drives.folder / "music/.cache");
    {
      std::filesystem::create_directories(drives.SettingsFile().parent_path());
      QSettings store(Q(drives.SettingsFile()), QSettings::IniFormat);
      store.setValue("window/last_folder", Q(deep));
    }
    auto window = drives.ShowWindow();
    auto* model = static_cast<QFileSystemModel*>(window->lbDir->model());
    // Rooted at a place of the list above it, never elsewhere than one.
    const QString root = model->filePath(window->lbDir->rootIndex());
    QVERIFY2(root == window->DriveCB->currentData().toString(), qPrintable(root));
    QCOMPARE(model->filePath(window->lbDir->currentIndex()), Q(deep));
    // Once the folders are listed, the last one is in view and the hidden one is not listed.
    QTRY_VERIFY_WITH_TIMEOUT(window->lbDir->viewport()->rect().contains(
                                 window->lbDir->visualRect(window->lbDir->currentIndex()).center()),
                             10000);
    const QModelIndex music = model->index(Q(drives.folder / "music"));
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(music) == 40, 10000);
    QVERIFY(!model->index(Q(drives.folder / "music/.cache")).isValid() ||
            model->index(Q(drives.folder / "music/.cache")).parent() != music);
  }
};

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
