#pragma once

#include <QComboBox>

namespace corvane {

// A drop-down list that says when it is about to open, so that its items can be rebuilt first.
class DropDownComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void showPopup() override;

 signals:
  void DroppingDown();
};

}  // namespace corvane
