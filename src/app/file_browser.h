#pragma once

#include <QComboBox>
#include <QListView>
#include <QString>
#include <QTreeView>
#include <QWidget>

class QFileSystemModel;

namespace corvane {

class FileListModel;

// The main window's file browser: places to start from (in place of drive letters), the folder
// tree under the chosen place, and the chosen folder's audio files, which are dragged from here
// to the track list.
class FileBrowser : public QWidget {
 public:
  explicit FileBrowser(QWidget* parent);

  QComboBox* DriveCB;
  QTreeView* lbDir;
  QListView* lbFiles;

  // Opens a folder: the tree is rooted at the place that holds it and scrolls to it.
  void GoTo(const QString& folder);
  // The folder the file list shows.
  QString CurrentFolder() const;
  QString FilePath(const QModelIndex& index) const;

 private:
  void ShowFiles(const QString& folder);
  // The longest place that holds the folder; the file system's root when none does.
  QString PlaceOf(const QString& folder) const;

  QFileSystemModel* dirModel_;
  FileListModel* filesModel_;
};

}  // namespace corvane
