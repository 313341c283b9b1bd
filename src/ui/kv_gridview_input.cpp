// The grid view's answers to the user and its callers: selection, mouse and keyboard,
// in-place editing, sorting, the text search, and the drawing of cells.

#include <QAbstractButton>
#include <QCollator>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "core/gui/kv_imagelist.h"
#include "core/kv_convert.h"
#include "platform/sysutils.h"
#include "ui/kv_gridview.h"
#include "ui/kv_gridview_model.h"

// ---------------------------------------------------------------------------------
// Selection

void TkvGridView::SetSelected(TGridItem* item) {
  // Selecting one row deselects the previous one in ItemSelectedChanged, so nothing is cleared
  // here first. A null item clears the selection through the selected row itself, so both
  // directions run the same notifications.
  if (item == FSelected) return;
  if (item)
    item->SetSelected(true);
  else if (FSelected)
    FSelected->SetSelected(false);
}

int TkvGridView::SelectedIndex() const { return FSelected ? FSelected->Index() : -1; }

// A negative index clears the selection, which mirrors the -1 that SelectedIndex gives when no row
// is selected.
void TkvGridView::SetSelectedIndex(int index) {
  if (index < 0)
    SetSelected(nullptr);
  else
    SetSelected(FItems->GetItem(index));
}

// An existing selection is left alone, and nothing happens when ItemAtRow finds no row at the
// current position.
void TkvGridView::SelectCurrentRow() {
  if (FSelected) return;
  if (TGridItem* item = ItemAtRow(Row())) SetSelected(item);
}

// The current row is drawn as selected from the moment rows arrive: it becomes the
// selected row too, so that what acts on the selection acts on the row the user sees.
// That waits until the filling caller and the owner's data link have had their say:
// either may select a row of its own.
void TkvGridView::SelectShownRowLater() {
  // FSelectShownPosted merges repeated requests into one queued call. It is cleared when that call
  // runs, so a later request can post again.
  if (FSelectShownPosted || FDestroying) return;
  FSelectShownPosted = true;
  // The call is queued with the grid as its context object, so Qt drops it if the grid is
  // destroyed before the event loop gets there. The conditions are tested again inside because a
  // row may have been selected or removed in the meantime.
  QMetaObject::invokeMethod(
      this,
      [this] {
        FSelectShownPosted = false;
        if (FDestroying || FSelected || FItems->Count() == 0) return;
        // still filling: the count update at the bracket's end asks again
        if (InUpdate()) {
          RequestLayout(lcRows);
          return;
        }
        SelectCurrentRow();
      },
      Qt::QueuedConnection);
}

// The next row is preferred, then the previous one, then no selection. With 5 rows and index 4
// selected, 5 < 5 fails and row 3 is taken; with a single row the selection is cleared.
void TkvGridView::SelectNeighbour() {
  if (!FSelected) return;
  const int index = FSelected->Index();
  const int count = FItems->Count();
  if (index + 1 < count)
    SetSelected(FItems->GetItem(index + 1));
  else if (index - 1 >= 0)
    SetSelected(FItems->GetItem(index - 1));
  else
    SetSelected(nullptr);
}

// Called when a row's selected flag has changed; FSelected still holds the selection from before.
// Three cases follow: the selected row loses its flag, another row gains it, or a row that is no
// longer FSelected loses it.
void TkvGridView::ItemSelectedChanged(TGridItem* item) {
  if (item == FSelected) {
    // the selected row is being deselected
    DoDeSelecting();
    // OnDeSelecting has already run at this point, so its handler could still read the old
    // selection. OnSelected then fires below with no row selected.
    FSelected = nullptr;
  } else if (item->FSelected) {
    TGridItem* old = FSelected;
    // FSelected must point to the new row before the old one is deselected. The nested call for
    // the old row then matches neither of the first two cases and returns, so a move from row A to
    // row B fires OnSelected once and OnDeSelecting not at all.
    FSelected = item;
    if (old) {
      old->SetSelected(false);
      if (!FLayoutPosted) InvalidateItem(old);
    }
    SyncCurrentRow(true);
  } else {
    return;  // a row that lost the selection to another one: nothing to tell
  }
  DoSelected();
}

void TkvGridView::SyncCurrentRow(bool scroll) {
  if (FDestroying) return;
  // Row positions are not settled inside an update bracket or while a row layout is pending. The
  // request is kept as flags for the layout pass, and lcScrollRow records whether the row must
  // also be scrolled into view.
  if (InUpdate() || (FPending & lcRows)) {
    RequestLayout(lcSyncRow | (scroll ? lcScrollRow : 0));
    return;
  }
  FPending &= ~(lcSyncRow | lcScrollRow);
  // Grid rows count the fixed rows first, so with one fixed row the item at index 4 is grid row 5.
  // With no selection the current cell goes to the first data row.
  SetCurrentGridRow(FixedRows() + (FSelected ? FSelected->Index() : 0), scroll);
}

void TkvGridView::DoCancelSort() {
  if (OnCancelSort)
    OnCancelSort(this);
  else
    SortByColumn(nullptr);
}

void TkvGridView::DoDeSelecting() {
  if (OnDeSelecting) OnDeSelecting(this);
}

void TkvGridView::DoSelected() {
  if (OnSelected) OnSelected(this);
}

void TkvGridView::DoCellClick(TGridColumn* column, TGridItem* item, int x, int y) {
  if (OnCellClick) OnCellClick(this, column, item, x, y);
}

void TkvGridView::DoItemDblClick(TGridItem* item) {
  if (OnItemDblClick) OnItemDblClick(this, item);
}

// ---------------------------------------------------------------------------------
// Mouse and keyboard

void TkvGridView::Click() {
  // The current row is selected before OnClick runs, so the handler sees the clicked row as the
  // selection.
  if (FItems->Count() > 0 && !FDestroying)
    if (TGridItem* item = ItemAtRow(Row())) SetSelected(item);
  if (OnClick) OnClick(this);
}

void TkvGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // The user moved the current cell (keys): the selection follows. Moves made by the
  // grid itself and by a mouse press (which clicks by itself) do not click.
  if (!FSyncing && !FMousePress && !FDestroying && current.isValid()) Click();
}

void TkvGridView::mousePressEvent(QMouseEvent* e) {
  const QPoint point = viewport()->mapTo(this, e->position().toPoint());
  TGridItem* item = ItemAt(point.x(), point.y());
  TGridColumn* column = ColumnAt(point.x(), point.y());
  if (e->button() == Qt::LeftButton) {
    FMouseItem = item;
    FMouseColumn = column;
  } else if (e->button() == Qt::RightButton && item) {
    // ItemSelectedChanged also moves the current cell to this row through SyncCurrentRow.
    SetSelected(item);  // the context menu acts on the row under the mouse
  }
  // The base class may change the current cell during the press, which calls currentChanged. The
  // flag keeps that from clicking, and the explicit Click below then runs once, even when the
  // press lands on the cell that was already current.
  FMousePress = true;
  QTableView::mousePressEvent(e);
  FMousePress = false;
  if (e->button() == Qt::LeftButton && indexAt(e->position().toPoint()).isValid()) Click();
}

void TkvGridView::mouseReleaseEvent(QMouseEvent* e) {
  QTableView::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton) {
    const QPoint point = viewport()->mapTo(this, e->position().toPoint());
    TGridItem* item = ItemAt(point.x(), point.y());
    TGridColumn* column = ColumnAt(point.x(), point.y());
    // a click handler may remove (free) the row or the column: each later step first
    // looks whether they are still the grid's, without touching them
    const auto stillHere = [&] {
      // The lists are searched by pointer value alone. Asking the item or column for its own index
      // would read freed memory if a handler had deleted it.
      bool row = false, col = false;
      for (int i = 0; i < FItems->Count() && !row; ++i) row = FItems->GetItem(i) == item;
      for (int i = 0; i < FColumns->Count() && !col; ++i) col = FColumns->GetItem(i) == column;
      return row && col;
    };
    // A cell click needs the press and the release on the same row and column; dragging to another
    // cell cancels it. The order is the column's item click, the grid's cell click, then the state
    // image click.
    if (item && column && item == FMouseItem && column == FMouseColumn) {
      column->DoItemClick(item, point.x(), point.y());
      if (stillHere()) DoCellClick(column, item, point.x(), point.y());
      if (stillHere() && FStateImages && column->DataType() == cdtItemState) {
        const QSize size = FStateImages->Size();
        const QRect cell = CellRect(column->GetVisibleIndex(), item->Index() + FixedRows());
        // This is the same centring as in DrawCell, so the clickable area lies where the picture
        // is drawn; change both together. A 16 wide image in a cell at 100 with width 40 starts at
        // 100 + 20 - 8 = 112. In a cell 10 wide the result would be 97, and the maximum holds it
        // at 100.
        const int left = std::max(cell.left() + cell.width() / 2 - size.width() / 2, cell.left());
        const int top = std::max(cell.top() + cell.height() / 2 - size.height() / 2, cell.top());
        if (point.x() >= left && point.x() <= left + size.width() && point.y() >= top &&
            point.y() <= top + size.height())
          column->DoItemImageClick(item, point.x(), point.y());
      }
    }
  }
  // The remembered press is dropped on the release of any button, so a stale pointer cannot match
  // a later release.
  FMouseItem = nullptr;
  FMouseColumn = nullptr;
}

void TkvGridView::mouseDoubleClickEvent(QMouseEvent* e) {
  QTableView::mouseDoubleClickEvent(e);
  DblClick(viewport()->mapTo(this, e->position().toPoint()));
}

void TkvGridView::DblClick(const QPoint& point) {
  int col, row;
  const bool inCell = MouseToCell(point, col, row);
  // A double click on the top left cell, with row numbers shown and a sort active, takes the sort
  // off. Double clicks elsewhere go to the row under the mouse, if there is one.
  if (inCell && col == 0 && row == 0 && FSorted && FRowNumbersColumn->Visible()) {
    if (TGridColumn* sorted = GetSortedColumn()) {
      sorted->SetSorted(false);
      DoCancelSort();
      // The flag must be cleared after DoCancelSort. SortByColumn(nullptr) needs the recorded
      // insertion positions, and with the flag already off it would record the sorted order over
      // them. It also sets the flag again itself. Once cleared, the next sort records the order
      // the rows have then.
      FPending &= ~lcInsertOrder;
    }
    return;
  }
  if (TGridItem* item = ItemAt(point.x(), point.y())) DoItemDblClick(item);
}

void TkvGridView::CornerDoubleClicked() {
  if (FCorner) DblClick(FCorner->geometry().center());
}

bool TkvGridView::eventFilter(QObject* watched, QEvent* e) {
  // The corner widget is not part of the grid's own painting, so its paint event is answered here:
  // the style draws the header background and DrawHeaderCell adds the content of column 0.
  if (watched == FCorner && FCorner) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        return true;  // no "select all"
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) CornerDoubleClicked();
        return true;
      case QEvent::Paint: {
        QPainter painter(FCorner);
        QStyleOptionHeader option;
        option.initFrom(FCorner);
        option.rect = FCorner->rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.orientation = Qt::Horizontal;
        painter.save();  // the style may leave its own clip behind
        style()->drawControl(QStyle::CE_Header, &option, &painter, FCorner);
        painter.restore();
        painter.setFont(font());
        DrawHeaderCell(painter, 0, FCorner->rect());
        return true;
      }
      default:
        break;
    }
  }
  return QTableView::eventFilter(watched, e);
}

void TkvGridView::HeaderSectionClicked(int logical, const QPoint& pos) {
  FixedCellClick(GridColOfSection(logical), 0, pos);
}

void TkvGridView::FixedCellClick(int col, int /*row*/, const QPoint& point) {
  TGridColumn* column = VisibleColumnAt(col);
  if (!column) return;
  const int section = SectionOfGridCol(col);
  // The rectangle is in header viewport coordinates, with the scroll offset already applied by
  // sectionViewportPosition.
  const QRect rect(FHeader->sectionViewportPosition(section), 0, FHeader->sectionSize(section), FHeader->height());
  column->HeaderClick(rect, point);
}

QModelIndex TkvGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  const QModelIndex current = currentIndex();
  const int rows = FModel->rowCount();
  if ((FOptions & goRowSelect) && rows > 0 && (cursorAction == MoveHome || cursorAction == MoveEnd)) {
    // Home and End go to the first and the last row.
    const int column = current.isValid() ? current.column() : 0;
    // The current column is kept, so Home and End change the row without moving sideways.
    return FModel->index(cursorAction == MoveHome ? 0 : rows - 1, column);
  }
  return QTableView::moveCursor(cursorAction, modifiers);
}

void TkvGridView::keyPressEvent(QKeyEvent* e) { QTableView::keyPressEvent(e); }

void TkvGridView::focusInEvent(QFocusEvent* e) { QTableView::focusInEvent(e); }

void TkvGridView::contextMenuEvent(QContextMenuEvent* e) {
  if (FPopupMenu) {
    FPopupMenu->popup(e->globalPos());
    e->accept();
    return;
  }
  QTableView::contextMenuEvent(e);
}

void TkvGridView::SectionResized(int /*logical*/, int /*oldSize*/, int /*newSize*/) {
  // The grid sets lcWritingWidths while it writes widths to the header itself. Without this test
  // those writes would come back as user resizes and switch off automatic sizing.
  if (FPending & lcWritingWidths) return;
  ColWidthsChanged();
}

void TkvGridView::ColWidthsChanged() {
  if (FPending & lcWritingWidths) return;
  // The column list and the model can differ in count for a moment, so the loop covers the columns
  // both of them have.
  const int visible = std::min(FColumns->GetVisibleCount(), FModel->columnCount());
  for (int k = 0; k < visible; ++k) {
    TGridColumn* column = FColumns->GetVisibleColumn(k);
    int width = ColWidth(FFixedCols + k);
    // The section of a sorted column is wider by the room for its arrow. That part is taken off
    // before comparing, or showing the arrow would look like a resize and FWidth would grow by the
    // allowance.
    if (FSorted && column->FSorted) width -= SortArrowAllowance;
    if (width != column->FWidth) {
      column->FWidth = std::max(width, 0);
      // A width that differs from the stored one counts as a manual choice, so automatic sizing
      // ends for this column.
      column->FAutoSize = casNone;
    }
  }
}

// ---------------------------------------------------------------------------------
// In-place editing

QString TkvGridView::GetEditText(int col, int row) {
  // A handler replaces the default completely: if it leaves the value untouched, the editor starts
  // empty. Without a handler the text comes from the selected row and the current column.
  if (OnGetEditText) {
    QString value;
    OnGetEditText(this, col, row, value);
    return value;
  }
  TGridColumn* column = GetCurrentColumn();
  if (!column || !FSelected) return QString();
  return FSelected->GetCellText(column->GetIndex());
}

void TkvGridView::SetEditText(int col, int row, const QString& value) {
  TGridColumn* column = GetCurrentColumn();
  if (column && FSelected) {
    // A cell the row holds no text for yet gets one, rather than refusing the edit.
    TGridItemStrings* strings = FSelected->SubItems();
    const int index = column->GetIndex();
    // Strings are added until the column's index exists. A row with 1 string edited at index 3
    // gets 3 empty ones, making 4. The update bracket groups the additions.
    if (strings->Count() <= index) {
      strings->BeginUpdate();
      while (strings->Count() <= index) strings->Add(QString());
      strings->EndUpdate();
    }
    column->SetCellText(FSelected->Index(), value);
  }
  // The handler runs after the text is stored, and also when there was no selected row or current
  // column to store it in.
  if (OnSetEditText) OnSetEditText(this, col, row, value);
}

// ---------------------------------------------------------------------------------
// Sorting

namespace kv_gridview_input_impl {

// A row's sort key, taken once per sort so that the comparisons stay cheap.
struct SortKey {
  TGridItem* Item = nullptr;
  int Position = 0;  // insertion position, or the integer or state value
  double Number = 0;
  // Set for text keys without content. Collated stays unset for them, so the comparison must test
  // Empty before it reads Collated.
  bool Empty = false;
  QString Text;
  std::optional<QCollatorSortKey> Collated;
};

// Hoare partition around the middle element; recursion on the smaller part.
template <class Less, class Greater>
void QuickSort(std::vector<SortKey*>& list, int l, int r, const Less& less, const Greater& greater) {
  // The loop continues with the larger part while the smaller one recurses, which keeps the
  // recursion depth near log2 of the row count even for bad splits. Rows with equal keys are not
  // kept in their previous order.
  while (l < r) {
    int i = l;
    int j = r;
    int p = l + (r - l) / 2;
    do {
      while (less(list[i], list[p])) ++i;
      while (greater(list[j], list[p])) --j;
      if (i <= j) {
        if (i != j) std::swap(list[i], list[j]);
        // The pivot is tracked by position, so p must follow it when a swap moves it. In 3, 1, 2
        // the pivot is the 1 at position 1; it is swapped with the 3 at position 0, and p becomes
        // 0. Otherwise the scans would go on comparing with the wrong row.
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - l < r - i) {
      if (l < j) QuickSort(list, l, j, less, greater);
      l = i;
    } else {
      if (i < r) QuickSort(list, i, r, less, greater);
      r = j;
    }
  }
}

}  // namespace kv_gridview_input_impl

// Gives -1, 0 or 1 with the same rules as the comparison inside SortByColumn. The two must change
// together, or a row placed by one would not fit an order made by the other. A null column means
// insertion order and ignores any sort direction.
int TkvGridView::CompareItems(TGridItem* a, TGridItem* b, TGridColumn* column) const {
  if (a == b) return 0;
  if (!column) return a->FInsertPosition < b->FInsertPosition ? -1 : (a->FInsertPosition > b->FInsertPosition ? 1 : 0);
  const int k = column->GetIndex();
  const QString sa = a->GetCellText(k);
  const QString sb = b->GetCellText(k);
  int result = 0;
  switch (column->DataType()) {
    case cdtItemState:
      // Higher states come first in ascending order: states 3 and 1 compare as -1.
      result = b->FState < a->FState ? -1 : (b->FState > a->FState ? 1 : 0);
      break;
    case cdtInteger: {
      int x = 0, y = 0;
      // Text that is not a number counts as 0, so such cells sort between the negative and the
      // positive values.
      if (!TryTextToInt(sa, x)) x = 0;
      if (!TryTextToInt(sb, y)) y = 0;
      result = x < y ? -1 : (x > y ? 1 : 0);
      break;
    }
    case cdtFloat: {
      double x = 0, y = 0;
      if (!TryTextToFloat(sa, x)) x = 0;
      if (!TryTextToFloat(sb, y)) y = 0;
      result = x < y ? -1 : (x > y ? 1 : 0);
      break;
    }
    case cdtText:
      if (sa == sb)
        result = 0;
      else if (sa.isEmpty())
        result = -1;
      else if (sb.isEmpty())
        result = 1;
      else {
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseSensitive);
        const int c = collator.compare(sa, sb);
        result = c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      break;
  }
  // Descending order negates the whole result, so empty texts, which lead in ascending order, come
  // last.
  return column->SortIncrement() ? result : -result;
}

void TkvGridView::SortByColumn(TGridColumn* column) {
  using kv_gridview_input_impl::SortKey;
  // The check stands before any change, so a foreign column leaves rows and recorded positions as
  // they were.
  if (column && column->Collection() != FColumns)
    throw Exception(QStringLiteral("Столбец не принадлежит таблице."));
  const int count = FItems->Count();
  if (count < 2) return;

  // The keys are taken while the rows are still in place (nothing can fail later).
  const bool record = !(FPending & lcInsertOrder);
  std::vector<SortKey> keys(static_cast<size_t>(count));
  const TColumnDataType type = column ? column->DataType() : cdtText;
  const int k = column ? column->GetIndex() : -1;
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseSensitive);
  for (int i = 0; i < count; ++i) {
    SortKey& key = keys[static_cast<size_t>(i)];
    key.Item = FItems->GetItem(i);
    if (record) key.Item->FInsertPosition = i;
    if (!column) {
      key.Position = key.Item->FInsertPosition;
      continue;
    }
    switch (type) {
      case cdtItemState:
        key.Position = key.Item->FState;
        break;
      case cdtInteger:
        if (!TryTextToInt(key.Item->GetCellText(k), key.Position)) key.Position = 0;
        break;
      case cdtFloat:
        if (!TryTextToFloat(key.Item->GetCellText(k), key.Number)) key.Number = 0;
        break;
      case cdtText:
        key.Text = key.Item->GetCellText(k);
        key.Empty = key.Text.isEmpty();
        // The collation key is computed once per row, so the locale rules are not applied again in
        // each comparison.
        if (!key.Empty) key.Collated.emplace(collator.sortKey(key.Text));
        break;
    }
  }
  // Rows were numbered 0 to count - 1, so the next free insertion position is count.
  if (record) FNextInsertPosition = count;

  const bool ascending = column ? column->SortIncrement() : true;
  auto compare = [&](const SortKey* a, const SortKey* b) -> int {
    if (a == b) return 0;
    int r = 0;
    // Without a column the keys hold insertion positions in Position, so they are compared as
    // integers.
    switch (column ? type : cdtInteger) {
      case cdtItemState:
        r = b->Position < a->Position ? -1 : (b->Position > a->Position ? 1 : 0);
        break;
      case cdtInteger:
        r = a->Position < b->Position ? -1 : (a->Position > b->Position ? 1 : 0);
        break;
      case cdtFloat:
        r = a->Number < b->Number ? -1 : (a->Number > b->Number ? 1 : 0);
        break;
      case cdtText:
        if (a->Text == b->Text)
          r = 0;
        else if (a->Empty)
          r = -1;
        else if (b->Empty)
          r = 1;
        else {
          const int c = a->Collated->compare(*b->Collated);
          r = c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        break;
    }
    return ascending ? r : -r;
  };
  std::vector<SortKey*> list(static_cast<size_t>(count));
  // Sorting moves pointers instead of whole keys. They point into the keys vector, which must not
  // be resized from here on.
  for (int i = 0; i < count; ++i) list[static_cast<size_t>(i)] = &keys[static_cast<size_t>(i)];

  // The flag marks the detaching and attaching below as a reorder, not as real removals and
  // additions.
  FPending |= lcSorting;
  FItems->TCollection::BeginUpdate();
  // All rows leave the collection and come back in sorted order, which becomes the new row order.
  // The qualified calls go straight to the base class and bypass any override in the row class.
  for (int i = count - 1; i >= 0; --i) keys[static_cast<size_t>(i)].Item->TCollectionItem::SetCollection(nullptr);
  try {
    kv_gridview_input_impl::QuickSort(
        list, 0, count - 1, [&](const SortKey* a, const SortKey* b) { return compare(a, b) < 0; },
        [&](const SortKey* a, const SortKey* b) { return compare(a, b) > 0; });
  } catch (...) {
    // The list holds every row at any moment because sorting just swaps entries. Attaching them
    // all again, in whatever order was reached, loses no row before the exception goes on.
    for (SortKey* key : list) key->Item->TCollectionItem::SetCollection(FItems);
    FItems->TCollection::EndUpdate();
    FPending &= ~lcSorting;
    throw;
  }
  for (SortKey* key : list) key->Item->TCollectionItem::SetCollection(FItems);
  FItems->TCollection::EndUpdate();
  FPending &= ~lcSorting;
  FPending |= lcInsertOrder;

  FModel->RowsReordered();
  // The selection is taken from the current grid row after the reorder, so the selected row and
  // the row shown as current agree again.
  if (TGridItem* item = ItemAtRow(Row())) SetSelected(item);
  viewport()->update();
  verticalHeader()->viewport()->update();
}

void TkvGridView::Resort() {
  if (FColumns->Count() == 0 || FItems->Count() < 2) return;
  TGridColumn* column = GetSortedColumn();
  // Without a sorted column the first one in the collection is used; the count test above ensures
  // that it exists.
  SortByColumn(column ? column : FColumns->GetItem(0));
}

// ---------------------------------------------------------------------------------
// Text search

TGridItem* TkvGridView::FindText(const QString& text, bool select, int direction, int column,
                                 TGridSearchState* state) {
  FHighlight->ClearHighlight();
  const int rows = FItems->Count();
  const int columns = FColumns->GetVisibleCount();
  if (rows == 0 || columns == 0) return nullptr;
  // A negative column searches all visible columns. Otherwise the number is a position among the
  // visible columns, not an index in the collection.
  const bool all = column < 0;
  if (!all && column >= columns) return nullptr;
  // Direction 1 walks backward; any other value walks forward.
  const int step = direction == 1 ? -1 : 1;
  const int firstCol = step > 0 ? 0 : columns - 1;

  int row = 0;
  int col = 0;
  if (!state) {
    // Backward without a state starts at the end, not at the first cell.
    if (step < 0) {
      row = rows - 1;
      col = columns - 1;
    }
  } else if (state->State == 2) {
    // State 2 means the last walk ran off the end, so the next one starts at the last cell. State
    // 1 is the same for the beginning. After a failed forward search, a backward one therefore
    // looks at the last cell too.
    row = rows - 1;
    col = columns - 1;
  } else if (state->State == 1) {
    row = 0;
    col = 0;
  } else if (all) {
    // The walk goes on one cell past the last hit and wraps to the neighbouring row. With 3
    // columns and a hit at row 4, column 2, a forward step gives column 3, which becomes row 5,
    // column 0.
    row = state->Row;
    col = state->Column + step;
    if (col < 0 || col >= columns) {
      row += step;
      col = firstCol;
    }
  } else {
    row = state->Row + step;
  }
  // Overrides whatever column the state gave, so a search in one column moves by rows alone.
  if (!all) col = column;

  const QString search = text.trimmed();
  TGridItem* found = nullptr;
  int foundAt = -1;
  TGridColumn* foundColumn = nullptr;
  auto matches = [&](TGridItem* item, int visible) {
    TGridColumn* c = FColumns->GetVisibleColumn(visible);
    const QString cell = item->GetCellText(c->GetIndex());
    if (cell.isEmpty() && !search.isEmpty()) return false;
    const int at = cell.toLower().indexOf(search);
    if (at < 0) return false;
    foundAt = at;
    foundColumn = c;
    return true;
  };
  while (!found && row >= 0 && row < rows) {
    TGridItem* item = FItems->GetItem(row);
    if (all) {
      for (; col >= 0 && col < columns; col += step)
        if (matches(item, col)) {
          found = item;
          break;
        }
      // Column and row move on only after a full row without a hit. On a hit both stay on the
      // found cell, and the state stores them for the next call.
      if (!found) {
        row += step;
        col = firstCol;
      }
    } else if (matches(item, col)) {
      found = item;
    } else {
      row += step;
    }
  }

  if (state) {
    // After a failed walk Row lies outside the list, at -1 or rows. State then tells the next call
    // to start at an end instead of using it.
    state->Row = row;
    state->Column = col;
    // At a found cell the walk goes on from it, even when it is the very first one.
    if (found)
      state->State = 0;
    else if (row < 0 || (row == 0 && col < 1))
      state->State = 1;
    else
      state->State = 2;
  }

  if (found && select) {
    SetSelected(found);
    // Highlight positions count from 1, while indexOf counts from 0. A hit at the fourth character
    // is foundAt 3 and is stored as 4.
    FHighlight->SetHighlight(found, foundColumn, static_cast<int>(search.size()), foundAt + 1);
    const int gridCol = foundColumn->GetVisibleIndex();
    const int left = LeftCol();
    if (gridCol <= left || gridCol >= left + VisibleColCount()) SetLeftCol(gridCol);
    viewport()->update();
  }
  return found;
}

void TkvGridView::ClearFoundText() {
  FHighlight->ClearHighlight();
  viewport()->update();
}

// ---------------------------------------------------------------------------------
// Drawing

void TkvGridView::DrawCellText(QPainter& painter, const QString& text, int alignment, bool wordWrap,
                               const QRect& rect) const {
  const int left = rect.left() + 2;
  const int right = rect.left() + rect.width() - 2;
  const int top = rect.top();
  const int bottom = rect.top() + rect.height();
  QString shown = text;
  int flags;
  if (wordWrap) {
    flags = Qt::TextWordWrap;
  } else {
    // The two-character line breaks are replaced before the single characters, so each of them
    // becomes one space and not two.
    shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    shown.replace(QLatin1String("\n\r"), QLatin1String(" "));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flags = Qt::TextSingleLine;
  }
  const QFontMetrics fm = painter.fontMetrics();
  const int h = wordWrap ? fm.boundingRect(QRect(0, 0, std::max(right - left, 1), 0), flags, shown).height()
                         : fm.height();
  const int m = top + (bottom - top) / 2;
  // The corners are inclusive, hence the - 1. For a cell with top 0 and height 20 and a text
  // height of 14, m is 10 and the text rectangle runs from 2 to 17, one pixel more than the text
  // on either side.
  const QRect drawRect(QPoint(left, m - h / 2 - 1), QPoint(right - 1, m + h / 2 + 1 - 1));
  // Alignment 2 is centred, 1 is right, and anything else is left.
  if (alignment == 2)
    flags |= Qt::AlignHCenter;
  else if (alignment == 1)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  flags |= Qt::AlignTop;
  painter.save();
  // The clip is intersected with the caller's, so the text stays inside the cell without widening
  // the area being painted.
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.setBrush(Qt::NoBrush);
  painter.drawText(drawRect, flags, shown);
  painter.restore();
}

void TkvGridView::DrawHighlightedText(QPainter& painter, const QColor& cellColor, const QString& text,
                                      const QRect& rect) const {
  const int start = FHighlight->Start();
  const int length = FHighlight->Length();
  // The cell's text may have changed since the search. If the marked range no longer fits, the
  // whole cell gets the highlight colour and no part of the text is recoloured.
  const bool valid = start >= 1 && length >= 1 && text.size() >= start + length - 1;
  const QFontMetrics fm = painter.fontMetrics();
  QRect area = rect;
  if (valid) {
    // The 2 matches the left padding in DrawCellText. For "abcdef" with start 3 and length 2, the
    // area begins after the width of "ab" and is as wide as "cd".
    const int x = rect.left() + 2 + fm.horizontalAdvance(text.left(start - 1));
    area = QRect(x, rect.top(), fm.horizontalAdvance(text.mid(start - 1, length)), rect.height());
  }
  // On a cell that already has the highlight colour the mark would not show, so the alternative
  // pair of colours is used.
  const bool alt = cellColor == FHighlight->Color;
  painter.fillRect(area.intersected(rect), alt ? FHighlight->ColorAlt : FHighlight->Color);
  DrawCellText(painter, text, 0, FWordWrap, rect);
  if (valid) {
    painter.save();
    painter.setPen(alt ? FHighlight->FontColorAlt : FHighlight->FontColor);
    painter.setClipRect(rect, Qt::IntersectClip);
    // The full text is drawn first and the found part is drawn over it in its own colour. Widening
    // the area by 2 on both sides cancels the padding DrawCellText adds, so the letters fall on
    // those below.
    DrawCellText(painter, text.mid(start - 1, length), 0, false, area.adjusted(-2, 0, 2, 0));
    painter.restore();
  }
}

void TkvGridView::DrawSortArrow(QPainter& painter, const QRect& textRect, bool ascending) const {
  const int r = textRect.left() + textRect.width();
  const int b = textRect.top() + textRect.height();
  QPolygon triangle;
  // The arrow points up for ascending order and down for descending. With the right edge at 100
  // and the bottom at 20, the upward one has its base from 93 to 97 at 17 and its tip at 95, 12.
  if (ascending)
    triangle << QPoint(r - 7, b - 3) << QPoint(r - 5, b - 8) << QPoint(r - 3, b - 3);
  else
    triangle << QPoint(r - 3, b - 8) << QPoint(r - 7, b - 8) << QPoint(r - 5, b - 3);
  painter.save();
  painter.setPen(QColor(0, 0, 255));
  painter.setBrush(QColor(0, 0, 255));
  painter.drawPolygon(triangle);
  painter.restore();
}

void TkvGridView::DrawHeaderCell(QPainter& painter, int col, const QRect& rect) {
  if (!FColumns || FColumns->Count() == 0) return;
  TGridColumn* column = VisibleColumnAt(col);
  const bool numbers = col == 0 && FFixedCols == 1;
  QColor cellColor = palette().color(QPalette::Button);
  QColor fontColor = palette().color(QPalette::ButtonText);
  if (OnGetCellBrushColor) {
    TGridColors colors{cellColor, fontColor};
    OnGetCellBrushColor(this, gdFixed, numbers ? FRowNumbersColumn : column, nullptr, colors);
    // The background is filled only when the handler chose another colour; otherwise what the
    // caller has already drawn stays visible.
    if (colors.BrushColor != cellColor) painter.fillRect(rect, colors.BrushColor);
    fontColor = colors.FontColor;
  }
  painter.setPen(fontColor);
  QString text;
  if (column)
    text = column->Caption();
  else if (numbers && FRowNumbersColumn->Visible())
    text = QStringLiteral("№");
  QRect textRect = rect;
  if (column && FColumnImages && column->GetImageIndex() >= 0) {
    const QSize size = FColumnImages->Size();
    const int top = std::max(rect.top() + (rect.height() - size.height()) / 2, rect.top());
    const QPixmap image = FColumnImages->Pixmap(column->GetImageIndex());
    if (!image.isNull()) painter.drawPixmap(rect.left() + ImageSpacing, top, image);
    // The caption is centred in the space right of the image, and the sort arrow is placed in the
    // same remaining rectangle.
    textRect.setLeft(rect.left() + ImageSpacing + size.width());
  }
  DrawCellText(painter, text, 2, true, textRect);
  if (column && FSorted && column->Sorted()) DrawSortArrow(painter, textRect, column->SortIncrement());
}

void TkvGridView::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) {
  if (FColumns->Count() == 0) return;
  if (row < FixedRows()) {
    DrawHeaderCell(painter, col, rect);
    return;
  }
  TGridColumn* column = VisibleColumnAt(col);
  TGridItem* item = ItemAtRow(row);
  QColor cellColor = palette().color(QPalette::Base);
  bool fill = true;
  QColor fontColor = palette().color(QPalette::Text);
  if (state & gdFixed) {
    cellColor = palette().color(QPalette::Button);
  } else if (state & gdSelected) {
    // the current row
    painter.fillRect(rect, palette().color(QPalette::Highlight));
    fontColor = palette().color(QPalette::HighlightedText);
    // The highlight is already painted, so the normal fill is skipped. The handler below still
    // receives the base colour as the brush, and returning a different one paints over the
    // highlight.
    fill = false;
  }
  if (OnGetCellBrushColor) {
    TGridColors colors{cellColor, fontColor};
    OnGetCellBrushColor(this, state, column, item, colors);
    if (colors.BrushColor != cellColor) {
      fill = true;
      cellColor = colors.BrushColor;
    }
    fontColor = colors.FontColor;
  }
  if (fill) painter.fillRect(rect, cellColor);
  painter.setPen(fontColor);
  // The background is painted before this test, so cells without a row or column are still filled.
  if (!item || !column) return;
  if (column->DataType() == cdtItemState) {
    if (!FStateImages) return;
    const int index = item->State();
    const QSize size = FStateImages->Size();
    // A state without a matching image leaves the cell with its background alone.
    if (index < 0 || index >= FStateImages->Count() || size.width() == 0 || size.height() == 0) return;
    const int left = std::max(rect.left() + rect.width() / 2 - size.width() / 2, rect.left());
    const int top = std::max(rect.top() + rect.height() / 2 - size.height() / 2, rect.top());
    painter.drawPixmap(left, top, FStateImages->Pixmap(index));
    return;
  }
  const QString text = item->GetCellText(column->GetIndex());
  if (FHighlight->IsHighlighted(item, column))
    DrawHighlightedText(painter, cellColor, text, rect);
  else
    DrawCellText(painter, text, 0, FWordWrap, rect);
}
