#include "app/window_log_pane.h"

#include <QMetaObject>
#include <QScrollBar>

#include "platform/printable_text.h"

namespace corvane {

void WindowLogPane::AppendLine(const std::string& line) {
  QPlainTextEdit* editor = &editor_;
  // Direct on the pane's own thread, queued from any other.
  QMetaObject::invokeMethod(
      editor, [editor, text = QString::fromStdString(line)] { AppendTo(*editor, text); }, Qt::AutoConnection);
}

void WindowLogPane::AppendTo(QPlainTextEdit& editor, const QString& line) {
  // Lines quote names and texts from files, whose control characters would garble the pane.
  editor.appendPlainText(QString::fromStdString(PrintableText(line.toStdString())));
  editor.horizontalScrollBar()->setValue(0);
}

}  // namespace corvane
