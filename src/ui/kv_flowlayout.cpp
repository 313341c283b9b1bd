/*
 * Arranges items in rows, wrapping where the width ends. One routine, DoLayout, does both the
 * measuring for heightForWidth and RowCount and the placing for setGeometry, so the height
 * promised to the parent matches the rows really laid out. Items that report themselves empty,
 * such as hidden widgets, take no room or spacing.
 */
#include "ui/kv_flowlayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

TkvFlowLayout::TkvFlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), FHSpacing(hSpacing), FVSpacing(vSpacing) {}

// The layout owns its items, though not the widgets in them; takeAt returns null once the list is
// empty, which ends the loop.
TkvFlowLayout::~TkvFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TkvFlowLayout::addItem(QLayoutItem* item) { FItems.append(item); }

int TkvFlowLayout::count() const { return static_cast<int>(FItems.size()); }

// An index out of range gives null, which Qt relies on when it walks a layout's items.
QLayoutItem* TkvFlowLayout::itemAt(int index) const { return FItems.value(index); }

QLayoutItem* TkvFlowLayout::takeAt(int index) {
  if (index < 0 || index >= FItems.size()) return nullptr;
  return FItems.takeAt(index);
}

Qt::Orientations TkvFlowLayout::expandingDirections() const { return {}; }

bool TkvFlowLayout::hasHeightForWidth() const { return true; }

// The zero height is harmless: wrapping looks at the width alone.
int TkvFlowLayout::heightForWidth(int width) const { return DoLayout(QRect(0, 0, width, 0), false); }

int TkvFlowLayout::RowCount(int width) const {
  int rows = 0;
  DoLayout(QRect(0, 0, width, 0), false, &rows);
  return rows;
}

QSize TkvFlowLayout::minimumSize() const {
  // the widest single item must fit; everything else may wrap
  QSize size;
  for (const QLayoutItem* item : FItems)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize KvOneRowSizeHint(const QList<QLayoutItem*>& items, int spacing, const QMargins& margins) {
  int width = 0;
  int height = 0;
  bool first = true;
  for (const QLayoutItem* item : items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // Spacing goes before every item but the first: widths 30 and 40 with spacing 5 make 75.
    width += hint.width() + (first ? 0 : spacing);
    height = std::max(height, hint.height());
    first = false;
  }
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize TkvFlowLayout::sizeHint() const {
  // one row holding everything
  return KvOneRowSizeHint(FItems, HorizontalSpacing(), contentsMargins());
}

void TkvFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  DoLayout(rect, true);
}

int TkvFlowLayout::HorizontalSpacing() const {
  return FHSpacing >= 0 ? FHSpacing : StyleSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int TkvFlowLayout::VerticalSpacing() const {
  return FVSpacing >= 0 ? FVSpacing : StyleSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int TkvFlowLayout::StyleSpacing(QStyle::PixelMetric metric) const {
  const QWidget* owner = parentWidget();
  if (!owner) return spacing() >= 0 ? spacing() : 0;
  // A style may answer with a negative value for no uniform spacing; it counts as 0 so that items
  // never overlap.
  return std::max(0, owner->style()->pixelMetric(metric, nullptr, owner));
}

// Example without margins, both spacings 5, width 100: items 40x20, 50x30 and 30x20. The second
// ends at 95 and fits; the third would end at 130, so it starts a row at y 35. The first row is 30
// high, the second 20, and the result is 55.
int TkvFlowLayout::DoLayout(const QRect& rect, bool apply, int* rows) const {
  const QMargins margins = contentsMargins();
  const QRect area = rect.marginsRemoved(margins);
  const int hSpace = HorizontalSpacing();
  const int vSpace = VerticalSpacing();
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  int rowCount = 0;
  // a row's items share its height, so each row is placed once it is complete
  QList<QLayoutItem*> row;
  // Reads y and rowHeight by reference, so it must run before they move on to the next row.
  const auto placeRow = [&] {
    if (row.isEmpty()) return;
    ++rowCount;
    if (apply) {
      int left = area.x();
      for (QLayoutItem* item : row) {
        const QSize hint = item->sizeHint();
        item->setGeometry(QRect(QPoint(left, y), QSize(hint.width(), rowHeight)));
        left += hint.width() + hSpace;
      }
    }
    row.clear();
  };
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // QRect::right() is the last pixel inside, hence the + 1. The first item of a row is taken
    // even when it is wider than the area; otherwise it would wrap for ever onto empty rows.
    if (!row.isEmpty() && x + hint.width() > area.right() + 1) {
      placeRow();
      x = area.x();
      y += rowHeight + vSpace;
      rowHeight = 0;
    }
    row.append(item);
    x += hint.width() + hSpace;
    rowHeight = std::max(rowHeight, hint.height());
  }
  // No later item closes the last row, so it is placed here.
  placeRow();
  if (rows) *rows = rowCount;
  // y is still the top of the last row, so no spacing is counted below it; with no visible items
  // only the margins remain.
  const int used = rowCount == 0 ? 0 : y + rowHeight - area.y();
  return used + margins.top() + margins.bottom();
}
