/*
 * Keeps alignment, anchors and margins as dynamic properties on the widgets and computes positions
 * and sizes from them on request. Nothing here reacts to resizing or to a changed property: the
 * setters just store, and a caller runs the measuring or arranging function when it needs the
 * result. FitFormHeight builds on GetNeededClientHeight, ArrangeInRow reads the anchors, and the
 * show and hide functions share SetVisibleNextTo, which goes through a box layout where there is
 * one and sets coordinates otherwise.
 */
#include "ui/kv_layout.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace kv_layout_impl {

constexpr const char* kAlign = "kvAlign";
constexpr const char* kAnchors = "kvAnchors";
constexpr const char* kWithMargins = "kvAlignWithMargins";
constexpr const char* kMargins = "kvMargins";

// The child widgets that are part of the control (windows such as menus are not).
QList<QWidget*> ChildControls(const QWidget* control) {
  QList<QWidget*> result;
  for (QObject* o : control->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) result.append(w);
  return result;
}

// The layout (the parent's or one nested in it) that holds `w` directly.
QLayout* LayoutHolding(QLayout* layout, const QWidget* w) {
  // The recursion passes item->layout(), which is null for an item that holds a widget or a
  // spacer, so this test also ends the descent.
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) return layout;
    if (QLayout* inner = LayoutHolding(item->layout(), w)) return inner;
  }
  return nullptr;
}

void SetVisibleNextTo(QWidget* control, QWidget* other, bool visible, bool above) {
  // Goes on just when a hidden control is to be shown or a shown one hidden. isHidden() tells the
  // control's own state, so this also works while the parent window is not on screen yet.
  if (!control || control->isHidden() != visible) return;
  if (visible && other) {
    QWidget* parent = other->parentWidget();
    auto* box = parent ? qobject_cast<QBoxLayout*>(LayoutHolding(parent->layout(), other)) : nullptr;
    // Both must share a parent, since the box lays out children of that parent; otherwise the
    // control is placed by coordinates.
    if (box && control->parentWidget() == parent) {
      if (QLayout* own = LayoutHolding(parent->layout(), control)) own->removeWidget(control);
      // removing the control may have moved `other` up
      box->insertWidget(box->indexOf(other) + (above ? 0 : 1), control);
    } else {
      const int margin = KvAlignWithMargins(other) ? KvMargins(other).top() : 0;
      const QRect g = other->geometry();
      // The top is picked so that it sorts before or after that of `other`. For `other` at top 40
      // with height 20 and no margins, above gives 39 and below gives 59. A zero height must not
      // subtract the one, or below would land above `other`.
      int top;
      if (above)
        top = g.top() - 1 - margin;
      else
        top = g.top() + (g.height() > 0 ? g.height() - 1 : g.height()) + margin;
      control->move(control->x(), top);
    }
  }
  control->setVisible(visible);
}

}  // namespace kv_layout_impl

void SetKvAlign(QWidget* control, TkvAlign align) {
  if (control) control->setProperty(kv_layout_impl::kAlign, static_cast<int>(align));
}

TkvAlign KvAlign(const QWidget* control) {
  const QVariant v = control ? control->property(kv_layout_impl::kAlign) : QVariant();
  // A property that was not set reads as an invalid QVariant, which is how the default is told
  // from a stored value.
  return v.isValid() ? static_cast<TkvAlign>(v.toInt()) : TkvAlign::alNone;
}

void SetKvAnchors(QWidget* control, TkvAnchors anchors) {
  if (control) control->setProperty(kv_layout_impl::kAnchors, anchors);
}

TkvAnchors KvAnchors(const QWidget* control) {
  const QVariant v = control ? control->property(kv_layout_impl::kAnchors) : QVariant();
  return v.isValid() ? v.toInt() : (akLeft | akTop);
}

void SetKvAlignWithMargins(QWidget* control, bool on, const QMargins& margins) {
  if (!control) return;
  control->setProperty(kv_layout_impl::kWithMargins, on);
  control->setProperty(kv_layout_impl::kMargins, QVariant::fromValue(margins));
}

bool KvAlignWithMargins(const QWidget* control) {
  return control && control->property(kv_layout_impl::kWithMargins).toBool();
}

QMargins KvMargins(const QWidget* control) {
  const QVariant v = control ? control->property(kv_layout_impl::kMargins) : QVariant();
  return v.isValid() ? v.value<QMargins>() : QMargins(3, 3, 3, 3);
}

int GetNeededClientHeight(const QWidget* control) {
  if (!control) return 0;
  if (QLayout* layout = control->layout()) {
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(control->width())
                                       : layout->totalSizeHint().height();
  }
  // The two extremes mark "none found", so a child whose edge is really at 0 still counts.
  int bottomBlockTop = INT_MAX;
  int lowestBottom = INT_MIN;
  for (const QWidget* child : kv_layout_impl::ChildControls(control)) {
    if (child->isHidden()) continue;
    const TkvAlign align = KvAlign(child);
    // Controls aligned this way take their height from the parent, so counting them would feed the
    // current height back into the result.
    if (align == TkvAlign::alLeft || align == TkvAlign::alRight || align == TkvAlign::alClient) continue;
    if (KvAnchors(child) & akBottom) continue;
    const QRect g = child->geometry();
    if (align == TkvAlign::alBottom)
      bottomBlockTop = std::min(bottomBlockTop, g.top());
    else
      lowestBottom = std::max(lowestBottom, g.top() + g.height());
  }
  const bool hasBottom = bottomBlockTop != INT_MAX;
  const bool hasFree = lowestBottom != INT_MIN;
  if (!hasBottom && !hasFree) return control->height();
  // The bottom block is measured from its topmost edge to the client's end. With height 300, the
  // lowest free edge at 120 and the block starting at 260, the result is 120 + 40 = 160, which
  // closes the empty space between them.
  return (hasFree ? lowestBottom : 0) + (hasBottom ? control->height() - bottomBlockTop : 0);
}

void FitFormHeight(QWidget* form) {
  if (!form) return;
  const int needed = GetNeededClientHeight(form);
  if (needed != form->height()) form->resize(form->width(), needed);
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect work = screen->availableGeometry();
  // the window frame counts against the work area; before the first show there is none
  const int frameExtra = std::max(0, form->frameGeometry().height() - form->height());
  // resize() takes the height without the frame, so the frame is subtracted: a work area of 800
  // and a frame of 30 leave at most 770.
  if (form->height() + frameExtra > work.height()) form->resize(form->width(), work.height() - frameExtra);
  // Read again, because either resize above may have changed it. For a work area from 0 to 800, a
  // frame of height 700 at top 200 would end at 900, so it moves up to 100.
  const QRect frame = form->frameGeometry();
  if (frame.top() + frame.height() > work.top() + work.height()) {
    const int top = std::max(work.top(), work.top() + work.height() - frame.height());
    form->move(frame.left(), top);
  }
}

void ArrangeInRow(const QRect& area, int gap, const QList<QWidget*>& list) {
  QList<QWidget*> row;
  for (QWidget* w : list)
    if (w && !w->isHidden()) row.append(w);
  if (row.isEmpty()) return;
  // The sort is stable, so controls with the same left edge keep their order in `list`.
  std::stable_sort(row.begin(), row.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });

  const auto stretches = [](const QWidget* w) { return (KvAnchors(w) & akRight) != 0; };
  int fixedSum = 0;
  int stretchCount = 0;
  for (int i = 0; i < row.size(); ++i) {
    if (stretches(row[i]))
      ++stretchCount;
    else
      fixedSum += row[i]->width() + (i == row.size() - 1 ? 0 : gap);
  }
  // A share includes the gap after the control. In a width of 300 with gap 5, fixed controls of 60
  // and 80 followed by one stretching control give fixedSum 65 + 85 = 150 and a share of 150. The
  // lower bound of gap + 1 leaves a stretching control at least one pixel wide, even if the row
  // then runs past the area. Pixels left over by the division stay unused at the right.
  const int stretchShare = stretchCount ? std::max((area.width() - fixedSum) / stretchCount, gap + 1) : 0;

  int left = area.left();
  for (int i = 0; i < row.size(); ++i) {
    QWidget* w = row[i];
    const bool last = i == row.size() - 1;
    int share;
    if (stretches(w)) {
      share = stretchShare;
      // The last control has no gap to give up, so it takes the whole share and can reach the
      // right edge.
      w->setGeometry(left, w->y(), last ? share : share - gap, w->height());
    } else {
      share = w->width() + (last ? 0 : gap);
      w->move(left, w->y());
    }
    left += share;
  }
}

QRect GetFreeClientRect(const QWidget* control) {
  if (!control) return QRect();
  QRect r = control->contentsRect();
  for (const QWidget* child : kv_layout_impl::ChildControls(control)) {
    if (child->isHidden()) continue;
    // Each case moves one edge inward and leaves the opposite one in place: a top-aligned child of
    // height 20 turns a 100 high rectangle at 0 into one of 80 at 20. Children with no alignment,
    // or with alClient, take nothing away.
    switch (KvAlign(child)) {
      case TkvAlign::alTop: r.setTop(r.top() + child->height()); break;
      case TkvAlign::alBottom: r.setBottom(r.bottom() - child->height()); break;
      case TkvAlign::alLeft: r.setLeft(r.left() + child->width()); break;
      case TkvAlign::alRight: r.setRight(r.right() - child->width()); break;
      default: break;
    }
  }
  return r;
}

void SetVisibleAbove(QWidget* control, QWidget* other, bool visible) {
  kv_layout_impl::SetVisibleNextTo(control, other, visible, true);
}

void SetVisibleBelow(QWidget* control, QWidget* other, bool visible) {
  kv_layout_impl::SetVisibleNextTo(control, other, visible, false);
}
