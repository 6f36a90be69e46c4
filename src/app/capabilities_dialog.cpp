#include "app/capabilities_dialog.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPalette>
#include <QScreen>

#include "app/dialog_font.h"

namespace corvane {
namespace {

constexpr int kLeftColumn = 8;
constexpr int kColumnGap = 10;
constexpr int kSmallestColumn = 118;  // two columns in the dialog's 262 pixels
constexpr char kWriteSpeedCaption[] = "Max Write Speed   :  ";
constexpr char kReadSpeedCaption[] = "Max Read Speed    :  ";

// A box with its text on the left, as the dialog's two columns show them.
QCheckBox* FlagCheckBox(QWidget* panel, const QString& text, int left, int top, int width) {
  auto* box = new QCheckBox(text, panel);
  box->setLayoutDirection(Qt::RightToLeft);
  box->setGeometry(left, top, width, 16);
  return box;
}

QString SpeedText(const char* caption, std::uint16_t factor) {
  return QString::fromLatin1(caption) + QString::number(factor) + QLatin1Char('x');
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Device Capabilities"));
  setFont(DialogFont(11));
  setAttribute(Qt::WA_DeleteOnClose);
  // A column holds a speed line of three digits; where the desktop's font is wider than the
  // one the layout was drawn for, the dialog grows rather than cut the lines.
  const QFontMetrics metrics(font());
  const int column = std::max(kSmallestColumn, metrics.horizontalAdvance(QLatin1String(kWriteSpeedCaption) +
                                                                        QStringLiteral("999x")) + 4);
  const int right = kLeftColumn + column + kColumnGap;
  const int width = std::max(262, right + column + kLeftColumn);
  setFixedSize(width, 142);

  Label1 = new QLabel(this);
  Label1->setGeometry(0, 0, width, 21);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // Disabled, so that no box can be changed; drawn in the colours of an enabled one all the same,
  // as the drive's answer is there to be read, not greyed out.
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(0, 21, width, 121);
  Panel1->setEnabled(false);
  QPalette readable = Panel1->palette();
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Base,
                                         QPalette::Button, QPalette::Window, QPalette::Light, QPalette::Dark,
                                         QPalette::Mid, QPalette::Shadow})
    readable.setColor(QPalette::Disabled, role, readable.color(QPalette::Active, role));
  Panel1->setPalette(readable);

  ReadCDR = FlagCheckBox(Panel1, QStringLiteral("Read CDR"), kLeftColumn, 4, column);
  ReadCDRW = FlagCheckBox(Panel1, QStringLiteral("Read CDRW"), kLeftColumn, 20, column);
  ReadDVD = FlagCheckBox(Panel1, QStringLiteral("Read DVD"), kLeftColumn, 36, column);
  ReadDVDR = FlagCheckBox(Panel1, QStringLiteral("Read DVD-R"), kLeftColumn, 52, column);
  ReadDVDRAM = FlagCheckBox(Panel1, QStringLiteral("Read DVD-RAM"), kLeftColumn, 68, column);
  WriteCDR = FlagCheckBox(Panel1, QStringLiteral("Write CDR"), right, 4, column);
  WriteCDRW = FlagCheckBox(Panel1, QStringLiteral("Write CDRW"), right, 20, column);
  WriteDVDR = FlagCheckBox(Panel1, QStringLiteral("Write DVD-R"), right, 36, column);
  WriteDVDRAM = FlagCheckBox(Panel1, QStringLiteral("Write DVD-RAM"), right, 52, column);
  WriteTest = FlagCheckBox(Panel1, QStringLiteral("Write Test"), right, 68, column);
  UnderrunProtection =
      FlagCheckBox(Panel1, QStringLiteral("Underrun Protection"), kLeftColumn, 84, right + column - kLeftColumn);
  UnderrunProtection->setFont(DialogFont(11, true));

  Label2 = new QLabel(Panel1);
  Label2->setGeometry(kLeftColumn, 102, column, 14);
  Label3 = new QLabel(Panel1);
  Label3->setGeometry(right, 102, column, 14);

  flagBoxes_ = {{ReadCDR, 0},   {ReadCDRW, 1},   {ReadDVD, 3},     {ReadDVDR, 4},  {ReadDVDRAM, 5},
                {WriteCDR, 6},  {WriteCDRW, 7},  {WriteDVDR, 9},   {WriteDVDRAM, 10},
                {WriteTest, 8}, {UnderrunProtection, 12}};

  if (const QScreen* screen = parent != nullptr ? parent->screen() : this->screen())
    move(screen->availableGeometry().center() - rect().center());
}

void TForm2::Fill(const TSCSIDevice& drive) {
  const std::uint16_t flags = drive.CapabilityFlags();
  for (const FlagBox& flag : flagBoxes_) flag.box->setChecked((flags >> flag.bit) & 1u);
  Label1->setText(QStringLiteral("  ") + QString::fromStdString(drive.SelectedEntry()));
  Label2->setText(SpeedText(kWriteSpeedCaption, drive.DeviceMaxWriteSpeed()));
  Label3->setText(SpeedText(kReadSpeedCaption, drive.DeviceMaxReadSpeed()));
}

}  // namespace corvane
