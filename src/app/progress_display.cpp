/*
 * Shows one job at a time in a single row of widgets. A burn runs through BeginBurn, repeated
 * ShowBurn calls and EndBurn; an erase runs through BeginErase, repeated StepErase calls, then
 * EndErase or CancelErase. Both jobs share the disc bar, the job label, the status line and
 * clock_, so the Begin calls set these up for their own job. The status line passes through
 * SetOutcome at the start and end of a job, while ShowBurn writes to it directly in between.
 */
#include "app/progress_display.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QStringList>

#include <algorithm>

#include "app/elided_label.h"
#include "burner/burn_progress_text.h"
#include "burner/cue_burner.h"

namespace corvane {
namespace {

constexpr double kMiB = 1048576.0;
const QString kBurnLabel = QStringLiteral(" CD Progress : ");
const QString kEraseLabel = QStringLiteral(" Erasing Disc : ");
const QString kSeparator = QStringLiteral(" \u00b7 ");

// The bars start at 0 with their text hidden; only BeginBurn turns the percentage on, and only for
// the disc bar.
QProgressBar* Bar(QWidget* parent, int width, const QString& hint = {}) {
  auto* bar = new QProgressBar(parent);
  bar->setFixedWidth(width);
  bar->setTextVisible(false);
  bar->setToolTip(hint);
  bar->setValue(0);
  return bar;
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

ProgressDisplay::ProgressDisplay(QWidget* parent) : QFrame(parent) {
  setFixedHeight(20);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* bar = new QHBoxLayout(this);
  bar->setContentsMargins(2, 1, 2, 1);
  bar->setSpacing(4);

  Label6 = new QLabel(kBurnLabel, this);
  // Wide enough for either job's text in the window's own font.
  const QFontMetrics metrics = Label6->fontMetrics();
  // Fixed to the wider of the two texts, so that switching between burn and erase doesn't shift
  // the widgets to the right.
  Label6->setFixedWidth(std::max(metrics.horizontalAdvance(kBurnLabel), metrics.horizontalAdvance(kEraseLabel)) +
                        2 * Label6->margin() + 2);
  pcd = Bar(this, 130);
  pcd->setFormat(QStringLiteral("%p%"));
  lSize = new QLabel(QStringLiteral("Size"), this);
  // Room for two four-digit MB figures, measured in the user's locale because ShowBurn formats
  // with it too: decimal and group signs differ in width.
  lSize->setFixedWidth(metrics.horizontalAdvance(QLocale().toString(8888.88, 'f', 2) + QLatin1Char('/') +
                                                 QLocale().toString(8888.88, 'f', 2) + QStringLiteral(" MB")) +
                       6);
  lSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lStatus = new ElidedLabel(Qt::ElideRight, this);
  Label5 = new QLabel(QStringLiteral("Buffer : "), this);
  pBuf = Bar(this, 98, QStringLiteral("Software buffer status"));
  pBuf->setRange(0, 100);
  pHBuf = Bar(this, 50, QStringLiteral("Device buffer status"));
  SetBarRange(*pHBuf, 0);
  bar->addWidget(Label6);
  bar->addWidget(pcd);
  bar->addWidget(lSize);
  bar->addSpacing(6);
  // The only widget with a stretch factor: it takes the width the others leave, and elides its
  // text when that is too little.
  bar->addWidget(lStatus, 1);
  bar->addSpacing(4);
  bar->addWidget(Label5);
  bar->addWidget(pBuf);
  bar->addWidget(pHBuf);
}

void ProgressDisplay::SetBarRange(QProgressBar& bar, int maximum) {
  // A bar whose range is 0..0 would run a busy animation; an empty range shows as an empty bar.
  bar.setRange(0, maximum > 0 ? maximum : 1);
  // A value of 1 kept from a former range would fit 0..1 and show an empty range as a full bar.
  if (maximum <= 0) bar.setValue(0);
}

void ProgressDisplay::SetDeviceBufferSize(std::int64_t bytes) {
  SetBarRange(*pHBuf, static_cast<int>(bytes));
}

// The new monitor takes the stream length, write method and track ends from the burner and the
// layout right here, so these must already be those of the coming burn. It also drops the pace
// measured for the burn before.
void ProgressDisplay::BeginBurn(const TCueBurner& burner) {
  monitor_.emplace(burner);
  burning_ = true;
  clock_.start();
  Label6->setText(kBurnLabel);
  pcd->setTextVisible(true);
  SetOutcome({}, false);
  emit JobTitleChanged(QStringLiteral("0%"));
}

// The bars and the size are refreshed on every call, the status line and the title only while a
// burn runs.
void ProgressDisplay::ShowBurn(const TCueBurner& burner) {
  const std::int64_t total = burner.TotalBytes();
  const std::int64_t written = burner.BytesWritten();
  // Counted in KiB because a progress bar takes int: 3,221,225,472 bytes would overflow it,
  // 3,145,728 KiB fit. The value below must use the same unit.
  SetBarRange(*pcd, static_cast<int>(total / 1024));
  pcd->setValue(static_cast<int>(written / 1024));
  const auto deviceSize = static_cast<std::int64_t>(burner.DeviceBufferSize());
  SetBarRange(*pHBuf, static_cast<int>(deviceSize));
  // The burner reports the free part, the bar shows the filled one: 2,000,000 bytes with 500,000
  // free give 1,500,000.
  pHBuf->setValue(static_cast<int>(deviceSize - static_cast<std::int64_t>(burner.DeviceFreeBufferSize())));
  const QLocale locale;
  lSize->setText(locale.toString(static_cast<double>(written) / kMiB, 'f', 2) + QLatin1Char('/') +
                 locale.toString(static_cast<double>(total) / kMiB, 'f', 2) + QStringLiteral(" MB"));
  pBuf->setValue(burner.CacheFillPercent());
  // After EndBurn a late look must not overwrite the outcome line or bring a job title back.
  if (!burning_ || !monitor_) return;

  const TBurnProgress progress = monitor_->Look(TBurnMonitor::Clock::now(), written);
  QStringList parts;
  if (progress.Closing) {
    parts << QStringLiteral("Closing the disc");
  } else {
    // An empty track text is left out, or the joined line would begin with a stray separator.
    if (const std::string track = TrackText(progress.Track, progress.TrackCount); !track.empty())
      parts << Text(track);
  }
  // The time left before the speed: where the line is cut, the speed goes first.
  if (progress.SecondsLeft) parts << Text(ClockText(*progress.SecondsLeft)) + QStringLiteral(" left");
  if (progress.SpeedFactor && !progress.Closing) parts << Text(SpeedText(*progress.SpeedFactor));
  lStatus->setText(parts.join(kSeparator));
  lStatus->setToolTip(Text(burner.CurrentFile()));
  emit JobTitleChanged(progress.Closing ? QStringLiteral("Closing the disc")
                                        : QStringLiteral("%1%").arg(progress.Percent));
}

// An empty error means success. burning_ goes first, so that no later look replaces the outcome.
void ProgressDisplay::EndBurn(const std::string& error) {
  burning_ = false;
  if (error.empty()) {
    // The last look may have come before the last bytes were written, so the bar is filled here.
    pcd->setValue(pcd->maximum());
    SetOutcome(QStringLiteral("Burn finished in %1").arg(Elapsed()), false);
  } else {
    pcd->setValue(0);
    // Both texts go into one arg call: chained calls would also replace a "%1" that happens to
    // stand in the error text.
    SetOutcome(QStringLiteral("Burn failed after %1: %2").arg(Elapsed(), Text(error)), true);
  }
  emit JobTitleChanged({});
}

void ProgressDisplay::BeginErase(bool quick) {
  // Kept for EndErase, which is told only whether the job failed and still has to name it.
  quickErase_ = quick;
  clock_.start();
  // StepErase turns round at 0 and 100, whereas a burn leaves the range at the stream's length in
  // KiB.
  SetBarRange(*pcd, 100);
  pcd->setTextVisible(false);  // the animation is no percentage
  Label6->setText(kEraseLabel);
  SetOutcome(quick ? QStringLiteral("Quick erase running") : QStringLiteral("Complete erase running"), false);
  emit JobTitleChanged(QStringLiteral("Erasing"));
}

void ProgressDisplay::StepErase() {
  // An erase that ended on the bar's way back leaves a step of -2. The next one then starts at 0,
  // QProgressBar ignores the -2 as out of range, the value stays 0 and the step turns to 2 below.
  pcd->setValue(pcd->value() + eraseStep_);
  // Compared for equality: steps of 2 from 0 land exactly on 100, then run 98, 96 and so on back
  // to 0.
  if (pcd->value() == 100) {
    eraseStep_ = -2;
  } else if (pcd->value() == 0) {
    eraseStep_ = 2;
  }
}

void ProgressDisplay::EndErase(bool withError) {
  pcd->setValue(0);
  const QString job = quickErase_ ? QStringLiteral("Quick erase") : QStringLiteral("Complete erase");
  SetOutcome(withError ? QStringLiteral("%1 failed after %2: see the log").arg(job, Elapsed())
                       : QStringLiteral("%1 finished in %2").arg(job, Elapsed()),
             withError);
  emit JobTitleChanged({});
}

// Leaves no outcome text, unlike EndErase, since there is no job to report on.
void ProgressDisplay::CancelErase() {
  pcd->setValue(0);
  SetOutcome({}, false);
  emit JobTitleChanged({});
}

void ProgressDisplay::ShowWaiting(const QString& what) {
  SetOutcome(what, false);
}

// Sets text, tooltip, weight and colour together. ShowBurn changes only text and tooltip, so the
// weight and colour set here last until the next call; the empty text from BeginBurn is what makes
// the running status plain again.
void ProgressDisplay::SetOutcome(const QString& text, bool failed) {
  lStatus->setText(text);
  lStatus->setToolTip(text);
  QFont font = lStatus->font();
  font.setBold(!text.isEmpty());
  lStatus->setFont(font);
  // An empty style sheet takes back the red of an earlier failure.
  lStatus->setStyleSheet(failed ? QStringLiteral("color: #b00000") : QString());
}

QString ProgressDisplay::Elapsed() const {
  // Whole seconds, rounded down: 61,999 ms count as 61. A clock that was never started gives 0.
  return Text(ClockText(clock_.isValid() ? clock_.elapsed() / 1000 : 0));
}

}  // namespace corvane
