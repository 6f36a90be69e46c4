#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "burner/burn_monitor.h"

namespace corvane {

class TCueBurner;

// The main window's status bar: how far a burn or an erase has come, how fast and how long it
// still takes, how full the buffers are, and at the end how the job went. That line stays until
// the next job starts.
class ProgressDisplay : public QFrame {
  Q_OBJECT

 public:
  explicit ProgressDisplay(QWidget* parent);

  QLabel* Label6;       // the job: " CD Progress : " or " Erasing Disc : "
  QProgressBar* pcd;    // the disc, with its percentage
  QLabel* lSize;        // MB written of the stream
  QLabel* lStatus;      // track, speed and time left; the outcome at the end
  QLabel* Label5;
  QProgressBar* pBuf;   // the read-ahead cache
  QProgressBar* pHBuf;  // the drive's buffer

  // The drive's buffer length in bytes; 0 when unknown.
  void SetDeviceBufferSize(std::int64_t bytes);

  void BeginBurn(const TCueBurner& burner);
  // One look at the running burn (the window's timer, once a second).
  void ShowBurn(const TCueBurner& burner);
  void EndBurn(const std::string& error);

  void BeginErase(bool quick);
  // The erase reports no progress: the bar runs to and fro.
  void StepErase();
  void EndErase(bool withError);
  // The erase never started: the bar goes back, the line is cleared.
  void CancelErase();

  // The window waits for the job to end before it closes.
  void ShowWaiting(const QString& what);

 signals:
  // What the window's title carries: "37%" while a burn runs, empty when no job runs.
  void JobTitleChanged(const QString& text);

 private:
  static void SetBarRange(QProgressBar& bar, int maximum);
  void SetOutcome(const QString& text, bool failed);
  QString Elapsed() const;

  std::optional<TBurnMonitor> monitor_;
  QElapsedTimer clock_;
  bool burning_ = false;
  bool quickErase_ = true;
  int eraseStep_ = 2;
};

}  // namespace corvane
