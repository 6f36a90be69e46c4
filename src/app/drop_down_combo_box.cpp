/*
 * Announces the opening first, so directly connected slots finish before the list shows.
 */
#include "app/drop_down_combo_box.h"

namespace corvane {

void DropDownComboBox::showPopup() {
  emit DroppingDown();
  QComboBox::showPopup();
}

}  // namespace corvane
