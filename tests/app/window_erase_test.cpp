/*
 * Clicks the window's quick and complete erase buttons over a virtual recorder and checks what is
 * asked, what is locked meanwhile and what the log says at the end. Questions get TestForm's
 * preset answer, save in one test where AskingForm lets the real message box open. Each test
 * declares its drives before its window, so the window is destroyed first, while the drives'
 * folder and provider setup still stand.
 */
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "window_fixture.h"

using namespace corvane;
using namespace corvane::test;

// Asks with the window's own message box, answering it as a user would.
class AskingForm : public TestForm {
 public:
  // Three entries for each box: its window title, its text and its informative text.
  QStringList boxes;

 protected:
  // The timer is set before the call to TForm1::Confirm because the box blocks there; it fires in
  // the box's own event loop. Calling TForm1 directly passes over TestForm's override, so
  // questions stays empty in this form.
  bool Confirm(const QString& question, const QString& detail) override {
    QTimer::singleShot(0, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes << box->windowTitle() << box->text() << box->informativeText();
        box->button(QMessageBox::No)->click();
      }
    });
    return TForm1::Confirm(question, detail);
  }
};

class WindowEraseTest : public QObject {
  Q_OBJECT

 private slots:
  void NotErasableDiscsAreRefused() {
    VirtualDrives drives({"medium = cd-r"});
    auto window = drives.ShowWindow();
    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(window->bCErase, Qt::LeftButton);
    // One message for each button, in the order of the clicks; the two wordings differ.
    QCOMPARE(window->messages, (QStringList{"Disc is not Erasable", "Disc is not eraseable"}));
    QVERIFY(window->questions.isEmpty());
    QVERIFY(!window->Busy());
  }

  void DeclinedConfirmationStartsNothing() {
    VirtualDrives drives({"medium = cd-rw"});
    auto window = drives.ShowWindow();
    window->answer = false;
    QTest::mouseClick(window->bCErase, Qt::LeftButton);
    QCOMPARE(window->questions, QStringList{"Want to Complete Erase the Disc ? (may take 10-70 mins)"});
    QVERIFY(!window->Busy());
    QVERIFY(!window->EraseTimer->isActive());
  }

  void QuickEraseRunsToTheEndWithTheAnimation() {
    // The blank is given 1500 ms so that it is still under way while the checks below look at the
    // busy window.
    VirtualDrives drives({"medium = cd-rw\nminimal_blank_ms = 1500"});
    auto window = drives.ShowWindow();
    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    QCOMPARE(window->questions, QStringList{"Want to Quick Erase the Disc ?"});
    QVERIFY(window->Busy());
    QVERIFY(window->EraseTimer->isActive());
    QCOMPARE(window->Label6->text(), QStringLiteral(" Erasing Disc : "));
    for (QWidget* control :
         {static_cast<QWidget*>(window->bEject), static_cast<QWidget*>(window->bBurn),
          static_cast<QWidget*>(window->cbDrives), static_cast<QWidget*>(window->SpeedButton1)})
      QVERIFY(!control->isEnabled());

    QVERIFY(WaitUntilIdle(*window));
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> ERASE PROCESS DONE"));
    QVERIFY(!window->EraseTimer->isActive());
    QCOMPARE(window->pcd->value(), 0);
    QVERIFY(window->bEject->isEnabled() && window->bBurn->isEnabled() && window->cbDrives->isEnabled());
    QCOMPARE(window->Label6->text(), QStringLiteral(" Erasing Disc : "));
  }

  void ClosingDuringAnEraseAsksThenStopsItsWaiting() {
    VirtualDrives drives({"medium = cd-rw\nfull_blank_ms = 60000"});
    auto window = drives.ShowWindow();
    QTest::mouseClick(window->bCErase, Qt::LeftButton);
    QVERIFY(window->Busy());
    window->answer = false;
    QVERIFY(!window->close());
    QVERIFY(window->Busy());
    window->answer = true;
    QVERIFY(!window->close());  // closes once the erase's thread has let go
    // mid(1) leaves out the erase question itself; the refused close and the accepted one each
    // asked once.
    QCOMPARE(window->questions.mid(1),
             (QStringList{"Stop waiting for the erase and quit?", "Stop waiting for the erase and quit?"}));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);
    QCOMPARE(LogLines(*window).last(), QStringLiteral(">>> ERASE PROCESS DONE WITH ERROR"));
  }

  void EraseQuestionStandsInTheBoxNotOnlyInItsTitle() {
    VirtualDrives drives({"medium = cd-rw"});
    auto asking = drives.ShowWindow<AskingForm>();
    AskingForm& window = *asking;
    QTest::mouseClick(window.bCErase, Qt::LeftButton);
    QCOMPARE(window.boxes, (QStringList{"Corvane", "Want to Complete Erase the Disc ? (may take 10-70 mins)",
                                        "All Data on the CD will be lost"}));
    QVERIFY(!window.Busy());  // No was the answer
  }

  void AnimationRisesInFiftyTicksAndFallsInFiftyMore() {
    VirtualDrives drives;
    auto window = drives.ShowWindow();
    window->pcd->setRange(0, 100);
    window->pcd->setValue(0);
    QList<int> at;
    for (int tick = 1; tick <= 100; ++tick) {
      window->EraseTimerTimer();
      if (tick == 25 || tick == 50 || tick == 75 || tick == 100) at << window->pcd->value();
    }
    // In a range of 0 to 100 the bar moves 2 a tick on average: 25 ticks give 50, 50 give 100, 75
    // are back at 50 and 100 at 0.
    QCOMPARE(at, (QList<int>{50, 100, 50, 0}));
  }
};

QTEST_MAIN(WindowEraseTest)
#include "window_erase_test.moc"
