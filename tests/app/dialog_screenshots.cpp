// Not a test: opens both dialogs from the real window on a virtual recorder and saves pictures of
// them, for the README. Run under a display (xvfb-run):
//   xvfb-run -s "-screen 0 1024x768x24" ./corvane_dialog_screenshots docs
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  VirtualDrives drives({"write_speeds = 8467, 7056, 5645, 4234, 2822\nmax_read_speed = 7056"});
  auto window = drives.ShowWindow();
  QTest::qWait(300);

  QTest::mouseClick(window->bAdvance, Qt::LeftButton);
  QTest::qWait(300);
  const bool options = window->frmOptions != nullptr &&
                       window->frmOptions->grab().save(out.filePath(QStringLiteral("corvane-options.png")));
  if (window->frmOptions != nullptr) window->frmOptions->reject();
  QTest::qWait(100);

  QTest::mouseClick(window->bCaps, Qt::LeftButton);
  QTest::qWait(300);
  const bool capabilities =
      window->Form2 != nullptr && window->Form2->grab().save(out.filePath(QStringLiteral("corvane-capabilities.png")));
  return options && capabilities ? 0 : 1;
}
