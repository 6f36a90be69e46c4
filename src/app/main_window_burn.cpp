// Burning and erasing from the main window, and closing while one runs.
#include <algorithm>
#include <exception>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QSplitter>
#include <QTimer>

#include "app/main_window.h"
#include "drive/disc_type.h"
#include "drive/drive_job_claim.h"

namespace corvane {
namespace {

// How often a window that waits to close looks whether the job has let go of the drive.
constexpr int kJobEndPollMs = 20;

}  // namespace

// The text in lCueFileName decides the source: when it is set, the sheet is read again from disk,
// otherwise the ticked rows become the compilation. A burn that starts ends in FinishWrite, not
// here, so this handler returns with Job::Burn still set.
void TForm1::bBurnClick() {
  if (!lCueFileName->text().isEmpty()) {
    // A failed reload would leave part of the cue sheet: a partial disc.
    if (!LoadCueSheet(lCueFileName->text())) return;
  } else if (!LoadTrackList()) {
    return;
  }
  // What the window shows is what is burned: the texts as they stand now, edited or not.
  DiscTexts->ApplyTo(*pyx_);
  pyx_->SetWriteSpeed(ChosenSpeed());
  SetJob(Job::Burn);
  if (!pyx_->BurnCD()) {
    // The job goes back to None before the refusal is explained, because a Yes to the quick erase
    // sets Job::Erase from in there. Resetting it afterwards would turn the drive commands on
    // during that erase.
    SetJob(Job::None);
    ExplainDiscRefusal();
    return;
  }
  pyx_->DebugMessage(">>> STARTING BURNCD ON " + pyx_->SelectedEntry(), kLogResult);
  // Even a burn that ends at once is finished after these two calls: pyxWriteDone queues
  // FinishWrite to the window's thread, which is still in this handler. So EndBurn follows
  // BeginBurn, and the timer is stopped after it was started.
  Panel8->BeginBurn(*pyx_);
  Timer1->start();
}

void TForm1::ExplainDiscRefusal() {
  const TDiscRefusal& refusal = pyx_->LastDiscRefusal();
  switch (refusal.Why) {
    case TDiscRefusal::Reason::None:
      return;  // the log says what else stopped the burn
    case TDiscRefusal::Reason::NoDisc:
      ShowMessage(QStringLiteral("There is no disc in the drive, or its tray is open.\n"
                                 "Insert a blank CD-R or CD-RW and close the tray."));
      return;
    case TDiscRefusal::Reason::Unreadable:
      ShowMessage(QStringLiteral("The drive cannot tell what the disc holds; the log shows its answer.\n"
                                 "Try another disc."));
      return;
    case TDiscRefusal::Reason::NotRecordable:
      ShowMessage(QStringLiteral("An audio CD cannot be written on the disc in the drive (%1).\n"
                                 "Insert a blank CD-R or CD-RW.")
                      .arg(QString::fromStdString(refusal.Medium)));
      return;
    case TDiscRefusal::Reason::Closed:
      ShowMessage(QStringLiteral("The disc in the drive is closed: nothing more can be written on it.\n"
                                 "Insert a blank CD-R or CD-RW."));
      return;
    case TDiscRefusal::Reason::NotBlank:
      // A Yes only erases. The burn is not taken up again afterwards, so Burn has to be clicked
      // once more.
      if (Confirm(QStringLiteral("The rewritable disc in the drive is not blank. Quick erase it now?"),
                  QStringLiteral("All Data on the CD will be lost")))
        StartErase(true);
      return;
  }
}

bool TForm1::LoadTrackList() {
  const std::vector<std::string> files = TickedFiles();
  if (files.empty()) {
    ShowMessage(QStringLiteral("Add atleast one Wave file or load .cue file"));
    return false;
  }
  try {
    if (pyx_->LoadWaveFiles(files)) {
      // Numbers run over the ticked rows alone, from 1. With three rows and the second unticked,
      // the third row's texts go to track 2, which matches the files because TickedFiles walks the
      // same rows in the same order.
      std::int32_t number = 0;
      for (const QTreeWidgetItem* item : TickedItems()) {
        pyx_->SetTrackTexts(++number, item->text(kTitleColumn).toStdString(),
                            item->text(kPerformerColumn).toStdString());
      }
      return true;
    }
  } catch (const std::exception& error) {
    AppendToLog(QStringLiteral(">>> ") + QString::fromStdString(error.what()));
    return false;
  }
  // A file changed or went away since it was listed: the compilation stops before it.
  std::string reason;
  // LoadWaveFiles gave only false, so the files are measured again to find the culprit. The search
  // stops at the first refusal, which leaves `reason` holding that file's reason. When none is
  // refused now, nothing is logged here.
  const auto refused = std::find_if(files.begin(), files.end(), [this, &reason](const std::string& file) {
    return !pyx_->MeasureAudioFile(file, reason);
  });
  if (refused != files.end()) LogNotAWave(QString::fromStdString(*refused), reason);
  return false;
}

void TForm1::Timer1Timer() {
  Panel8->ShowBurn(*pyx_);
}

void TForm1::pyxWriteDone(TCueBurner&, const std::string& Error) {
  // The lambda keeps its own copy of the text, since the reference belongs to the caller on the
  // write thread and the queued call runs later. With `this` as context, the call is dropped if
  // the window is destroyed first.
  QMetaObject::invokeMethod(
      this, [this, Error] { FinishWrite(Error); }, Qt::QueuedConnection);
}

void TForm1::FinishWrite(const std::string& error) {
  pyx_->DebugMessage(error.empty() ? ">>> WRITE PROCESS DONE" : ">>> WRITE PROCESS DONE WITH ERROR " + error,
                     kLogResult);
  QApplication::beep();
  Timer1->stop();
  Timer1Timer();  // the last sizes
  Panel8->EndBurn(error);
  // The job must be None before CloseWhenJobHasEnded leads to close(): closeEvent ignores the
  // event while closeWhenIdle_ is set and Busy() is true. A window that is closing skips both the
  // eject and the notification.
  SetJob(Job::None);
  if (closeWhenIdle_) {
    CloseWhenJobHasEnded();
    return;
  }
  EjectAfterJob(error.empty());
  notifier_.BurnEnded(*this, error);
}

void TForm1::SpeedButton1Click() {
  // DVD-RAM is let through here even when IsDiscErasable says no; the complete erase has no such
  // exception. The disc type is asked for only after that first answer was no.
  if (!pyx_->IsDiscErasable() && pyx_->DetectDiscType() != kDiscDvdRam) {
    ShowMessage(QStringLiteral("Disc is not Erasable"));
    return;
  }
  if (!Confirm(QStringLiteral("Want to Quick Erase the Disc ?"),
               QStringLiteral("All Data on the CD will be lost")))
    return;
  StartErase(true);
}

void TForm1::bCEraseClick() {
  if (!pyx_->IsDiscErasable()) {
    ShowMessage(QStringLiteral("Disc is not eraseable"));
    return;
  }
  if (!Confirm(QStringLiteral("Want to Complete Erase the Disc ? (may take 10-70 mins)"),
               QStringLiteral("All Data on the CD will be lost")))
    return;
  StartErase(false);
}

void TForm1::StartErase(bool quick) {
  pyx_->SetWriteSpeed(ChosenSpeed());
  // Panel, timer and job are set up before the command goes out, so a refused erase has to take
  // back all three. An accepted one leaves that to FinishErase.
  Panel8->BeginErase(quick);
  EraseTimer->start();
  SetJob(Job::Erase);
  if (!pyx_->EraseDisc(quick)) {
    EraseTimer->stop();
    Panel8->CancelErase();
    SetJob(Job::None);
  }
}

void TForm1::EraseTimerTimer() {
  Panel8->StepErase();
}

void TForm1::pyxEraseDone(TSCSIDevice&, bool WithError) {
  QMetaObject::invokeMethod(
      this, [this, WithError] { FinishErase(WithError); }, Qt::QueuedConnection);
}

void TForm1::FinishErase(bool withError) {
  EraseTimer->stop();
  pyx_->DebugMessage(withError ? ">>> ERASE PROCESS DONE WITH ERROR" : ">>> ERASE PROCESS DONE", kLogResult);
  Panel8->EndErase(withError);
  QApplication::beep();
  SetJob(Job::None);
  if (closeWhenIdle_) {
    CloseWhenJobHasEnded();
    return;
  }
  EjectAfterJob(!withError);
  notifier_.EraseEnded(*this, withError);
}

// Only a running burn or erase holds the window open with a question. With no job, or while an
// eject waits for the drive, the settings are saved and the window closes at once.
void TForm1::closeEvent(QCloseEvent* event) {
  if (closeWhenIdle_ && Busy()) {
    event->ignore();  // already stopping: the window closes when the job has ended
    return;
  }
  if (job_ == Job::Burn || job_ == Job::Erase) {
    const bool burn = job_ == Job::Burn;
    const bool stop =
        burn ? Confirm(QStringLiteral("Stop the burn and quit?"),
                       QStringLiteral("A burn is running; stopping it will leave the disc unusable."))
             : Confirm(QStringLiteral("Stop waiting for the erase and quit?"),
                       QStringLiteral("The drive goes on erasing the disc by itself; the disc cannot be "
                                      "used until it has finished."));
    if (!stop) {
      event->ignore();
      return;
    }
    // The writer still flushes and closes the disc: the window stays until it has, and says so.
    closeWhenIdle_ = true;
    // Further ticks would call ShowBurn on the panel that now shows the waiting text.
    Timer1->stop();
    for (QWidget* part : {Panel5, Panel7, static_cast<QWidget*>(findChild<QSplitter*>(QStringLiteral("work")))})
      part->setEnabled(false);
    Panel8->ShowWaiting(burn ? QStringLiteral("Stopping the burn: waiting for the drive to close the disc")
                             : QStringLiteral("Stopping: waiting for the erase to let go of the drive"));
    setWindowTitle(QStringLiteral("Stopping \u2013 Corvane"));
    // This event is ignored; the real close comes from FinishWrite or FinishErase, which find
    // closeWhenIdle_ set and call CloseWhenJobHasEnded.
    pyx_->AbortBurn();
    event->ignore();
    return;
  }
  SaveSettings();
  event->accept();
}

// Looks again by single-shot timer instead of blocking, so the window keeps handling events.
// Unlike the eject's wait, it has no limit on tries. The final close() passes through closeEvent
// again, which by then finds no job and saves the settings.
void TForm1::CloseWhenJobHasEnded() {
  // The job's thread reports before it lets go of the drive.
  if (TDriveJobClaim::Held()) {
    QTimer::singleShot(kJobEndPollMs, this, [this] { CloseWhenJobHasEnded(); });
    return;
  }
  close();
}

void TForm1::ShowMessage(const QString& text) {
  QMessageBox::information(this, QStringLiteral("Corvane"), text);
}

bool TForm1::Confirm(const QString& question, const QString& detail) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvane"), question, QMessageBox::Yes | QMessageBox::No,
                  this);
  box.setInformativeText(detail);
  box.setDefaultButton(QMessageBox::No);
  // Anything but Yes counts as No, including Escape or closing the box.
  return box.exec() == QMessageBox::Yes;
}

}  // namespace corvane
