// The drive choice, the speed list and the drive commands of the main window.
#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>

#include "app/drive_entry_key.h"
#include "app/main_window.h"
#include "app/track_text_delegate.h"

namespace corvane {
namespace {

// Capability bits that make a drive a burner: writes CD-R, DVD-R or DVD-RAM.
constexpr std::uint16_t kWritesCdR = 1u << 6;
// Together with the CD-R bit, this and the next bit form the mask 0x0640 that cbDrivesChange
// tests.
constexpr std::uint16_t kWritesDvdR = 1u << 9;
constexpr std::uint16_t kWritesDvdRam = 1u << 10;

}  // namespace

// Also serves bRescanClick, which empties the drive list first; if the initialisation fails there,
// the list stays empty.
void TForm1::FormShow() {
  if (!pyx_->InitializeASPI(false)) return;
  FillDriveList();
  cbSpeed->setCurrentIndex(0);
}

void TForm1::FillDriveList(const std::string& keep) {
  cbDrives->clear();
  int chosen = 0;
  for (const std::string& entry : pyx_->DriveList()) {
    if (!keep.empty() && DriveEntryKey(entry) == DriveEntryKey(keep)) chosen = cbDrives->count();
    cbDrives->addItem(QString::fromStdString(entry));
  }
  if (cbDrives->count() == 0) return;
  cbDrives->setCurrentIndex(chosen);
  cbDrivesChange();
}

void TForm1::cbDrivesChange() {
  const QString entry = cbDrives->currentText();
  pyx_->SelectDevice(entry.toStdString());
  cbDrives->setToolTip(entry);
  const std::string device = pyx_->GetDriveLetter();
  // The colon stood after a drive letter; a device name stands alone.
  lDrive->setText(device.empty() ? QStringLiteral("  Drive :")
                                 : QStringLiteral("Drive ") + QString::fromStdString(device));
  burnCapable_ = (pyx_->CapabilityFlags() & (kWritesCdR | kWritesDvdR | kWritesDvdRam)) != 0;
  bBurn->setEnabled(burnCapable_ && !Busy());
  std::uint32_t size = 0;
  std::uint32_t free = 0;
  Panel8->SetDeviceBufferSize(pyx_->ReadBufferCapacity(size, free) ? size : 0);
}

void TForm1::cbSpeedDropDown() {
  const int previous = cbSpeed->currentIndex();
  const std::uint16_t speedBefore = pyx_->WriteSpeed();
  cbSpeed->clear();
  cbSpeed->addItem(QStringLiteral("Max"));
  const std::uint16_t fastest = pyx_->MaxWriteSpeedX();
  // Tries the factors from the fastest down and lists the speed read back after each setting, not
  // the one asked for. If 15 and 14 both read back as 12, a single "12x" is added. A fastest speed
  // of 0 skips the loop and leaves just "Max".
  for (std::uint16_t factor = fastest; factor >= 1; --factor) {
    pyx_->SetWriteSpeed(factor);
    const QString text = QString::number(pyx_->CurrentWriteSpeedX()) + QLatin1Char('x');
    if (cbSpeed->findText(text) < 0) cbSpeed->addItem(text);
  }
  // Probing leaves the drive at the slowest speed; the burner keeps the speed it had.
  if (fastest >= 1) pyx_->SetWriteSpeed(speedBefore);
  cbSpeed->setCurrentIndex(previous >= 0 && previous < cbSpeed->count() ? previous : 0);
}

// Reads back the entry texts built by cbSpeedDropDown, so the "x" suffix must stay the same in
// both. Text without a usable number, or one above 65535, gives 0, the same as "Max".
std::uint16_t TForm1::ChosenSpeed() const {
  QString text = cbSpeed->currentText();
  if (!text.endsWith(QLatin1Char('x'))) return 0;  // "Max", or nothing chosen
  text.chop(1);
  bool number = false;
  const uint factor = text.toUInt(&number);
  return number && factor <= 0xFFFF ? static_cast<std::uint16_t>(factor) : 0;
}

void TForm1::bReadyClick() {
  pyx_->DebugMessage(pyx_->TestUnitReady(5000) ? ">>> DRIVE IS READY" : ">>> DRIVE IS NOT READY ",
                     kLogResult);
}

void TForm1::bLoadClick() {
  if (pyx_->StartStopUnit(false)) pyx_->DebugMessage(">>> LOAD MEDIUM COMMAND DONE.", kLogResult);
}

// The cache is flushed before the disc is let out, since data still in it could not reach the disc
// afterwards. EjectWhenDriveIsFree uses this handler as well, so the order also holds for the
// eject after a job.
void TForm1::bEjectClick() {
  pyx_->SynchronizeCache(300000, false);
  pyx_->PreventAllowRemoval(true);
  pyx_->DebugMessage(
      pyx_->StartStopUnit(true) ? ">>> EJECT MEDIUM COMMAND DONE." : ">>> EJECT MEDIUM COMMAND FAILED.",
      kLogResult);
}

void TForm1::bRescanClick() {
  if (Busy()) return;
  // The chosen drive stays chosen where it is still listed.
  const std::string chosen = cbDrives->currentText().toStdString();
  cbDrives->clear();
  pyx_->SelectDevice(std::string());
  if (!pyx_->InitializeASPI(false)) return;
  FillDriveList(chosen);
  cbSpeed->setCurrentIndex(0);
}

void TForm1::Label1Click() {
  QDesktopServices::openUrl(documentationUrl_);
}

void TForm1::Clearall1Click() {
  Memo1->clear();
}

void TForm1::SetJob(Job job) {
  job_ = job;
  const bool busy = job != Job::None;
  for (QWidget* control :
       std::initializer_list<QWidget*>{bLoad, bEject, bReady, SpeedButton1, bCErase, SpeedButton2, cbDrives,
                                       cbSpeed, bAdvance, bRescan}) {
    control->setEnabled(!busy);
  }
  bBurn->setEnabled(!busy && burnCapable_);
  // The burn has taken the texts: the window keeps showing those.
  DiscTexts->setEnabled(!busy);
  trackTexts_->SetLocked(busy);
}

}  // namespace corvane
