#include "app/capabilities_dialog.h"

#include <QScreen>

#include "app/dialog_font.h"

namespace corvane {
namespace {

constexpr int kLeftColumn = 8;
constexpr int kRightColumn = 136;
constexpr int kColumnWidth = 118;

// A box with its text on the left, as the dialog's two columns show them.
QCheckBox* FlagCheckBox(QWidget* panel, const QString& text, int left, int top, int width = kColumnWidth) {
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
  setFixedSize(262, 142);
  setAttribute(Qt::WA_DeleteOnClose);

  Label1 = new QLabel(this);
  Label1->setGeometry(0, 0, 262, 21);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // Disabled, so that no box can be changed.
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(0, 21, 262, 121);
  Panel1->setEnabled(false);

  ReadCDR = FlagCheckBox(Panel1, QStringLiteral("Read CDR"), kLeftColumn, 4);
  ReadCDRW = FlagCheckBox(Panel1, QStringLiteral("Read CDRW"), kLeftColumn, 20);
  ReadDVD = FlagCheckBox(Panel1, QStringLiteral("Read DVD"), kLeftColumn, 36);
  ReadDVDR = FlagCheckBox(Panel1, QStringLiteral("Read DVD-R"), kLeftColumn, 52);
  ReadDVDRAM = FlagCheckBox(Panel1, QStringLiteral("Read DVD-RAM"), kLeftColumn, 68);
  WriteCDR = FlagCheckBox(Panel1, QStringLiteral("Write CDR"), kRightColumn, 4);
  WriteCDRW = FlagCheckBox(Panel1, QStringLiteral("Write CDRW"), kRightColumn, 20);
  WriteDVDR = FlagCheckBox(Panel1, QStringLiteral("Write DVD-R"), kRightColumn, 36);
  WriteDVDRAM = FlagCheckBox(Panel1, QStringLiteral("Write DVD-RAM"), kRightColumn, 52);
  WriteTest = FlagCheckBox(Panel1, QStringLiteral("Write Test"), kRightColumn, 68);
  UnderrunProtection = FlagCheckBox(Panel1, QStringLiteral("Underrun Protection"), kLeftColumn, 84,
                                    kRightColumn + kColumnWidth - kLeftColumn);
  UnderrunProtection->setFont(DialogFont(11, true));

  Label2 = new QLabel(Panel1);
  Label2->setGeometry(kLeftColumn, 102, kColumnWidth + 6, 14);
  Label3 = new QLabel(Panel1);
  Label3->setGeometry(kRightColumn, 102, kColumnWidth, 14);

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
  Label2->setText(SpeedText("Max Write Speed   :  ", drive.DeviceMaxWriteSpeed()));
  Label3->setText(SpeedText("Max Read Speed    :  ", drive.DeviceMaxReadSpeed()));
}

}  // namespace corvane
