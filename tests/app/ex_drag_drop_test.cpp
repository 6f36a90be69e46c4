/*
 * Exercises TExDragDrop with hand-made drag and drop events instead of a real drag. Each test
 * points the target at a widget with SetControl, sends events through the Drop helper and checks
 * what OnDropped counted, what Items holds or what the widget itself received. Together they pin
 * down that local files are taken while other content is not, and that a widget's own drop setting
 * returns when the target leaves it.
 */
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/ex_drag_drop.h"

using corvane::TExDragDrop;

namespace {

// A widget that notes what reaches it.
class WatchedWidget : public QWidget {
 public:
  QList<QEvent::Type> received;

 protected:
  // Notes the event before handling it. An event that a filter on the widget consumes does not get
  // here, so a missing type means it was intercepted.
  bool event(QEvent* event) override {
    received << event->type();
    return QWidget::event(event);
  }
};

// Ownership passes to the caller; Drop deletes the object after its events.
QMimeData* FileUrls(const QStringList& paths) {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime->setUrls(urls);
  return mime;
}

// Sends the enter event and then the drop, whether or not the enter was accepted, so a refusal is
// tested at the drop too. sendEvent delivers before it returns, which lets the data be deleted at
// the end.
void Drop(QWidget& widget, QMimeData* mime) {
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &drop);
  delete mime;
}

}  // namespace

class ExDragDropTest : public QObject {
  Q_OBJECT

 private slots:
  void DropsGiveItemsAndOneEventPerDrop() {
    WatchedWidget widget;
    TExDragDrop target;
    QList<int> counts;
    target.OnDropped = [&](TExDragDrop& sender, std::int32_t count) {
      QCOMPARE(&sender, &target);
      counts << count;
    };
    target.SetControl(&widget);
    QVERIFY(widget.acceptDrops());

    const QStringList first{"/music/a.wav", "/music/b b.wav", "/music/c.raw"};
    Drop(widget, FileUrls(first));
    QCOMPARE(counts, QList<int>{3});
    QCOMPARE(target.Items(), first);

    Drop(widget, FileUrls({"/other/d.wav"}));  // replaces, never accumulates
    QCOMPARE(counts, (QList<int>{3, 1}));
    QCOMPARE(target.Items(), QStringList{"/other/d.wav"});
    // The drops were taken: the widget saw none of them.
    QVERIFY(!widget.received.contains(QEvent::Drop));
  }

  void OtherEventsReachTheWidget() {
    WatchedWidget widget;
    TExDragDrop target;
    int dropped = 0;
    target.OnDropped = [&](TExDragDrop&, std::int32_t) { ++dropped; };
    target.SetControl(&widget);

    QTest::mouseClick(&widget, Qt::LeftButton);
    QVERIFY(widget.received.contains(QEvent::MouseButtonPress));
    auto* text = new QMimeData;
    text->setText(QStringLiteral("not a file"));
    Drop(widget, text);
    QVERIFY(widget.received.contains(QEvent::DragEnter));
    // A URL list alone is not enough: this one holds a web address, not a local file, so it must
    // not count as a drop.
    auto* remote = new QMimeData;
    remote->setUrls({QUrl(QStringLiteral("https://example.org/a.wav"))});
    Drop(widget, remote);
    QCOMPARE(dropped, 0);
  }

  void ScrollAreasTakeDropsOnTheirViewport() {
    QListWidget list;
    TExDragDrop target;
    int dropped = 0;
    target.OnDropped = [&](TExDragDrop&, std::int32_t count) { dropped += count; };
    target.SetControl(&list);
    QVERIFY(list.viewport()->acceptDrops());
    Drop(*list.viewport(), FileUrls({"/a.wav", "/b.wav"}));
    QCOMPARE(dropped, 2);
  }

  void SettingTheSameControlTwiceChangesNothing() {
    WatchedWidget widget;
    TExDragDrop target;
    int events = 0;
    target.OnDropped = [&](TExDragDrop&, std::int32_t) { ++events; };
    target.SetControl(&widget);
    target.SetControl(&widget);
    Drop(widget, FileUrls({"/a.wav"}));
    QCOMPARE(events, 1);  // one filter, one event
  }

  void DetachingAndDestructionGiveTheWidgetBack() {
    QListWidget list;
    const bool before = list.viewport()->acceptDrops();
    int events = 0;
    {
      TExDragDrop target;
      target.OnDropped = [&](TExDragDrop&, std::int32_t) { ++events; };
      target.SetControl(&list);
      target.SetControl(nullptr);
      QCOMPARE(list.viewport()->acceptDrops(), before);
      QCOMPARE(list.acceptDrops(), false);
      Drop(*list.viewport(), FileUrls({"/a.wav"}));
      QCOMPARE(events, 0);
      // Attached again so that the closing brace tests the second way out, the destructor. The
      // counter lives outside the block and can still be read after it.
      target.SetControl(&list);
    }
    QCOMPARE(list.viewport()->acceptDrops(), before);
    Drop(*list.viewport(), FileUrls({"/a.wav"}));
    QCOMPARE(events, 0);
  }

  void MovingToAnotherControlLeavesTheFirst() {
    WatchedWidget first;
    WatchedWidget second;
    TExDragDrop target;
    int events = 0;
    target.OnDropped = [&](TExDragDrop&, std::int32_t) { ++events; };
    target.SetControl(&first);
    target.SetControl(&second);
    // Taking a new control has to undo the old one: the earlier widget stops accepting drops and
    // its events no longer count.
    QVERIFY(!first.acceptDrops());
    Drop(first, FileUrls({"/a.wav"}));
    QCOMPARE(events, 0);
    Drop(second, FileUrls({"/a.wav"}));
    QCOMPARE(events, 1);
  }
};

QTEST_MAIN(ExDragDropTest)
#include "ex_drag_drop_test.moc"
