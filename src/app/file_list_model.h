#pragma once

#include <QFileSystemModel>

namespace corvane {

// The file list's model: its drags carry a mark of their own beside the file URLs, so that the
// track list tells them from drops of a file manager.
class FileListModel : public QFileSystemModel {
  Q_OBJECT

 public:
  static constexpr char kMimeFormat[] = "application/x-corvane-file-list";

  using QFileSystemModel::QFileSystemModel;

  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
};

}  // namespace corvane
