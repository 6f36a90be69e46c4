/*
 * Takes the desktop's general font and changes only its pixel size and weight.
 */
#include "app/dialog_font.h"

#include <QFontDatabase>

namespace corvane {

QFont DialogFont(int pixels, bool bold) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace corvane
