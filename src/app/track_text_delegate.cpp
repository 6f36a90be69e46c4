/*
 * Decides which cells of the track list open an editor and passes typed text on while it is being
 * typed. createEditor remembers the latest editor in editor_, through which SetLocked can close
 * it; locked_ then keeps new ones from opening.
 */
#include "app/track_text_delegate.h"

#include <QLineEdit>

namespace corvane {

TrackTextDelegate::TrackTextDelegate(int titleColumn, int performerColumn, QObject* parent)
    : QStyledItemDelegate(parent), titleColumn_(titleColumn), performerColumn_(performerColumn) {}

void TrackTextDelegate::SetLocked(bool locked) {
  locked_ = locked;
  if (!locked || !editor_) return;
  // Commit comes before close, since closing discards the editor and its text. editor_ is a
  // QPointer, so it is null once the editor has been deleted.
  emit commitData(editor_);
  emit closeEditor(editor_);
}

QWidget* TrackTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  if (locked_ || !IsTextColumn(index.column()) || !(index.flags() & Qt::ItemIsEditable)) return nullptr;
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setFrame(false);
    // createEditor is const, the signal that hands the text to the row is not.
    auto* self = const_cast<TrackTextDelegate*>(this);
    // textEdited fires for the user's typing but not for setText, so filling the editor from the
    // row commits nothing back.
    connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
  }
  editor_ = editor;
  return editor;
}

void TrackTextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (IsTextColumn(index.column())) option->textElideMode = Qt::ElideRight;
}

}  // namespace corvane
