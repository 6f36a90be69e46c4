/*
 * Builds the burn options dialog at fixed positions and moves settings between its controls and
 * the burner. The constructor sets placeholder values, Fill replaces them with the burner's
 * current ones, and OK writes the controls back; Cancel leaves the burner as it was. Fill
 * therefore has to run before the dialog is shown, or OK would store the placeholders. The eject
 * choice is not a burner setting: the caller passes it to Fill and reads the check box itself once
 * the dialog is accepted.
 */
#include "app/options_dialog.h"

#include <algorithm>

#include <QScreen>

#include "app/dialog_font.h"

namespace corvane {
namespace {

// The burner counts its cache in bytes and the slider in MiB; Fill divides by this and
// Button1Click multiplies.
constexpr std::int64_t kMebibyte = 1048576;
// The slider's limits, 2097152 to 67108864 bytes. Fill clamps to the same two values.
constexpr int kSmallestCacheMiB = 2;
constexpr int kLargestCacheMiB = 64;

QCheckBox* CheckBox(QWidget* parent, const QString& text, int left, int top, int height = 18) {
  auto* box = new QCheckBox(text, parent);
  box->setGeometry(left, top, 145, height);
  return box;
}

QPushButton* ToggleButton(QWidget* parent, const QString& text, int top) {
  auto* button = new QPushButton(text, parent);
  button->setToolTip(text);
  button->setFlat(true);
  button->setCheckable(true);
  // Push buttons in a dialog are auto-default: one with the focus would take the Enter key from
  // OK.
  button->setAutoDefault(false);
  button->setGeometry(16, top, 149, 22);
  return button;
}

QLabel* RightLabel(QWidget* parent, const QString& text, int left, int width = 65) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setGeometry(left, 88, width, 13);
  return label;
}

QPushButton* DialogButton(QWidget* parent, const QString& text, int left) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(left, 140, 69, 25);
  return button;
}

}  // namespace

TfrmOptions::TfrmOptions(TCueBurner& burner, QWidget* parent) : QDialog(parent), burner_(burner) {
  setWindowTitle(QStringLiteral("Advance Options"));
  setFont(DialogFont(11));
  setFixedSize(333, 171);
  // Closing destroys the dialog, whether by OK or Cancel, so a pointer kept beyond that must be
  // one that notices, such as QPointer.
  setAttribute(Qt::WA_DeleteOnClose);

  cUnderrunProtection = CheckBox(this, QStringLiteral("Underrun Protection"), 16, 10);
  cTestWrite = CheckBox(this, QStringLiteral("Test Write"), 16, 32);
  bDAO = ToggleButton(this, QStringLiteral("Disc At Once"), 60);
  bSAO = ToggleButton(this, QStringLiteral("Session At Once"), 84);
  bTAO = ToggleButton(this, QStringLiteral("Track At Once"), 108);
  // Exclusive: pressing one releases the others, and a pressed one stays pressed.
  writeMethods = new QButtonGroup(this);
  // The group ids are the write method values themselves, which lets Fill look up the button for
  // the burner's method directly.
  writeMethods->addButton(bDAO, wmDAO);
  writeMethods->addButton(bSAO, wmSAO);
  writeMethods->addButton(bTAO, wmTAO);

  cOPC = CheckBox(this, QStringLiteral("Perform OPC"), 172, 10);
  cEject = CheckBox(this, QStringLiteral("Eject after Write/Erase"), 172, 32);
  cCloseDisc = CheckBox(this, QStringLiteral("Close Disc (Finalize)"), 172, 62, 17);
  // Reaches further left than drawn, so that a wider font than the layout's still fits; the
  // right edge stays.
  Label4 = RightLabel(this, QStringLiteral("Cache Size :"), 148, 85);
  Label3 = RightLabel(this, QString(), 252);
  sCacheSize = new QSlider(Qt::Horizontal, this);
  sCacheSize->setGeometry(169, 104, 156, 29);
  sCacheSize->setRange(kSmallestCacheMiB, kLargestCacheMiB);
  sCacheSize->setTickPosition(QSlider::TicksBelow);
  sCacheSize->setTickInterval(4);
  sCacheSize->setPageStep(4);

  Button1 = DialogButton(this, QStringLiteral("OK"), 16);
  Button1->setDefault(true);
  Button2 = DialogButton(this, QStringLiteral("Cancel"), 96);
  Button2->setAutoDefault(false);

  // The form's own values, replaced by Fill before the dialog shows.
  cUnderrunProtection->setChecked(true);
  cCloseDisc->setChecked(true);
  sCacheSize->setValue(kSmallestCacheMiB);
  // Called by hand because the slider's signal is connected further down, so the value set above
  // has not reached the label.
  sCacheSizeChange();

  connect(sCacheSize, &QSlider::valueChanged, this, &TfrmOptions::sCacheSizeChange);
  connect(Button1, &QPushButton::clicked, this, &TfrmOptions::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TfrmOptions::Button2Click);

  // Centres on the screen the parent is on, or on the dialog's own without a parent. The fixed
  // size set above makes rect() right even before the dialog is shown.
  if (const QScreen* screen = parent != nullptr ? parent->screen() : this->screen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfrmOptions::Fill(bool ejectAfter) {
  // One bit for each method: 0x05 enables Disc At Once and Track At Once and leaves Session At
  // Once off.
  const std::uint8_t supported = burner_.SupportedWriteMethods();
  bDAO->setEnabled((supported & 0x01) != 0);
  bSAO->setEnabled((supported & 0x02) != 0);
  bTAO->setEnabled((supported & 0x04) != 0);
  // Pressed even when disabled: the burner keeps the method it has until the user picks another.
  if (QAbstractButton* current = writeMethods->button(burner_.WriteMethod())) current->setChecked(true);
  // The slider keeps the value within its range; whole MiB only.
  const std::int64_t mebibytes = burner_.CacheSize() / kMebibyte;
  // Clamped while still 64 bits wide, so a huge size cannot wrap in the cast to int. 3670016 bytes
  // give 3, 0 gives 2 and 100 MiB gives 64; OK then stores the slider's value, not the original
  // size.
  sCacheSize->setValue(static_cast<int>(std::clamp<std::int64_t>(mebibytes, kSmallestCacheMiB, kLargestCacheMiB)));
  cUnderrunProtection->setChecked(burner_.UnderrunProtection());
  cCloseDisc->setChecked(burner_.FinalizeDisc());
  cTestWrite->setChecked(burner_.TestWrite());
  cOPC->setChecked(burner_.PerformOPC());
  cEject->setChecked(ejectAfter);
  // A slider set to the value it already has sends no signal, so the label is refreshed directly.
  sCacheSizeChange();
}

// A pressed button counts even when disabled, so OK keeps a method the drive does not list. With
// none pressed, as when Fill found no button for the burner's method, the current one is returned.
TWriteMethod TfrmOptions::ChosenWriteMethod(TWriteMethod current) const {
  if (bDAO->isChecked()) return wmDAO;
  if (bSAO->isChecked()) return wmSAO;
  if (bTAO->isChecked()) return wmTAO;
  return current;
}

void TfrmOptions::Button1Click() {
  burner_.SetWriteMethod(ChosenWriteMethod(burner_.WriteMethod()));
  // Widened before the multiplication, so the product is formed in 64 bits: 8 becomes 8388608
  // bytes.
  burner_.SetCacheSize(static_cast<std::int64_t>(sCacheSize->value()) * kMebibyte);
  burner_.SetUnderrunProtection(cUnderrunProtection->isChecked());
  burner_.SetFinalizeDisc(cCloseDisc->isChecked());
  burner_.SetTestWrite(cTestWrite->isChecked());
  burner_.SetPerformOPC(cOPC->isChecked());
  // Must come last: accepting makes the main window save its settings, and these are read from the
  // burner, so values set afterwards would miss that save.
  accept();
}

void TfrmOptions::Button2Click() {
  reject();
}

void TfrmOptions::sCacheSizeChange() {
  Label3->setText(QString::number(sCacheSize->value()));
}

}  // namespace corvane
