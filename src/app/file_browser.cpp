/*
 * Joins a combo box of places, a folder tree and a list of audio files over two file system
 * models, one for folders and one for files. GoTo moves all three; a click in the tree changes
 * only the file list. The models list folders in the background, so sorting and scrolling into
 * view are done when directoryLoaded arrives.
 */
#include "app/file_browser.h"

#include <QDir>
#include <QFileSystemModel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QVBoxLayout>

#include "app/file_list_model.h"

namespace corvane {
namespace {

// The system can name a music folder that was never created, hence the check on disk before it is
// used.
QString StartFolder() {
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  return QDir(music).exists() ? music : QDir::homePath();
}

// The slash added before the prefix test keeps to whole folder names: /mnt/a holds /mnt/a/b but
// not /mnt/ab. The root is tested apart, as adding a slash to it would give "//".
bool Holds(const QString& place, const QString& folder) {
  return folder == place || place == QLatin1String("/") || folder.startsWith(place + QLatin1Char('/'));
}

}  // namespace

FileBrowser::FileBrowser(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  DriveCB = new QComboBox(this);
  DriveCB->setFixedHeight(24);
  const QString start = StartFolder();
  // The path is kept as the item's data; PlaceOf and GoTo go by that and not by the text shown.
  DriveCB->addItem(QDir::toNativeSeparators(start), start);
  if (start != QDir::homePath()) DriveCB->addItem(QDir::homePath(), QDir::homePath());
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    // findData leaves out a volume whose root is listed already, such as a home folder on a volume
    // of its own.
    if (volume.isValid() && volume.isReady() && DriveCB->findData(volume.rootPath()) < 0)
      DriveCB->addItem(volume.rootPath(), volume.rootPath());
  }

  dirModel_ = new QFileSystemModel(this);
  // Hidden folders are the programs' own, not where music is kept.
  dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  filesModel_ = new FileListModel(this);
  filesModel_->setFilter(QDir::Files | QDir::Hidden | QDir::System);
  // The audio files a track can be made of, and raw images.
  filesModel_->setNameFilters({QStringLiteral("*.wav"), QStringLiteral("*.flac"), QStringLiteral("*.ogg"),
                               QStringLiteral("*.oga"), QStringLiteral("*.opus"), QStringLiteral("*.mp3"),
                               QStringLiteral("*.aif"), QStringLiteral("*.aiff"), QStringLiteral("*.aifc"),
                               QStringLiteral("*.caf"), QStringLiteral("*.w64"), QStringLiteral("*.raw")});
  // Files that match no pattern are hidden instead of shown greyed out.
  filesModel_->setNameFilterDisables(false);
  filesModel_->setReadOnly(true);
  // Files in the order of their names, as they are listed and dropped.
  connect(filesModel_, &QFileSystemModel::directoryLoaded, filesModel_, [this] { filesModel_->sort(0); });

  auto* folders = new QSplitter(Qt::Horizontal, this);
  folders->setObjectName(QStringLiteral("folders"));
  lbDir = new QTreeView(folders);
  lbDir->setModel(dirModel_);
  lbDir->setHeaderHidden(true);
  for (int c = 1; c < dirModel_->columnCount(); ++c) lbDir->hideColumn(c);
  lbFiles = new QListView(folders);
  lbFiles->setModel(filesModel_);
  lbFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbFiles->setDragEnabled(true);
  lbFiles->setDragDropMode(QAbstractItemView::DragOnly);
  lbFiles->setToolTip(QStringLiteral("File list box, Select .wav files "));
  folders->addWidget(lbDir);
  folders->addWidget(lbFiles);
  folders->setStretchFactor(0, 1);
  folders->setSizes({457 - 176, 176});

  // Connected only after the entries are in: the first addItem makes its entry current, and the
  // signal would call GoTo before the models and views exist.
  connect(DriveCB, &QComboBox::currentIndexChanged, this,
          [this](int index) { GoTo(DriveCB->itemData(index).toString()); });
  // The tree lists folders as it goes: the chosen one comes into view once its parent is listed.
  connect(dirModel_, &QFileSystemModel::directoryLoaded, lbDir, [this](const QString& path) {
    const QModelIndex current = lbDir->currentIndex();
    if (current.isValid() && dirModel_->filePath(current.parent()) == path) lbDir->scrollTo(current);
  });
  connect(lbDir, &QTreeView::clicked, this,
          [this](const QModelIndex& index) { ShowFiles(dirModel_->filePath(index)); });
  GoTo(start);

  column->addWidget(DriveCB);
  column->addWidget(folders, 1);
}

// With /, /home/u and /home/u/Music listed, /home/u/Music/x belongs to the last, though all three
// hold it.
QString FileBrowser::PlaceOf(const QString& folder) const {
  QString best = QStringLiteral("/");
  for (int i = 0; i < DriveCB->count(); ++i) {
    const QString place = DriveCB->itemData(i).toString();
    if (Holds(place, folder) && place.size() > best.size()) best = place;
  }
  return best;
}

// Choosing an entry leads back to that same entry, since a place holds itself and no longer place
// can hold it.
void FileBrowser::GoTo(const QString& folder) {
  const QString place = PlaceOf(folder);
  if (const int entry = DriveCB->findData(place); entry >= 0) {
    // Without the blocker a changed entry would call GoTo again, with the place as the folder, in
    // the middle of this call.
    const QSignalBlocker quiet(DriveCB);
    DriveCB->setCurrentIndex(entry);
  }
  lbDir->setRootIndex(dirModel_->setRootPath(place));
  if (folder != place) {
    const QModelIndex shown = dirModel_->index(folder);
    lbDir->setCurrentIndex(shown);
    // Opens the folders between the tree's root and the target: with the root at /home/u and the
    // target /home/u/a/b, only /home/u/a is expanded.
    for (QModelIndex open = shown.parent(); open.isValid() && open != lbDir->rootIndex(); open = open.parent())
      lbDir->expand(open);
    lbDir->scrollTo(shown);
  } else {
    // The place itself is the tree's root, which has no row to select.
    lbDir->setCurrentIndex({});
    lbDir->scrollToTop();
  }
  ShowFiles(folder);
}

void FileBrowser::ShowFiles(const QString& folder) {
  // The model's root path is also what CurrentFolder returns, so model and view are moved in one
  // step.
  lbFiles->setRootIndex(filesModel_->setRootPath(folder));
}

QString FileBrowser::CurrentFolder() const {
  return filesModel_->rootPath();
}

QString FileBrowser::FilePath(const QModelIndex& index) const {
  return filesModel_->filePath(index);
}

}  // namespace corvane
