/*
 * Draws the tabs of a left-sided tab control on a strip of its own, in as many columns as the
 * height calls for. Arrange works out the tab rectangles; painting, clicks, size hints and the
 * strip's width all go back to it, so they agree without a stored layout. PlaceStrip sizes the
 * strip and moves the pages aside, after the base class has handled a resize, a show, a layout
 * request or a change of tabs, font or style.
 */
#include "ui/kv_sidetabwidget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>

class TkvSideTabStrip : public QWidget {
public:
  explicit TkvSideTabStrip(TkvSideTabWidget* owner) : QWidget(owner), FOwner(owner) {
    setObjectName(QStringLiteral("SideTabStrip"));
    setAttribute(Qt::WA_Hover);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    const int current = FOwner->currentIndex();
    // the chosen tab last, over its neighbours' edges
    QList<int> order;
    for (int i = 0; i < FOwner->count(); ++i)
      if (i != current) order << i;
    if (current >= 0) order << current;
    for (int i : order) {
      const QRect rect = FOwner->StripTabRect(i);
      if (rect.isEmpty()) continue;
      QStyleOptionTab option;
      option.initFrom(this);
      option.shape = QTabBar::RoundedWest;
      option.rect = rect;
      option.text = FOwner->tabText(i);
      option.icon = FOwner->tabIcon(i);
      option.position = QStyleOptionTab::Middle;
      // initFrom reports the mouse as over whenever it is over the strip, so the flag is cleared
      // here and set again below for the tab under the pointer.
      option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
      if (i == current) option.state |= QStyle::State_Selected;
      if (!FOwner->isTabEnabled(i)) option.state &= ~QStyle::State_Enabled;
      if (rect.contains(mapFromGlobal(QCursor::pos())) && underMouse()) option.state |= QStyle::State_MouseOver;
      // a chosen tab's shape reaches towards the pages: kept off the next column
      painter.setClipRect(rect.adjusted(0, 0, 2, 0));
      painter.drawControl(QStyle::CE_TabBarTab, option);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < FOwner->count(); ++i)
      if (FOwner->isTabEnabled(i) && FOwner->StripTabRect(i).contains(event->position().toPoint())) {
        FOwner->setCurrentIndex(i);
        update();
        return;
      }
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverLeave) update();
    return QWidget::event(event);
  }

private:
  TkvSideTabWidget* FOwner;
};

TkvSideTabWidget::TkvSideTabWidget(QWidget* parent) : QTabWidget(parent) {
  setTabPosition(QTabWidget::West);
  tabBar()->hide();
  FStrip = new TkvSideTabStrip(this);
  connect(this, &QTabWidget::currentChanged, FStrip, [this] { FStrip->update(); });
}

QWidget* TkvSideTabWidget::TabStrip() const { return FStrip; }

// The caption runs along the height, so the two measures change places in the result. A caption 60
// long with a tab space of 24 and a 16-pixel icon takes 60 + 24 + 16 + 4 = 104 along.
QSize TkvSideTabWidget::TabSize(int index) const {
  const QFontMetrics metrics(FStrip->font());
  const int along = metrics.horizontalAdvance(tabText(index)) +
                    style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this) +
                    (tabIcon(index).isNull() ? 0 : iconSize().width() + 4);
  const int across = metrics.height() + style()->pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, this);
  return {across, along};
}

// Fills one column downwards, then starts the next to its right. Three tabs 80 high at height 200:
// two stand at y 0 and 80, the third would end at 240 and so opens a second column at y 0.
QList<QRect> TkvSideTabWidget::Arrange(int height, int* width) const {
  QList<QRect> rects;
  int x = 0, y = 0, column = 0;
  for (int i = 0; i < count(); ++i) {
    if (!isTabVisible(i)) {
      // A hidden tab keeps an empty place in the list, so that the list's index stays the tab's
      // index.
      rects << QRect();
      continue;
    }
    const QSize size = TabSize(i);
    // a tab that would run past the bottom opens the next column (unless it is the first)
    if (y > 0 && y + size.height() > height) {
      x += column;
      y = 0;
      column = 0;
    }
    rects << QRect(QPoint(x, y), size);
    y += size.height();
    column = std::max(column, size.width());
  }
  if (width) *width = x + column;
  return rects;
}

QRect TkvSideTabWidget::StripTabRect(int index) const {
  const QList<QRect> rects = Arrange(FStrip->height(), nullptr);
  return rects.value(index);
}

int TkvSideTabWidget::ColumnsAt(int height) const {
  QList<int> lefts;
  for (const QRect& rect : Arrange(height, nullptr))
    if (!rect.isNull() && !lefts.contains(rect.left())) lefts << rect.left();
  return static_cast<int>(lefts.size());
}

QSize TkvSideTabWidget::sizeHint() const {
  QSize hint = QTabWidget::sizeHint();
  int width = 0;
  Arrange(std::max(hint.height(), 1), &width);
  return {hint.width() + width, hint.height()};
}

// A lower control needs more columns, so the least width depends on the present height; PlaceStrip
// asks for a new layout when the strip's width changes.
QSize TkvSideTabWidget::minimumSizeHint() const {
  QSize hint = QTabWidget::minimumSizeHint();
  int width = 0;
  Arrange(std::max(height(), hint.height()), &width);
  return {hint.width() + width, hint.height()};
}

void TkvSideTabWidget::PlaceStrip() {
  // The geometry calls below can lead back here through events; the inner call then returns at
  // once.
  if (FPlacing) return;
  FPlacing = true;
  int width = 0;
  Arrange(height(), &width);
  FStrip->setGeometry(0, 0, width, height());
  FStrip->raise();
  // the pages beside the strip
  if (auto* stack = findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"), Qt::FindDirectChildrenOnly)) {
    QRect pages = stack->geometry();
    const int right = pages.right();
    // The larger left edge wins, so a repeated call does not push pages that were already moved
    // any further.
    pages.setLeft(std::max(pages.left(), width + 2));
    pages.setRight(right);
    stack->setGeometry(pages);
  }
  // more or fewer columns: the layout round gives the pages their room again
  if (width != FStripWidth) {
    // The width is remembered so that only a changed one asks for a layout; otherwise each layout
    // request could raise the next.
    FStripWidth = width;
    updateGeometry();
  }
  FStrip->update();
  FPlacing = false;
}

bool TkvSideTabWidget::event(QEvent* event) {
  // The base class places the pages itself on such events, so it goes first and PlaceStrip then
  // corrects the result.
  const bool done = QTabWidget::event(event);
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange)
    PlaceStrip();
  return done;
}

void TkvSideTabWidget::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  PlaceStrip();
}

void TkvSideTabWidget::showEvent(QShowEvent* event) {
  QTabWidget::showEvent(event);
  PlaceStrip();
}

void TkvSideTabWidget::tabInserted(int index) {
  QTabWidget::tabInserted(index);
  tabBar()->hide();
  updateGeometry();
  PlaceStrip();
}

void TkvSideTabWidget::tabRemoved(int index) {
  QTabWidget::tabRemoved(index);
  updateGeometry();
  PlaceStrip();
}
