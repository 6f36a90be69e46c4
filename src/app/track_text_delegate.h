#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace corvane {

// Edits the title and performer columns of the track list in place, for the rows that may be
// edited (an audio file's; a cue sheet's tracks keep the sheet's texts). The other columns are
// never edited, and nothing is while locked (a burn runs: its texts are already taken). Every
// keystroke reaches the row at once, so a burn started with an editor open takes what it shows.
class TrackTextDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TrackTextDelegate(int titleColumn, int performerColumn, QObject* parent);

  // Locking also closes an open editor, its text kept.
  void SetLocked(bool locked);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;

 protected:
  // A text too long loses its end, not its start as a path does.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  bool IsTextColumn(int column) const { return column == titleColumn_ || column == performerColumn_; }

  const int titleColumn_;
  const int performerColumn_;
  bool locked_ = false;
  mutable QPointer<QWidget> editor_;
};

}  // namespace corvane
