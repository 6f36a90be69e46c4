// Not a test: pictures of the main window for the README, from a burn on a virtual recorder in
// real time (the progress, the end) and the erase question. Run under a display (xvfb-run):
//   xvfb-run -s "-screen 0 1024x768x24" ./corvane_window_screenshots docs
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "support/wave_file_writer.h"
#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Saves the erase question as it is shown, then answers No.
class PictureForm : public TestForm {
 public:
  QString folder;
  bool saved = false;

 protected:
  bool Confirm(const QString& question, const QString& detail) override {
    QTimer::singleShot(300, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        saved = box->grab().save(QDir(folder).filePath(QStringLiteral("corvane-erase-question.png")));
        box->button(QMessageBox::No)->click();
      }
    });
    return TForm1::Confirm(question, detail);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  VirtualDrives drives({"real_time = yes\nbuffer_kb = 512\nwrite_speeds = 1411, 706, 353\nmedium = cd-rw"});
  QStringList files;
  for (const char* name : {"01 - Opening.wav", "02 - Second Song.wav", "03 - Closing Time.wav"}) {
    files << QString::fromStdString(WriteSilentWave(drives.folder, std::string("Music/Album/") + name, 1200 * 2352).string());
  }
  auto window = drives.ShowWindow<PictureForm>();
  window->folder = out.path();
  QTest::qWait(300);
  DropFromFileManager(*window, files);
  // The disc's and the tracks' texts, as a user types them in: they are burned as CD-TEXT.
  window->DiscTexts->eDiscTitle->setText(QStringLiteral("Evening Songs"));
  window->DiscTexts->eDiscPerformer->setText(QStringLiteral("The Corvane Trio"));
  const QStringList titles{QStringLiteral("Opening"), QStringLiteral("Second Song"), QStringLiteral("Closing Time")};
  for (int row = 0; row < titles.size(); ++row) {
    window->clBox->topLevelItem(row)->setText(TForm1::kTitleColumn, titles[row]);
    window->clBox->topLevelItem(row)->setText(TForm1::kPerformerColumn, QStringLiteral("The Corvane Trio"));
  }
  window->cbSpeed->showPopup();
  window->cbSpeed->hidePopup();
  window->cbSpeed->setCurrentIndex(window->cbSpeed->findText(QStringLiteral("2x")));

  QTest::mouseClick(window->bBurn, Qt::LeftButton);
  // The moment the time left is known, on the second track.
  const bool seen = QTest::qWaitFor([&] { return window->lStatus->text().contains(QStringLiteral("Track 2 of 3")) &&
                               window->lStatus->text().contains(QStringLiteral(" left")); }, 60000);
  const bool running = window->grab().save(out.filePath(QStringLiteral("corvane-burning.png")));
  WaitUntilIdle(*window);
  QTest::qWait(300);
  const bool ended = window->grab().save(out.filePath(QStringLiteral("corvane-burn-done.png")));

  QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
  return seen && running && ended && window->saved ? 0 : 1;
}
