/*
 * Adds one more format to the base model's drag data and names it in mimeTypes, leaving the file
 * URLs in place.
 */
#include "app/file_list_model.h"

#include <QMimeData>

namespace corvane {

QStringList FileListModel::mimeTypes() const {
  return QFileSystemModel::mimeTypes() << QString::fromLatin1(kMimeFormat);
}

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
  QMimeData* data = QFileSystemModel::mimeData(indexes);
  if (data != nullptr) data->setData(QString::fromLatin1(kMimeFormat), QByteArray());
  return data;
}

}  // namespace corvane
