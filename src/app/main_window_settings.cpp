// The options and capabilities dialogs of the main window, the settings it keeps between runs
// and the eject after a burn or an erase.
#include <QScreen>
#include <QSplitter>
#include <QTimer>

#include "app/file_browser.h"
#include "app/main_window.h"
#include "drive/drive_job_claim.h"

namespace corvane {
namespace {

// How long the eject after a job waits for the job's thread to let go of the drive.
constexpr int kDriveFreePollMs = 20;
constexpr int kDriveFreeTries = 1500;  // 30 seconds

}  // namespace

void TForm1::bAdvanceClick() {
  frmOptions = new TfrmOptions(*pyx_, this);
  frmOptions->Fill(settings_.ejectAfter);
  connect(frmOptions, &QDialog::accepted, this, [this, dialog = frmOptions.data()] {
    settings_.ejectAfter = dialog->cEject->isChecked();
    SaveSettings();
  });
  frmOptions->setWindowModality(Qt::ApplicationModal);
  frmOptions->show();
}

void TForm1::bCapsClick() {
  Form2 = new TForm2(this);
  Form2->Fill(*pyx_);
  Form2->setWindowModality(Qt::ApplicationModal);
  Form2->show();
}

void TForm1::LoadSettings() {
  const std::unique_ptr<QSettings> store = WindowSettings::OpenStore();
  settings_.Load(*store);
  settings_.ApplyTo(*pyx_);
  if (settings_.windowSize.isValid()) {
    // A size kept on a larger screen is cut to this one's.
    const QScreen* shownOn = screen();
    resize(shownOn != nullptr ? settings_.windowSize.boundedTo(shownOn->availableSize()) : settings_.windowSize);
  }
  const std::pair<const char*, const QByteArray*> splitters[] = {
      {"workAndLog", &settings_.workAndLogSplitter},
      {"work", &settings_.workSplitter},
      {"folders", &settings_.folderSplitter}};
  for (const auto& [name, state] : splitters) {
    // A state that does not fit the splitter is refused and the built sizes stay.
    if (auto* splitter = findChild<QSplitter*>(QLatin1String(name)); splitter != nullptr && !state->isEmpty())
      splitter->restoreState(*state);
  }
  if (!settings_.lastFolder.isEmpty()) browser_->GoTo(settings_.lastFolder);
}

void TForm1::RestoreSpeedEntry() {
  // The list holds the drive's speeds only once it was opened: it is built here as opening does.
  if (settings_.speedEntry == QLatin1String("Max") || cbDrives->count() == 0) return;
  cbSpeedDropDown();
  const int entry = cbSpeed->findText(settings_.speedEntry);
  cbSpeed->setCurrentIndex(entry >= 0 ? entry : 0);
}

void TForm1::SaveSettings() {
  settings_.ReadFrom(*pyx_);
  // Without a drive the list has no choice: the last one stays for the next run.
  if (!cbSpeed->currentText().isEmpty()) settings_.speedEntry = cbSpeed->currentText();
  settings_.windowSize = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
  if (const auto* splitter = findChild<QSplitter*>(QStringLiteral("workAndLog")))
    settings_.workAndLogSplitter = splitter->saveState();
  if (const auto* splitter = findChild<QSplitter*>(QStringLiteral("work")))
    settings_.workSplitter = splitter->saveState();
  if (const auto* splitter = findChild<QSplitter*>(QStringLiteral("folders")))
    settings_.folderSplitter = splitter->saveState();
  settings_.lastFolder = browser_->CurrentFolder();
  const std::unique_ptr<QSettings> store = WindowSettings::OpenStore();
  settings_.Save(*store);
}

void TForm1::EjectAfterJob(bool succeeded) {
  if (!succeeded || !settings_.ejectAfter) return;
  // The erase's thread puts the drive to rest after its report: the drive is the window's again
  // once the job has let go of it. Until then the drive commands stay off.
  SetJob(Job::Eject);
  EjectWhenDriveIsFree(kDriveFreeTries);
}

void TForm1::EjectWhenDriveIsFree(int triesLeft) {
  if (TDriveJobClaim::Held()) {
    if (triesLeft > 0) {
      QTimer::singleShot(kDriveFreePollMs, this, [this, triesLeft] { EjectWhenDriveIsFree(triesLeft - 1); });
      return;
    }
    pyx_->DebugMessage(">>> THE DRIVE IS STILL BUSY: THE DISC IS NOT EJECTED", kLogResult);
  } else {
    bEjectClick();
  }
  SetJob(Job::None);
}

}  // namespace corvane
