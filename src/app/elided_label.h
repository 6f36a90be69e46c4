#pragma once

#include <QLabel>

namespace corvane {

// A one-line label that shortens its text with an ellipsis where it does not fit, instead of
// widening the window. text() keeps the whole text.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(Qt::TextElideMode mode, QWidget* parent);

  // A few characters: a long text never sets the window's least width.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Qt::TextElideMode mode_;
};

}  // namespace corvane
