// The track list: drops from the file list and from file managers, and loading a cue sheet.
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "app/file_browser.h"
#include "app/file_list_model.h"
#include "app/main_window.h"
#include "compilation/msf_time.h"
#include "compilation/track_summary.h"

namespace corvane {

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label1 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Label1Click();
    return true;
  }
  // Qt delivers a tree's drag events to its viewport, not to the tree itself, so the filter
  // watches the viewport.
  if (watched == clBox->viewport()) {
    const auto type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
      // One cast serves all three types, because QDragEnterEvent derives from QDragMoveEvent and
      // that from QDropEvent.
      auto* drag = static_cast<QDropEvent*>(event);
      // Only the file list's own drags; a file manager's go on to the drop target.
      if (drag->mimeData() == nullptr ||
          !drag->mimeData()->hasFormat(QString::fromLatin1(FileListModel::kMimeFormat)))
        return QWidget::eventFilter(watched, event);
      // Enter and move have to be accepted too, or Qt would not deliver the drop. Returning true
      // keeps the event from the tree's own drag handling.
      drag->acceptProposedAction();
      if (type == QEvent::Drop) lb2DragDrop();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::lb2DragDrop() {
  QModelIndexList selected = lbFiles->selectionModel()->selectedIndexes();
  // A selection model gives its indexes in no promised order; sorting by row makes the tracks
  // follow the file list, not the order of clicking.
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : selected) {
    // A selected row can give one index for each column; taking column 0 alone adds a file once.
    if (index.column() != 0) continue;
    // A file taken from the window's own list leaves the cue sheet mode.
    if (AddTrackFile(browser_->FilePath(index))) LeaveCueSheet();
  }
}

// New rows go below the sheet's and are ticked, but Burn still takes the sheet as long as
// lCueFileName has a text. Here single files log their refusal, while files inside a dropped
// folder do not.
void TForm1::ExplorerDragDropDropped(TExDragDrop& Sender, std::int32_t ItemsCount) {
  // A file manager's drop keeps a loaded cue sheet the one that Burn burns.
  for (std::int32_t i = 0; i < ItemsCount && i < Sender.Items().size(); ++i) {
    const QString& path = Sender.Items()[i];
    if (QFileInfo(path).isDir()) {
      AddTrackFolder(path);
    } else {
      AddTrackFile(path);
    }
  }
}

void TForm1::AddTrackFolder(const QString& path) {
  // Hidden and system files are listed as well, so they count among the files left out in the log
  // line.
  const QDir folder(path);
  // Name order, as the file list shows them; subfolders are left alone.
  const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  int added = 0;
  for (const QString& name : names) {
    // A folder holds covers, playlists and notes beside the music: they are passed over quietly.
    if (AddTrackFile(folder.filePath(name), false)) ++added;
  }
  if (added > 0) {
    // With 12 files of which 10 are taken, the line reads ADDED 10 AUDIO FILES and ends in (2
    // OTHER FILES LEFT OUT). The path goes in with the other texts in a single arg() call, so a
    // "%4" in a folder's name is not taken for a placeholder.
    AppendToLog(QStringLiteral(">>> ADDED %1 AUDIO FILE%2 OF \"%3\"%4")
                    .arg(added)
                    .arg(added == 1 ? QString() : QStringLiteral("S"), path,
                         names.size() > added
                             ? QStringLiteral(" (%1 OTHER FILE%2 LEFT OUT)")
                                   .arg(names.size() - added)
                                   .arg(names.size() - added == 1 ? QString() : QStringLiteral("S"))
                             : QString()));
  } else if (names.isEmpty()) {
    // Asked only when there are no files, to tell an empty folder from one that holds just
    // subfolders.
    const bool subfolders = !folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
    AppendToLog(QStringLiteral(">>> NOTHING ADDED FROM \"%1\": THE FOLDER HOLDS NO FILES%2")
                    .arg(path, subfolders ? QStringLiteral(", ONLY FOLDERS, WHOSE FILES ARE NOT TAKEN") : QString()));
  } else {
    AppendToLog(QStringLiteral(">>> NOTHING ADDED FROM \"%1\": IT HOLDS NO AUDIO FILE (%2 OTHER FILE%3)")
                    .arg(path)
                    .arg(names.size())
                    .arg(names.size() == 1 ? QString() : QStringLiteral("S")));
  }
}

namespace {

// "Title / Performer", or what there is of it.
QString TitleAndPerformer(const std::string& title, const std::string& performer) {
  QString text = QString::fromStdString(title);
  // The slash needs both parts: "A" and "B" give "A / B", a performer alone gives "B". Two empty
  // texts give an empty one, which ShowCueTracks relies on to log nothing.
  if (!performer.empty())
    text += (text.isEmpty() ? QString() : QStringLiteral(" / ")) + QString::fromStdString(performer);
  return text;
}

// Rows of a loaded cue sheet's tracks: shown, never ticked or burned as files.
constexpr int kCueTrackRole = Qt::UserRole + 1;

}  // namespace

bool TForm1::AddTrackFile(const QString& path, bool logRefusal) {
  if (QFileInfo(path).isDir()) return false;
  std::string reason;
  const std::optional<TAudioTrackFile> audio = pyx_->MeasureAudioFile(path.toStdString(), reason);
  if (!audio) {
    if (logRefusal) LogNotAWave(path, reason);
    return false;
  }
  // Constructing the item with the tree as parent appends it as the last row and hands it to the
  // tree, so it needs no delete here. It comes after the measuring, so a refused file leaves no
  // row behind.
  auto* item = new QTreeWidgetItem(clBox);
  // Editable for its title and performer, which the burn takes as they stand; the delegate keeps
  // the other columns as they are.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
  item->setCheckState(0, Qt::Checked);
  // The full path has to stay in this column: TickedFiles reads it back as the file to burn.
  item->setText(1, path);
  item->setToolTip(1, path);
  item->setText(2, QString::fromStdString(MSFText(audio->Sectors)));
  item->setTextAlignment(2, Qt::AlignCenter);
  item->setText(kTitleColumn, QString::fromStdString(audio->Title));
  item->setText(kPerformerColumn, QString::fromStdString(audio->Performer));
  return true;
}

void TForm1::LogNotAWave(const QString& path, const std::string& reason) {
  QString line = QStringLiteral(">>> NOT A VALID WAVE FILE \"%1\"").arg(path);
  // The reason is formatted by itself and then appended, so a "%1" within the path cannot swallow
  // it.
  if (!reason.empty()) line += QStringLiteral(" <%1>").arg(QString::fromStdString(reason));
  AppendToLog(line);
}

// Reads the tracks and disc texts from the burner's compilation, so a sheet must have been loaded
// successfully just before.
void TForm1::ShowCueTracks() {
  for (const TTrackSummary& track : pyx_->Tracks()) {
    auto* item = new QTreeWidgetItem(clBox);
    // No check state is set either, so checkState() answers Unchecked and TickedItems passes these
    // rows over.
    item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEditable));
    // This mark is how LeaveCueSheet tells the sheet's rows from files added by a drop, which
    // stay.
    item->setData(0, kCueTrackRole, true);
    item->setText(0, QString::fromStdString(PadNumber(2, "0", track.Number)));
    // The sheet's folder stands above the list: the file's own name tells the tracks apart.
    const QString path = QString::fromStdString(track.FileName);
    item->setText(1, QFileInfo(path).fileName());
    item->setToolTip(1, path);
    item->setText(2, QString::fromStdString(MSFText(track.Sectors)));
    item->setTextAlignment(2, Qt::AlignCenter);
    item->setText(kTitleColumn, QString::fromStdString(track.Title));
    item->setText(kPerformerColumn, QString::fromStdString(track.Performer));
    if (!track.Isrc.empty())
      item->setToolTip(kTitleColumn, QStringLiteral("ISRC %1").arg(QString::fromStdString(track.Isrc)));
  }
  DiscTexts->ShowSheetTexts(pyx_->CDTitle(), pyx_->CDPerformer(), pyx_->CdTextFile());
  QString disc = TitleAndPerformer(pyx_->CDTitle(), pyx_->CDPerformer());
  // Title "A", performer "B" and catalog "123" log as "A / B, CATALOG 123"; a catalog alone stands
  // without the comma.
  if (!pyx_->CDCatalog().empty()) {
    disc += (disc.isEmpty() ? QString() : QStringLiteral(", ")) +
            QStringLiteral("CATALOG %1").arg(QString::fromStdString(pyx_->CDCatalog()));
  }
  if (!disc.isEmpty()) AppendToLog(QStringLiteral(">>> DISC: %1").arg(disc));
}

void TForm1::LeaveCueSheet() {
  // lb2DragDrop calls this after each file it adds; from the second one on the name is already
  // empty and nothing happens.
  if (lCueFileName->text().isEmpty()) return;
  lCueFileName->clear();
  lCueFileName->setToolTip({});
  DiscTexts->Clear();  // the sheet's texts go with it
  // Runs from the end because deleting an item takes it out of the tree and moves the later rows
  // up. Going forward, deleting row 1 would make row 2 the new row 1, and the loop would skip it.
  for (int i = clBox->topLevelItemCount() - 1; i >= 0; --i) {
    if (clBox->topLevelItem(i)->data(0, kCueTrackRole).toBool()) delete clBox->topLevelItem(i);
  }
}

void TForm1::clBoxDblClick() {
  // An item can stay current after it was deselected, so only a selected one is deleted. Removing
  // a sheet's row changes the list alone, since a burn loads the sheet again.
  if (QTreeWidgetItem* item = clBox->currentItem(); item != nullptr && item->isSelected()) delete item;
}

// The pointers belong to clBox and hold only until their rows are deleted, so use the result at
// once. Row order is track order.
std::vector<const QTreeWidgetItem*> TForm1::TickedItems() const {
  std::vector<const QTreeWidgetItem*> items;
  for (int i = 0; i < clBox->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = clBox->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked) items.push_back(item);
  }
  return items;
}

std::vector<std::string> TForm1::TickedFiles() const {
  std::vector<std::string> files;
  for (const QTreeWidgetItem* item : TickedItems()) files.push_back(item->text(1).toStdString());
  return files;
}

void TForm1::SpeedButton2Click() {
  const QString path = ChooseCueFile();
  if (path.isEmpty()) return;
  clBox->clear();
  if (!LoadCueSheet(path)) return;
  // The name is set only once the sheet has loaded; from here on bBurnClick burns the sheet
  // instead of the ticked rows.
  lCueFileName->setText(path);
  lCueFileName->setToolTip(path);
  ShowCueTracks();
  AppendToLog(QStringLiteral(">>> NOW CLICK ON BURN TO BURN THE CD"));
}

// Failure comes in two ways, a false with its reason in LastError() or an exception with its own
// text, and both end in the same log line. Serves the choice of a sheet as well as the reload
// before a burn.
bool TForm1::LoadCueSheet(const QString& path) {
  std::string reason;
  try {
    if (pyx_->LoadCueFile(path.toStdString())) return true;
    reason = pyx_->LastError();
  } catch (const std::exception& error) {
    reason = error.what();
  }
  AppendToLog(QStringLiteral(">>> ERROR LOADING CUE FILE AT LINE # %1 <%2>")
                  .arg(pyx_->LineNumber())
                  .arg(QString::fromStdString(reason)));
  return false;
}

QString TForm1::ChooseCueFile() {
  // An accepted dialog without a file counts as cancelled, so constFirst() is not called on an
  // empty list.
  return od->exec() == QDialog::Accepted && !od->selectedFiles().isEmpty() ? od->selectedFiles().constFirst()
                                                                           : QString();
}

}  // namespace corvane
