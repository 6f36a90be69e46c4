/*
 * Paints a label's text cut to the width at hand, measured afresh on each paint, so a resize needs
 * no bookkeeping.
 */
#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace corvane {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
  // Ignored lets the layout give the label any width; the height still follows the hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026")), QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
  return minimumSizeHint();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), mode_, area.width());
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

}  // namespace corvane
