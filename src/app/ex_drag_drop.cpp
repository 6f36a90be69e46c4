/*
 * Watches one widget through an event filter and turns drops of local files into a stored path
 * list and a callback. Attaching records the widget's own drop settings, and detaching puts them
 * back before another widget is taken.
 */
#include "app/ex_drag_drop.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace corvane {
namespace {

QStringList LocalFiles(const QMimeData* mime) {
  QStringList paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  return paths;
}

}  // namespace

TExDragDrop::TExDragDrop(QObject* owner) : QObject(owner) {}

TExDragDrop::~TExDragDrop() {
  Detach();
}

void TExDragDrop::SetControl(QWidget* control) {
  if (control == control_) return;
  Detach();
  if (control != nullptr) Attach(control);
}

void TExDragDrop::Attach(QWidget* control) {
  control_ = control;
  // Read before setAcceptDrops(true) below; otherwise Detach would restore true in place of the
  // widget's own setting.
  controlAcceptedDrops_ = control->acceptDrops();
  control->installEventFilter(this);
  control->setAcceptDrops(true);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
    viewport_ = area->viewport();
    viewportAcceptedDrops_ = viewport_->acceptDrops();
    viewport_->installEventFilter(this);
    viewport_->setAcceptDrops(true);
  }
}

void TExDragDrop::Detach() {
  // A QPointer turns null when its widget is destroyed, so a control that died first is skipped
  // here.
  if (viewport_) {
    viewport_->removeEventFilter(this);
    viewport_->setAcceptDrops(viewportAcceptedDrops_);
  }
  if (control_) {
    control_->removeEventFilter(this);
    control_->setAcceptDrops(controlAcceptedDrops_);
  }
  viewport_ = nullptr;
  control_ = nullptr;
}

bool TExDragDrop::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      // With no local file in the drag, the event goes on to the widget as if no filter were
      // there.
      if (LocalFiles(drag->mimeData()).isEmpty()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList dropped = LocalFiles(drop->mimeData());
      if (dropped.isEmpty()) break;
      // Stored before the callback runs, so that a handler can read the paths through Items().
      items_ = dropped;
      drop->acceptProposedAction();
      if (OnDropped) OnDropped(*this, static_cast<std::int32_t>(items_.size()));
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace corvane
