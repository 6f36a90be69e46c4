// Burning and erasing from the main window, the progress display, and closing while one runs.
#include <algorithm>
#include <exception>

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>

#include "app/main_window.h"
#include "drive/disc_type.h"

namespace corvane {
namespace {

constexpr double kMiB = 1048576.0;

}  // namespace

void TForm1::bBurnClick() {
  if (!lCueFileName->text().isEmpty()) {
    // A failed reload would leave part of the cue sheet: a partial disc.
    if (!LoadCueSheet(lCueFileName->text())) return;
  } else {
    const std::vector<std::string> files = TickedFiles();
    if (files.empty()) {
      ShowMessage(QStringLiteral("Add atleast one Wave file or load .cue file"));
      return;
    }
    if (!LoadTrackList(files)) return;
  }
  pyx_->SetWriteSpeed(ChosenSpeed());
  SetBusy(true);
  if (!pyx_->BurnCD()) {
    SetBusy(false);
    return;
  }
  pyx_->DebugMessage(">>> STARTING BURNCD ON " + pyx_->SelectedEntry(), kLogResult);
  Timer1->start();
  Label6->setText(QStringLiteral(" CD Progress : "));
}

bool TForm1::LoadTrackList(const std::vector<std::string>& files) {
  try {
    if (pyx_->LoadWaveFiles(files)) return true;
  } catch (const std::exception& error) {
    AppendToLog(QStringLiteral(">>> ") + QString::fromStdString(error.what()));
    return false;
  }
  // A file changed or went away since it was listed: the compilation stops before it.
  std::string reason;
  const auto refused = std::find_if(files.begin(), files.end(), [this, &reason](const std::string& file) {
    return !pyx_->MeasureAudioFile(file, reason);
  });
  if (refused != files.end()) LogNotAWave(QString::fromStdString(*refused), reason);
  return false;
}

void TForm1::Timer1Timer() {
  const std::int64_t total = pyx_->TotalBytes();
  const std::int64_t written = pyx_->BytesWritten();
  SetBarRange(*pcd, static_cast<int>(total / 1024));
  pcd->setValue(static_cast<int>(written / 1024));
  const auto deviceSize = static_cast<std::int64_t>(pyx_->DeviceBufferSize());
  SetBarRange(*pHBuf, static_cast<int>(deviceSize));
  pHBuf->setValue(static_cast<int>(deviceSize - static_cast<std::int64_t>(pyx_->DeviceFreeBufferSize())));
  const QLocale locale;
  lSize->setText(locale.toString(static_cast<double>(written) / kMiB, 'f', 2) + QLatin1Char('/') +
                 locale.toString(static_cast<double>(total) / kMiB, 'f', 2) + QStringLiteral(" MB"));
  pBuf->setValue(pyx_->CacheFillPercent());
}

void TForm1::pyxWriteDone(TCueBurner&, const std::string& Error) {
  QMetaObject::invokeMethod(
      this, [this, Error] { FinishWrite(Error); }, Qt::QueuedConnection);
}

void TForm1::FinishWrite(const std::string& error) {
  pyx_->DebugMessage(error.empty() ? ">>> WRITE PROCESS DONE" : ">>> WRITE PROCESS DONE WITH ERROR " + error,
                     kLogResult);
  QApplication::beep();
  pcd->setValue(0);
  Timer1->stop();
  SetBusy(false);
  EjectAfterJob(error.empty());
  notifier_.BurnEnded(*this, error);
}

void TForm1::SpeedButton1Click() {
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
  SetBarRange(*pcd, 100);
  EraseTimer->start();
  Label6->setText(QStringLiteral(" Erasing Disc : "));
  SetBusy(true);
  if (!pyx_->EraseDisc(quick)) {
    EraseTimer->stop();
    pcd->setValue(0);
    SetBusy(false);
  }
}

void TForm1::EraseTimerTimer() {
  pcd->setValue(pcd->value() + eraseStep_);
  if (pcd->value() == 100) {
    eraseStep_ = -2;
  } else if (pcd->value() == 0) {
    eraseStep_ = 2;
  }
}

void TForm1::pyxEraseDone(TSCSIDevice&, bool WithError) {
  QMetaObject::invokeMethod(
      this, [this, WithError] { FinishErase(WithError); }, Qt::QueuedConnection);
}

void TForm1::FinishErase(bool withError) {
  EraseTimer->stop();
  pyx_->DebugMessage(withError ? ">>> ERASE PROCESS DONE WITH ERROR" : ">>> ERASE PROCESS DONE", kLogResult);
  pcd->setValue(0);
  QApplication::beep();
  SetBusy(false);
  EjectAfterJob(!withError);
  notifier_.EraseEnded(*this, withError);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (busy_) {
    if (!Confirm(
            QStringLiteral("Corvane"),
            QStringLiteral("A burn is running; stopping it will leave the disc unusable. Stop and quit?"))) {
      event->ignore();
      return;
    }
    // The writer flushes and closes the disc; the burner's end waits for its threads.
    pyx_->AbortBurn();
  }
  SaveSettings();
  event->accept();
}

void TForm1::ShowMessage(const QString& text) {
  QMessageBox::information(this, windowTitle(), text);
}

bool TForm1::Confirm(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace corvane
