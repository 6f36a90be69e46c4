#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace corvane {

class TExDragDrop;

using TDroppedEvent = std::function<void(TExDragDrop& Sender, std::int32_t ItemsCount)>;

// Lets a widget take files dropped from a file manager (local file URLs). Everything else the
// widget receives passes through untouched; detaching gives the widget back as it was.
class TExDragDrop : public QObject {
  Q_OBJECT

 public:
  explicit TExDragDrop(QObject* owner = nullptr);
  ~TExDragDrop() override;

  // The full paths of the last drop, in the order the drag named them.
  const QStringList& Items() const { return items_; }

  QWidget* Control() const { return control_; }
  // nullptr detaches.
  void SetControl(QWidget* control);

  TDroppedEvent OnDropped;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Attach(QWidget* control);
  void Detach();

  QStringList items_;
  QPointer<QWidget> control_;
  // A scroll area takes drops on its viewport; both are watched.
  QPointer<QWidget> viewport_;
  bool controlAcceptedDrops_ = false;
  bool viewportAcceptedDrops_ = false;
};

}  // namespace corvane
