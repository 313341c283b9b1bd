/*
 * Shows a tab widget's captions in as many rows or columns as they need, painted on a child strip
 * in place of the hidden tab bar. Arrange is the one source of geometry: painting, clicks, the
 * size hints and PlaceStrip all take their rectangles or the strip's depth from it. PlaceStrip
 * sizes the strip and pushes the page stack beyond it, after Qt's own layout has run. Moving the
 * stack raises events that lead back into PlaceStrip, so it guards itself against re-entry.
 */
#include "ui/kv_wraptabwidget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>

// Holds no tab data of its own: count, captions, icons and rectangles are asked of the owner at
// each paint or click, so an update() is enough after a change.
class TkvWrapTabStrip : public QWidget {
public:
  explicit TkvWrapTabStrip(TkvWrapTabWidget* owner) : QWidget(owner), FOwner(owner) {
    setObjectName(QStringLiteral("WrapTabStrip"));
    // Makes Qt send the hover events that event() turns into repaints.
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
      // A hidden tab has an empty rectangle here.
      if (rect.isEmpty()) continue;
      QStyleOptionTab option;
      option.initFrom(this);
      option.shape = FOwner->OnTop() ? QTabBar::RoundedNorth : QTabBar::RoundedWest;
      option.rect = rect;
      option.text = FOwner->tabText(i);
      option.icon = FOwner->tabIcon(i);
      option.position = QStyleOptionTab::Middle;
      // initFrom copies the state of the whole strip, hover included, so these flags are cleared
      // first and set again just for the tab they belong to.
      option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
      if (i == current) option.state |= QStyle::State_Selected;
      if (!FOwner->isTabEnabled(i)) option.state &= ~QStyle::State_Enabled;
      if (rect.contains(mapFromGlobal(QCursor::pos())) && underMouse()) option.state |= QStyle::State_MouseOver;
      // a chosen tab's shape reaches towards the pages: kept off the next column
      painter.setClipRect(FOwner->OnTop() ? rect.adjusted(0, 0, 0, 2) : rect.adjusted(0, 0, 2, 0));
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
  TkvWrapTabWidget* FOwner;
};

TkvWrapTabWidget::TkvWrapTabWidget(QWidget* parent, QTabWidget::TabPosition position) : QTabWidget(parent) {
  // A position other than North falls back to West, the two cases OnTop() tells apart.
  setTabPosition(position == QTabWidget::North ? QTabWidget::North : QTabWidget::West);
  tabBar()->hide();
  FStrip = new TkvWrapTabStrip(this);
  connect(this, &QTabWidget::currentChanged, FStrip, [this] { FStrip->update(); });
  // The stack is found by the object name Qt gives it; looking at direct children only keeps the
  // stack of a tab widget nested in a page from matching.
  if (auto* stack = findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"), Qt::FindDirectChildrenOnly))
    stack->installEventFilter(this);
}

bool TkvWrapTabWidget::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->parent() == this) PlaceStrip();
  return QTabWidget::eventFilter(watched, event);
}

QWidget* TkvWrapTabWidget::TabStrip() const { return FStrip; }

// With a caption 60 wide, a tab space of 24 and a 16 pixel icon, the length along is 60 + 24 + 20
// = 104; with 26 across, that gives 104x26 on top and 26x104 on the left.
QSize TkvWrapTabWidget::TabSize(int index) const {
  const QFontMetrics metrics(FStrip->font());
  const int along = metrics.horizontalAdvance(tabText(index)) +
                    style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this) +
                    (tabIcon(index).isNull() ? 0 : iconSize().width() + 4);
  const int across = metrics.height() + style()->pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, this);
  return OnTop() ? QSize(along, across) : QSize(across, along);
}

// Greedy line filling. With room 200 and tabs 100, 80 and 90 long, all 26 thick, the first two end
// at 180; 180 + 90 exceeds 200, so the third starts a line at 26 and the depth is 52.
QList<QRect> TkvWrapTabWidget::Arrange(int room, int* depth) const {
  QList<QRect> rects;
  // along: down a column on the left, across a row on top
  int line = 0, at = 0, thickness = 0;
  for (int i = 0; i < count(); ++i) {
    if (!isTabVisible(i)) {
      // The empty entry keeps list positions equal to tab indexes.
      rects << QRect();
      continue;
    }
    const QSize size = TabSize(i);
    const int length = OnTop() ? size.width() : size.height();
    // a tab that would run past the end opens the next line (unless it is the first)
    if (at > 0 && at + length > room) {
      // The next line starts beyond the thickest tab of the finished one.
      line += thickness;
      at = 0;
      thickness = 0;
    }
    rects << (OnTop() ? QRect(QPoint(at, line), size) : QRect(QPoint(line, at), size));
    at += length;
    thickness = std::max(thickness, OnTop() ? size.height() : size.width());
  }
  if (depth) *depth = line + thickness;
  return rects;
}

QRect TkvWrapTabWidget::StripTabRect(int index) const {
  const QList<QRect> rects = Arrange(OnTop() ? FStrip->width() : FStrip->height(), nullptr);
  // value() yields an empty rectangle for an index out of range.
  return rects.value(index);
}

int TkvWrapTabWidget::ColumnsAt(int room) const {
  QList<int> lines;
  for (const QRect& rect : Arrange(room, nullptr)) {
    const int line = OnTop() ? rect.top() : rect.left();
    if (!rect.isNull() && !lines.contains(line)) lines << line;
  }
  return static_cast<int>(lines.size());
}

QSize TkvWrapTabWidget::sizeHint() const {
  const QSize hint = QTabWidget::sizeHint();
  int depth = 0;
  if (OnTop()) {
    Arrange(std::max(hint.width(), 1), &depth);
    return {hint.width(), hint.height() + depth};
  }
  Arrange(std::max(hint.height(), 1), &depth);
  return {hint.width() + depth, hint.height()};
}

QSize TkvWrapTabWidget::minimumSizeHint() const {
  const QSize hint = QTabWidget::minimumSizeHint();
  int depth = 0;
  if (OnTop()) {
    // Uses the present width if it is larger than the minimum, as a wider widget needs fewer rows;
    // the result therefore changes with the size.
    Arrange(std::max(width(), hint.width()), &depth);
    return {hint.width(), hint.height() + depth};
  }
  Arrange(std::max(height(), hint.height()), &depth);
  return {hint.width() + depth, hint.height()};
}

void TkvWrapTabWidget::PlaceStrip() {
  if (FPlacing) {
    // Reached when the stack's move below comes back through eventFilter; the request is
    // remembered instead of nested.
    FPlaceAgain = true;
    return;
  }
  FPlacing = true;
  FPlaceAgain = false;
  int depth = 0;
  Arrange(OnTop() ? width() : height(), &depth);
  FStrip->setGeometry(OnTop() ? QRect(0, 0, width(), depth) : QRect(0, 0, depth, height()));
  FStrip->raise();
  // the pages beyond the strip
  if (auto* stack = findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"), Qt::FindDirectChildrenOnly)) {
    QRect pages = stack->geometry();
    if (OnTop()) {
      const int bottom = pages.bottom();
      // With depth 52 a stack starting at 30 is moved to 54, while one already at 60 stays; the
      // bottom edge is kept, so the page shrinks.
      pages.setTop(std::max(pages.top(), depth + 2));
      pages.setBottom(bottom);
    } else {
      const int right = pages.right();
      pages.setLeft(std::max(pages.left(), depth + 2));
      pages.setRight(right);
    }
    stack->setGeometry(pages);
  }
  // more or fewer lines: the layout round gives the pages their room again
  if (depth != FStripWidth) {
    // Holds the depth for both orientations, a height when the tabs are on top. It starts at -1,
    // so the first placing always counts as a change.
    FStripWidth = depth;
    updateGeometry();
  }
  FStrip->update();
  FPlacing = false;
  // The second pass normally finds the stack where it belongs, so no further move event arrives
  // and the repetition ends.
  if (FPlaceAgain) PlaceStrip();
}

bool TkvWrapTabWidget::event(QEvent* event) {
  // The base class goes first, so that its own placing of the pages is corrected afterwards and
  // not the other way round.
  const bool done = QTabWidget::event(event);
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange)
    PlaceStrip();
  return done;
}

void TkvWrapTabWidget::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  PlaceStrip();
}

void TkvWrapTabWidget::showEvent(QShowEvent* event) {
  QTabWidget::showEvent(event);
  PlaceStrip();
}

void TkvWrapTabWidget::tabInserted(int index) {
  QTabWidget::tabInserted(index);
  tabBar()->hide();
  updateGeometry();
  PlaceStrip();
}

void TkvWrapTabWidget::tabRemoved(int index) {
  QTabWidget::tabRemoved(index);
  updateGeometry();
  PlaceStrip();
}
