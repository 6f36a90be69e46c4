#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capabilities_dialog.h"
#include "app/desktop_notifier.h"
#include "app/disc_texts_bar.h"
#include "app/drop_down_combo_box.h"
#include "app/elided_label.h"
#include "app/ex_drag_drop.h"
#include "app/options_dialog.h"
#include "app/progress_display.h"
#include "app/window_log_pane.h"
#include "app/window_settings.h"
#include "burner/cue_burner.h"

class QComboBox;

namespace corvane {

class FileBrowser;
class TrackTextDelegate;

// Corvane's main window: drive choice, drive commands, the track list with its file browser,
// burning, erasing and the log pane. Every drive operation runs through the burner `pyx`.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TCueBurner& pyx() { return *pyx_; }
  // A burn or an erase runs: the drive commands are off.
  bool Busy() const { return job_ != Job::None; }
  // Closing was asked for while a job ran: the window waits, disabled, for the job's end.
  bool WaitingToClose() const { return closeWhenIdle_; }

  // What Label1 opens; by default the README shipped with the program.
  QUrl DocumentationUrl() const { return documentationUrl_; }
  void SetDocumentationUrl(const QUrl& url) { documentationUrl_ = url; }

  // ---- Handlers (window thread) ----

  void FormShow();
  void cbDrivesChange();
  void cbSpeedDropDown();
  void bReadyClick();
  void bLoadClick();
  void bEjectClick();
  void bRescanClick();
  void Label1Click();
  void Clearall1Click();

  void lb2DragDrop();
  void ExplorerDragDropDropped(TExDragDrop& Sender, std::int32_t ItemsCount);
  void clBoxDblClick();
  void SpeedButton2Click();
  void bBurnClick();
  void Timer1Timer();
  void SpeedButton1Click();
  void bCEraseClick();
  void EraseTimerTimer();
  void bAdvanceClick();
  void bCapsClick();

  // "Eject after Write/Erase": a burn or an erase that ends without error ejects the disc.
  bool EjectAfter() const { return settings_.ejectAfter; }
  // Keeps the burner's settings and the window's state in the user's settings store.
  void SaveSettings();

  // Raised on the write and erase threads: they hand the work to the window's thread.
  void pyxWriteDone(TCueBurner& Sender, const std::string& Error);
  void pyxEraseDone(TSCSIDevice& Sender, bool WithError);

  // ---- Controls ----

  QWidget* Panel5;
  QLabel* lDrive;
  QComboBox* cbDrives;
  QPushButton* bRescan;
  QPushButton* bCaps;
  DropDownComboBox* cbSpeed;
  QPushButton* bAdvance;
  QPushButton* bBurn;

  QWidget* Panel7;
  QPushButton* SpeedButton1;
  QPushButton* bCErase;
  QPushButton* bLoad;
  QPushButton* bEject;
  QPushButton* bReady;
  QPushButton* SpeedButton2;
  ElidedLabel* lCueFileName;
  QLabel* Label1;

  // The disc's texts, and the track list with its title and performer columns.
  DiscTextsBar* DiscTexts;
  QTreeWidget* clBox;
  static constexpr int kTitleColumn = 3;
  static constexpr int kPerformerColumn = 4;
  QComboBox* DriveCB;
  QTreeView* lbDir;
  QListView* lbFiles;

  QPlainTextEdit* Memo1;
  QMenu* PopupMenu1;
  QAction* Clearall1;

  ProgressDisplay* Panel8;
  QLabel* Label6;
  QProgressBar* pcd;
  QLabel* lSize;
  QLabel* lStatus;
  QLabel* Label5;
  QProgressBar* pBuf;
  QProgressBar* pHBuf;

  QTimer* Timer1;
  QTimer* EraseTimer;
  QFileDialog* od;
  TExDragDrop* ExplorerDragDrop;

  // The open dialogs; each opening makes a fresh one, destroyed when it closes.
  QPointer<TfrmOptions> frmOptions;
  QPointer<TForm2> Form2;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The window's questions and messages; tests answer them.
  virtual void ShowMessage(const QString& text);
  // Yes/No with No as the default; true for Yes. The question stands in the box, not only in its
  // title, which a window manager may cut.
  virtual bool Confirm(const QString& question, const QString& detail);
  // The cue sheet to load, or an empty text when the dialog was cancelled.
  virtual QString ChooseCueFile();

 private:
  void BuildTopBar();
  void BuildToolBar();
  QWidget* BuildWorkArea();
  void BuildLogPane();
  void BuildStatusBar();
  void ConnectHandlers();
  void ApplyStoredSettings();
  // The settings of the last run, over the stored ones; the speed entry once the drive is known.
  void LoadSettings();
  void RestoreSpeedEntry();
  void EjectAfterJob(bool succeeded);
  void EjectWhenDriveIsFree(int triesLeft);

  // Selects the entry of the drive `keep` names where it is listed, else the first.
  void FillDriveList(const std::string& keep = {});
  // The chosen entry of cbSpeed as a factor: "Max" is 0, "16x" is 16.
  std::uint16_t ChosenSpeed() const;
  // The eject after a job waits for the job's thread to let go of the drive.
  enum class Job { None, Burn, Erase, Eject };
  void SetJob(Job job);

  // Adds an audio file to the track list, or logs its refusal; folders are skipped silently.
  // True when an item was added.
  bool AddTrackFile(const QString& path, bool logRefusal = true);
  // Adds the audio files of a dropped folder (not of its subfolders) in name order, and logs
  // what it added or why nothing.
  void AddTrackFolder(const QString& path);
  // The refusal of a file dropped on the track list, with the reason when there is one.
  void LogNotAWave(const QString& path, const std::string& reason = "");
  // Lists a loaded cue sheet's tracks; they go again when a file from the window's list comes.
  void ShowCueTracks();
  void LeaveCueSheet();
  // Loads the cue sheet into the compilation; a failure is logged with its line and reason.
  bool LoadCueSheet(const QString& path);
  std::vector<const QTreeWidgetItem*> TickedItems() const;
  std::vector<std::string> TickedFiles() const;
  // Makes the compilation of the track list's files with the titles and performers their rows
  // show; a refusal is logged.
  bool LoadTrackList();
  void AppendToLog(const QString& line);

  // Says why BurnCD found the disc unfit; offers the quick erase for a rewritable disc.
  void ExplainDiscRefusal();
  void StartErase(bool quick);
  // After a close asked for during a job: closes once the job's threads have let go.
  void CloseWhenJobHasEnded();
  void FinishWrite(const std::string& error);
  void FinishErase(bool withError);

  std::unique_ptr<TCueBurner> pyx_;
  std::optional<WindowLogPane> logPane_;
  FileBrowser* browser_ = nullptr;
  TrackTextDelegate* trackTexts_ = nullptr;
  QUrl documentationUrl_;
  DesktopNotifier notifier_;
  WindowSettings settings_;
  bool shown_ = false;
  Job job_ = Job::None;
  bool closeWhenIdle_ = false;
  // bBurn's state by the drive's capabilities, restored when a burn or an erase ends.
  bool burnCapable_ = true;
};

}  // namespace corvane
