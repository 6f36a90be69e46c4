#pragma once

#include <QPlainTextEdit>

#include <string>

#include "drive/log_pane.h"

namespace corvane {

// The log pane as the engine sees it. Lines from other threads are handed to the pane's thread.
class WindowLogPane : public LogPane {
 public:
  // The editor must outlive every call; the window unhooks the pane from the engine first.
  explicit WindowLogPane(QPlainTextEdit& editor) : editor_(editor) {}

  void AppendLine(const std::string& line) override;
  // On the editor's thread: the line at the end, the view at the lines' beginnings.
  static void AppendTo(QPlainTextEdit& editor, const QString& line);

 private:
  QPlainTextEdit& editor_;
};

}  // namespace corvane
