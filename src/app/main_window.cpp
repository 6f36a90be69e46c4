/*
 * Builds the main window in code and ties its widgets to the burner. The constructor creates the
 * bars, the log and the work area, then puts the starting settings into the burner, and connects
 * the buttons and timers last. The log pane has to exist before the burner is given it. Work that
 * needs a visible window waits for the first show event. On the way out the burner is detached
 * from the log pane and ended before the widgets go.
 */
#include "app/main_window.h"

#include "app/file_browser.h"
#include "app/track_text_delegate.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>


namespace corvane {
namespace {

// The window's fonts: the desktop's own sans-serif and fixed-width faces at the window's sizes.
QFont SansFont(int pixels, bool bold = false) {
  // Sizes are in pixels, like the widgets' fixed widths and heights, so the text keeps its
  // proportion to them whatever font size the desktop uses.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QFont FixedFont(int pixels) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(pixels);
  return font;
}

// A button that is not bold gets no font of its own and takes the window's, which the constructor
// sets before any button is made.
QPushButton* FlatButton(QWidget* parent, const QString& text, const QString& hint, int width, int height,
                        bool bold = false) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setToolTip(hint);
  button->setFixedSize(width, height);
  if (bold) button->setFont(SansFont(11, true));
  return button;
}

// The layout is a QHBoxLayout in every case; the static_casts in BuildTopBar and BuildToolBar rest
// on that.
QFrame* Panel(QWidget* parent, int height, bool sunken) {
  auto* panel = new QFrame(parent);
  panel->setFixedHeight(height);
  if (sunken) panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(2);
  return panel;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), pyx_(std::make_unique<TCueBurner>()) {
  setWindowTitle(QStringLiteral("Corvane"));
  setFont(SansFont(11));
  resize(802, 521);
  // The starting value; SetDocumentationUrl lets the program put an installed README in its place.
  documentationUrl_ = QUrl::fromLocalFile(QStringLiteral(CORVANE_README));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // These calls create Panel5, Panel7, Memo1 and Panel8, which are placed further down, so they
  // must come first. The order on screen is that of the addWidget calls, not of these.
  BuildTopBar();
  BuildToolBar();
  BuildLogPane();
  BuildStatusBar();

  auto* workAndLog = new QSplitter(Qt::Vertical, this);
  workAndLog->setObjectName(QStringLiteral("workAndLog"));
  workAndLog->addWidget(BuildWorkArea());
  workAndLog->addWidget(Memo1);
  // Extra height goes to the work area; the log, with no stretch of its own, keeps its size when
  // the window grows.
  workAndLog->setStretchFactor(0, 1);
  // The work area starts at 342 pixels: the window's 521 less the bars' 27 and 26, a further 20,
  // and the log's 106.
  workAndLog->setSizes({521 - 27 - 26 - 20 - 106, 106});

  layout->addWidget(Panel5);
  layout->addWidget(Panel7);
  layout->addWidget(workAndLog, 1);
  layout->addWidget(Panel8);

  // Both timers get only their intervals here, one tick a second for Timer1 and ten for
  // EraseTimer; these lines start neither.
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  EraseTimer = new QTimer(this);
  EraseTimer->setInterval(100);
  od = new QFileDialog(this);
  od->setNameFilters({QStringLiteral("Cue Files (*.cue)"), QStringLiteral("All Files (*)")});
  od->setDefaultSuffix(QStringLiteral("cue"));
  od->setFileMode(QFileDialog::ExistingFile);

  ExplorerDragDrop = new TExDragDrop(this);
  ExplorerDragDrop->SetControl(clBox);
  // Installed after the drop target, so it sees the file list's own drags first.
  clBox->viewport()->installEventFilter(this);

  // LoadSettings comes after the fixed values, so it has the last word on any setting that both
  // touch. The handlers are connected last, so nothing done to those widgets up to here runs them.
  ApplyStoredSettings();
  LoadSettings();
  ConnectHandlers();

  // The difference of the two centres is the window's top left corner. On a free area of 1920 by
  // 1080 at the origin, a window of 802 by 521 goes to 959 - 400 = 559 and 539 - 260 = 279.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
  // The burn's and the erase's threads end here, while the widgets they report to still exist.
  pyx_->LogPaneRemoved(&*logPane_);
  // Ended by hand, so that it does not depend on the order in which the members are declared.
  pyx_.reset();
}

void TForm1::BuildTopBar() {
  Panel5 = Panel(this, 27, false);
  auto* bar = static_cast<QHBoxLayout*>(Panel5->layout());
  lDrive = new QLabel(QStringLiteral(" Drive :"), Panel5);
  cbDrives = new QComboBox(Panel5);
  cbDrives->setFixedWidth(317);
  cbDrives->setFont(FixedFont(11));
  bRescan = new QPushButton(QStringLiteral("\u21bb"), Panel5);
  bRescan->setToolTip(QStringLiteral("Rescan drives"));
  bRescan->setFixedSize(24, 21);
  bCaps = new QPushButton(QStringLiteral("..."), Panel5);
  bCaps->setToolTip(QStringLiteral("Drive capabilities"));
  bCaps->setFixedSize(24, 21);
  cbSpeed = new DropDownComboBox(Panel5);
  // Wide enough for "Max" and "16x" beside the style's arrow.
  cbSpeed->setFixedWidth(58);
  cbSpeed->addItem(QStringLiteral("Max"));
  // Adding the first entry makes it the current one. This takes that choice back;
  // RestoreSpeedEntry is called at the first showing.
  cbSpeed->setCurrentIndex(-1);

  auto* burnPanel = new QWidget(Panel5);
  // Room for exactly two buttons of 57 pixels and the 1 pixel between them.
  burnPanel->setFixedWidth(115);
  auto* burnLayout = new QHBoxLayout(burnPanel);
  burnLayout->setContentsMargins(0, 0, 0, 0);
  burnLayout->setSpacing(1);
  bAdvance = FlatButton(burnPanel, QStringLiteral("Advance"), QStringLiteral("Burn options"), 57, 23);
  bBurn = FlatButton(burnPanel, QStringLiteral("Burn"), QStringLiteral("Start Burning"), 57, 23, true);
  burnLayout->addWidget(bAdvance);
  burnLayout->addWidget(bBurn);

  // The controls are of different classes, and the braced list needs a single element type, hence
  // the casts.
  for (QWidget* control :
       {static_cast<QWidget*>(lDrive), static_cast<QWidget*>(cbDrives), static_cast<QWidget*>(bRescan),
        static_cast<QWidget*>(bCaps), static_cast<QWidget*>(cbSpeed)}) {
    bar->addWidget(control);
  }
  // Takes up the spare width, which keeps Advance and Burn at the right edge.
  bar->addStretch(1);
  bar->addWidget(burnPanel);
}

void TForm1::BuildToolBar() {
  Panel7 = Panel(this, 26, true);
  auto* bar = static_cast<QHBoxLayout*>(Panel7->layout());
  SpeedButton1 = FlatButton(Panel7, QStringLiteral("Q.Erase"), QStringLiteral("Quick Erase"), 44, 22);
  bCErase = FlatButton(Panel7, QStringLiteral("C.Erase"),
                       QStringLiteral("Full Erase (Normally not required)"), 44, 22);
  bLoad = FlatButton(Panel7, QStringLiteral("Load"), QStringLiteral("Load Medium"), 44, 22);
  bEject = FlatButton(Panel7, QStringLiteral("Eject"), QStringLiteral("Eject Medium"), 44, 22);
  bReady = FlatButton(Panel7, QStringLiteral("Ready"), QStringLiteral("Is Unit Ready ?"), 42, 22);
  SpeedButton2 =
      FlatButton(Panel7, QStringLiteral("Load .CUE"), QStringLiteral("Load Cue/Bin"), 70, 22, true);
  // Elided in the middle: a long folder never widens the window, and the sheet's name stays.
  lCueFileName = new ElidedLabel(Qt::ElideMiddle, Panel7);
  lCueFileName->setFont(SansFont(11, true));
  Label1 = new QLabel(QStringLiteral("Documentation"), Panel7);
  Label1->setFixedWidth(146);
  Label1->setAlignment(Qt::AlignCenter);
  QFont link = SansFont(13);
  link.setUnderline(true);
  Label1->setFont(link);
  Label1->setStyleSheet(QStringLiteral("color: blue"));
  Label1->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so the window watches the label's events through its own event
  // filter, as it does for the track list's viewport.
  Label1->installEventFilter(this);

  for (QWidget* control : {SpeedButton1, bCErase, bLoad, bEject, bReady, SpeedButton2})
    bar->addWidget(control);
  // The only stretching item in this bar: the sheet's name gets whatever width the buttons and the
  // link leave.
  bar->addWidget(lCueFileName, 1);
  bar->addWidget(Label1);
}

// The caller places the splitter. The track list with the disc's texts above it is on the left,
// the file browser on the right.
QWidget* TForm1::BuildWorkArea() {
  auto* work = new QSplitter(Qt::Horizontal, this);
  work->setObjectName(QStringLiteral("work"));
  auto* tracks = new QWidget(work);
  auto* tracksLayout = new QVBoxLayout(tracks);
  tracksLayout->setContentsMargins(0, 0, 0, 0);
  tracksLayout->setSpacing(0);
  DiscTexts = new DiscTextsBar(tracks);
  clBox = new QTreeWidget(tracks);
  tracksLayout->addWidget(DiscTexts);
  tracksLayout->addWidget(clBox, 1);
  clBox->setColumnCount(5);
  clBox->setHeaderLabels({QStringLiteral("R"), QStringLiteral("Name"), QStringLiteral("Length "),
                          QStringLiteral("Title"), QStringLiteral("Performer")});
  clBox->headerItem()->setTextAlignment(2, Qt::AlignCenter);
  for (const int column : {kTitleColumn, kPerformerColumn})
    clBox->headerItem()->setToolTip(column, QStringLiteral("As players show it (CD-TEXT). An audio file's: "
                                                           "F2, or a click on the selected row, edits it"));
  clBox->setRootIsDecorated(false);
  clBox->setAllColumnsShowFocus(true);
  clBox->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A double click removes a row: the texts are edited by F2 or a click on the selected row.
  clBox->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  trackTexts_ = new TrackTextDelegate(kTitleColumn, kPerformerColumn, clBox);
  clBox->setItemDelegate(trackTexts_);
  clBox->setMouseTracking(true);
  // Grid lines. A style sheet on the items drops the style's own selection colours, so they are
  // given back: the selected row's text stays readable.
  clBox->setStyleSheet(QStringLiteral(
      "QTreeWidget::item { border: 1px solid #d8d8d8; }"
      "QTreeWidget::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
  // A path cut at the right would lose the file name, the part that tells the tracks apart: the
  // folders go first.
  clBox->setTextElideMode(Qt::ElideLeft);
  clBox->setToolTip(QStringLiteral("Select .wav files from file list box, drag and drop here"));
  QHeaderView* header = clBox->header();
  // The Name column is the one that takes up spare width, so the last column must not stretch as
  // well.
  header->setStretchLastSection(false);
  // Must not be more than the 23 pixels that column 0 is given below.
  header->setMinimumSectionSize(23);
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  header->setSectionResizeMode(2, QHeaderView::Interactive);
  header->setSectionResizeMode(kTitleColumn, QHeaderView::Interactive);
  header->setSectionResizeMode(kPerformerColumn, QHeaderView::Interactive);
  header->resizeSection(0, 23);
  header->resizeSection(2, 58);
  header->resizeSection(kTitleColumn, 95);
  header->resizeSection(kPerformerColumn, 80);
  // Keeps the length column between 55 and 100 pixels. Dragged to 130, it is set back to 100; that
  // emits the signal once more, and as 100 passes the test the calls end there. A clamp that could
  // give a value outside the tested range would never settle.
  connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
    if (section == 2 && (size < 55 || size > 100)) header->resizeSection(2, std::clamp(size, 55, 100));
  });

  work->addWidget(tracks);
  browser_ = new FileBrowser(this);
  // The same widgets under shorter names: the browser creates and owns them, so these pointers are
  // good only as long as it lives.
  DriveCB = browser_->DriveCB;
  lbDir = browser_->lbDir;
  lbFiles = browser_->lbFiles;
  work->addWidget(browser_);
  // The track list grows with the window as well as the file browser.
  work->setStretchFactor(0, 1);
  work->setStretchFactor(1, 1);
  // The two widths add up to the window's 802: 420 for the tracks and 382 for the browser.
  work->setSizes({420, 802 - 420});
  return work;
}

void TForm1::BuildLogPane() {
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setFont(FixedFont(12));
  Memo1->setMinimumHeight(40);
  PopupMenu1 = new QMenu(this);
  Clearall1 = PopupMenu1->addAction(QStringLiteral("Clear all"));
  Clearall1->setShortcut(QKeySequence(Qt::Key_F8));
  Clearall1->setShortcutContext(Qt::WindowShortcut);
  addAction(Clearall1);  // F8 anywhere in the window
  // Puts a signal in the place of the text edit's own context menu, so that a right click opens
  // PopupMenu1.
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });
  // Needs Memo1, and so comes after it. ApplyStoredSettings and the destructor use logPane_
  // without testing that it holds a value, so this function has to run before either.
  logPane_.emplace(*Memo1);
}

// The display makes its own labels and gauges; the window only keeps pointers to them.
void TForm1::BuildStatusBar() {
  Panel8 = new ProgressDisplay(this);
  Label6 = Panel8->Label6;
  pcd = Panel8->pcd;
  lSize = Panel8->lSize;
  lStatus = Panel8->lStatus;
  Label5 = Panel8->Label5;
  pBuf = Panel8->pBuf;
  pHBuf = Panel8->pHBuf;
  // The task bar shows the title: it carries how far the job has come.
  connect(Panel8, &ProgressDisplay::JobTitleChanged, this, [this](const QString& text) {
    // A text of "50%" gives the title "50% – Corvane"; an empty text brings the plain name back.
    setWindowTitle(text.isEmpty() ? QStringLiteral("Corvane") : text + QStringLiteral(" \u2013 Corvane"));
  });
}

// The values are constants written here and are read from nowhere.
void TForm1::ApplyStoredSettings() {
  TCueBurner& burner = *pyx_;
  burner.SetDebugWindow(&*logPane_);
  burner.SetDoDebug(true);
  burner.SetUnderrunProtection(true);
  burner.SetWriteMethod(wmSAO);
  burner.SetCacheSize(4194304);
  burner.SetFinalizeDisc(false);
  burner.SetTestWrite(false);
  burner.SetPerformOPC(false);
  burner.SetReadSpeed(0);
  burner.SetDeviceBufferSize(0);
  burner.SetDeviceFreeBufferSize(0);
  // Both callbacks capture this window, so the burner must not outlive it; the destructor sees to
  // that by resetting pyx_ first.
  burner.OnWriteDone = [this](TCueBurner& sender, const std::string& error) { pyxWriteDone(sender, error); };
  burner.OnEraseDone = [this](TSCSIDevice& sender, bool withError) { pyxEraseDone(sender, withError); };
}

void TForm1::ConnectHandlers() {
  // activated is emitted only for the user's own choice, not when code fills the list or sets its
  // entry. Code that wants the same effect calls cbDrivesChange itself, as DriveEventsAdapter does
  // after a disc change.
  connect(cbDrives, &QComboBox::activated, this, &TForm1::cbDrivesChange);
  connect(cbSpeed, &DropDownComboBox::DroppingDown, this, &TForm1::cbSpeedDropDown);
  connect(bReady, &QPushButton::clicked, this, &TForm1::bReadyClick);
  connect(bLoad, &QPushButton::clicked, this, &TForm1::bLoadClick);
  connect(bEject, &QPushButton::clicked, this, &TForm1::bEjectClick);
  connect(bRescan, &QPushButton::clicked, this, &TForm1::bRescanClick);
  connect(bAdvance, &QPushButton::clicked, this, &TForm1::bAdvanceClick);
  connect(bCaps, &QPushButton::clicked, this, &TForm1::bCapsClick);
  connect(Clearall1, &QAction::triggered, this, &TForm1::Clearall1Click);
  connect(clBox, &QTreeWidget::itemDoubleClicked, this, &TForm1::clBoxDblClick);
  connect(SpeedButton2, &QPushButton::clicked, this, &TForm1::SpeedButton2Click);
  connect(bBurn, &QPushButton::clicked, this, &TForm1::bBurnClick);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(bCErase, &QPushButton::clicked, this, &TForm1::bCEraseClick);
  connect(EraseTimer, &QTimer::timeout, this, &TForm1::EraseTimerTimer);
  // A plain function member, not a signal: it holds one handler, and assigning another replaces
  // it.
  ExplorerDragDrop->OnDropped = [this](TExDragDrop& sender, std::int32_t count) {
    ExplorerDragDropDropped(sender, count);
  };
}

// Qt sends a show event each time the window is shown after being hidden, so shown_ limits the
// start-up work to the first. It is set before FormShow is called: should another show event
// arrive while FormShow is still running, the work does not start twice.
void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
  RestoreSpeedEntry();
}

void TForm1::AppendToLog(const QString& line) {
  WindowLogPane::AppendTo(*Memo1, line);
}

}  // namespace corvane
