#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "burner/cue_burner.h"

namespace corvane {

// "Advance Options": the write method, the cache size and the burner's switches. Filled from the
// burner when it opens; OK copies back, Cancel, Esc and the close box copy nothing. Each opening
// gets a fresh dialog, destroyed when it closes.
class TfrmOptions : public QDialog {
  Q_OBJECT

 public:
  TfrmOptions(TCueBurner& burner, QWidget* parent);

  // Fills every control from the burner; ejectAfter is the window's own setting.
  void Fill(bool ejectAfter);
  // The write method of the pressed toggle button; none pressed keeps `current`.
  TWriteMethod ChosenWriteMethod(TWriteMethod current) const;

  void Button1Click();
  void Button2Click();
  void sCacheSizeChange();

  QCheckBox* cUnderrunProtection;
  QCheckBox* cTestWrite;
  QPushButton* bDAO;
  QPushButton* bSAO;
  QPushButton* bTAO;
  QButtonGroup* writeMethods;
  QCheckBox* cOPC;
  QCheckBox* cEject;
  QCheckBox* cCloseDisc;
  QLabel* Label4;
  QLabel* Label3;
  QSlider* sCacheSize;
  QPushButton* Button1;
  QPushButton* Button2;

 private:
  TCueBurner& burner_;
};

}  // namespace corvane
