#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>

#include <vector>

#include "drive/scsi_device.h"

namespace corvane {

// "Device Capabilities": what the selected drive reads and writes and its fastest speeds, from
// the drive's last capability read (it does not ask the drive again). Read-only; Esc and the
// close box close it.
class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent);

  void Fill(const TSCSIDevice& drive);

  QLabel* Label1;
  QFrame* Panel1;
  QCheckBox* ReadCDR;
  QCheckBox* ReadCDRW;
  QCheckBox* ReadDVD;
  QCheckBox* ReadDVDR;
  QCheckBox* ReadDVDRAM;
  QCheckBox* WriteCDR;
  QCheckBox* WriteCDRW;
  QCheckBox* WriteDVDR;
  QCheckBox* WriteDVDRAM;
  QCheckBox* WriteTest;
  QCheckBox* UnderrunProtection;
  QLabel* Label2;
  QLabel* Label3;

 private:
  struct FlagBox {
    QCheckBox* box;
    int bit;
  };
  std::vector<FlagBox> flagBoxes_;
};

}  // namespace corvane
