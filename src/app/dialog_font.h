#pragma once

#include <QFont>

namespace corvane {

// The font of Corvane's windows: the desktop's sans-serif face at the given pixel size.
QFont DialogFont(int pixels, bool bold = false);

}  // namespace corvane
