/*
 * Lets the user fold a splitter's first pane away and bring it back. The splitter creates its own
 * handle type, which draws an arrow button and passes a press on it to Toggle; Toggle keeps the
 * pane's width, changes the sizes and then repaints the handle, which reads the folded state back
 * from the splitter. The panel shown beside such a pane is also built here.
 */
#include "ui/kv_foldsplitter.h"

#include <QMouseEvent>
#include <QPainter>

#include <QVBoxLayout>

#include "ui/kv_fr_titled.h"
#include "ui/kv_uiscale.h"

namespace {

class TFoldHandle : public QSplitterHandle {
public:
  TFoldHandle(Qt::Orientation orientation, TkvFoldSplitter* parent) : QSplitterHandle(orientation, parent) {
    // Without tracking, moves arrive only while a button is held and the arrow would not light up
    // on hover.
    setMouseTracking(true);
    setToolTip(QStringLiteral("Скрыть"));
  }

  QRect ButtonRect() const {
    // The button spans the handle's width and sits at mid-height: in a handle 200 high with h at
    // 30 it starts at 85.
    const int h = KvScaled(30, this);
    return {0, height() / 2 - h / 2, width(), h};
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const bool collapsed = static_cast<TkvFoldSplitter*>(splitter())->Collapsed();
    setToolTip(collapsed ? QStringLiteral("Показать") : QStringLiteral("Скрыть"));
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FHot ? QColor(0, 0, 255) : QColor(0, 0, 128), 3));
    const QRect r = ButtonRect();
    const int m = r.top() + r.height() / 2, w = r.width();
    // pointing right while folded, left otherwise
    const int tip = collapsed ? w - 3 : 2, tail = collapsed ? 3 : qMin(6, w - 2);
    painter.drawPolyline(QPolygon({QPoint(tail, m + 5), QPoint(tip, m), QPoint(tail, m - 5)}));
  }
  void mousePressEvent(QMouseEvent* e) override {
    // A press beside the button still drags the splitter; one on it is kept from the base class,
    // so no drag starts.
    if (!ButtonRect().contains(e->pos())) return QSplitterHandle::mousePressEvent(e);
    static_cast<TkvFoldSplitter*>(splitter())->Toggle();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const bool hot = ButtonRect().contains(e->pos());
    setCursor(hot ? Qt::PointingHandCursor : Qt::SplitHCursor);
    if (hot != FHot) {
      FHot = hot;
      update();
    }
    QSplitterHandle::mouseMoveEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    FHot = false;
    update();
    QSplitterHandle::leaveEvent(e);
  }

private:
  bool FHot = false;
};

}  // namespace

TkvFoldSplitter::TkvFoldSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  setHandleWidth(KvScaled(10, this));
  setChildrenCollapsible(false);
}

QSplitterHandle* TkvFoldSplitter::createHandle() { return new TFoldHandle(orientation(), this); }

void TkvFoldSplitter::Toggle() {
  QList<int> sizes = this->sizes();
  if (sizes.size() < 2) return;
  const int total = sizes[0] + sizes[1];
  if (FCollapsed) {
    // With panes of 200 and 300, folding asks for 1 and 499, and unfolding asks for 200 and 300
    // again; the total is taken afresh, so a resize in between goes to the second pane.
    sizes = {FSavedWidth, qMax(0, total - FSavedWidth)};
  } else {
    FSavedWidth = widget(0) ? widget(0)->width() : sizes[0];
    sizes = {1, qMax(0, total - 1)};
  }
  setSizes(sizes);
  FCollapsed = !FCollapsed;
  // Handle 1 is the one between the first two panes; Qt keeps handle 0 hidden.
  if (handle(1)) handle(1)->update();
  // Called last, so the callback already sees the new state and sizes.
  if (OnToggled) OnToggled();
}

TkvCaptionPanel* MakeKvCalcPanel(QWidget* parent) {
  auto* panel = new TkvCaptionPanel(parent);
  panel->setObjectName(QStringLiteral("p_calc"));
  panel->SetCaption(QStringLiteral("Выберите файл"));
  panel->setStyleSheet(QStringLiteral("TkvCaptionPanel { color: maroon; font-weight: bold; }"));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  return panel;
}
