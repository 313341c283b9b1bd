/*
 * Backs a Qt table view with its own row and column collections and turns their changes into
 * deferred layout passes and narrow repaints. Setters and collection callbacks set bits in
 * FPending through RequestLayout, which posts one event; RunLayout then updates the model counts,
 * measures the columns and writes the section widths, each stage setting the bits the next one
 * needs. Grid coordinates include the header row and the optional number column, so FixedRows()
 * and FFixedCols are subtracted to reach model indexes. FSyncing, lcSorting and FDestroying mark
 * changes the grid itself is causing.
 */
#include "ui/kv_gridview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "core/gui/kv_imagelist.h"
#include "platform/sysutils.h"
#include "ui/kv_gridview_model.h"
#include "ui/kv_uiscale.h"

// ---------------------------------------------------------------------------------
// TGridItemStrings

const QString& TGridItemStrings::Get(int index) const {
  // The returned reference points into the list and holds until the cells are next changed.
  CheckIndex(index);
  return FStrings[index];
}

void TGridItemStrings::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw Exception(Format(QStringLiteral("Индекс списка выходит за границы (%d)"), {index}));
}

// FReporting keeps Changed() from reporting the whole row, so the grid gets one report with this
// cell's index and can remeasure a single column. That report is sent even between BeginUpdate and
// EndUpdate.
void TGridItemStrings::Put(int index, const QString& value) {
  CheckIndex(index);
  FReporting = true;
  FStrings[index] = value;
  Changed();
  FReporting = false;
  Report(index);
}

void TGridItemStrings::InsertItem(int index, const QString& value) {
  FReporting = true;
  FStrings.insert(index, value);
  Changed();
  FReporting = false;
  Report(index);
}

int TGridItemStrings::Add(const QString& value) {
  const int index = Count();
  InsertItem(index, value);
  return index;
}

void TGridItemStrings::Insert(int index, const QString& value) {
  // An index equal to Count() is accepted and appends.
  if (index < 0 || index > Count())
    throw Exception(Format(QStringLiteral("Индекс списка выходит за границы (%d)"), {index}));
  InsertItem(index, value);
}

// The cells after the removed one move to other columns, so the change is reported for the whole
// row (-1), not for one cell.
void TGridItemStrings::Delete(int index) {
  CheckIndex(index);
  FStrings.removeAt(index);
  Changed();
}

void TGridItemStrings::Clear() {
  if (FStrings.isEmpty()) return;
  FStrings.clear();
  Changed();
}

void TGridItemStrings::Assign(const QStringList& values) {
  FStrings = values;
  Changed();
}

// A call without a matching BeginUpdate is ignored. The outermost one reports the whole row,
// whether or not a cell was changed meanwhile.
void TGridItemStrings::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

// MeasureColumns compares the row's generation with the grid's and rebuilds the row's width cache
// when they differ; zero is written to force that. The cache is dropped even while the report is
// held back.
void TGridItemStrings::Changed() {
  FOwner->FWidthsGeneration = 0;  // the measured widths no longer hold
  if (FUpdateCount > 0 || FReporting) return;
  Report(-1);
}

// A row outside a grid has nobody to tell, so its cells can be filled before it joins one.
void TGridItemStrings::Report(int index) {
  FOwner->FWidthsGeneration = 0;
  if (TkvGridView* grid = FOwner->FGrid) grid->CellChanged(FOwner, index);
}

// ---------------------------------------------------------------------------------
// TGridItem

TGridItem::TGridItem(TCollection* collection) : TCollectionItem(nullptr), FSubItems(new TGridItemStrings(this)) {
  // The base is built without a collection so that joining runs through this class's
  // SetCollection, which tells the grid; FSubItems already exists by then.
  if (collection) SetCollection(collection);
}

// The selection is given up first, while the row is still whole and in its grid. When the grid
// itself is being destroyed the flags are cleared directly, so ItemSelectedChanged is not reached.
// The cells go last, after the row has left the collection.
TGridItem::~TGridItem() {
  if (FGrid && FSelected) {
    if (FGrid->FDestroying) {
      FSelected = false;
      FGrid->FSelected = nullptr;
    } else {
      SetSelected(false);
    }
  }
  if (Collection()) SetCollection(nullptr);
  delete FSubItems;
}

TGridItem* TGridItem::NewItem(TGridItems* items) { return new TGridItem(items); }

void TGridItem::SetCollection(TCollection* collection) {
  // The grid is looked up before the base call changes the membership. While it has lcSorting set,
  // the row is not reported as added and keeps its insertion position and width cache.
  TkvGridView* sortingGrid = FGrid && (FGrid->FPending & TkvGridView::lcSorting) ? FGrid : nullptr;
  TCollectionItem::SetCollection(collection);
  if (sortingGrid) return;
  // For a null collection the cast gives null, so leaving a collection passes through here without
  // a report.
  if (auto* items = dynamic_cast<TGridItems*>(collection); items && items->FGrid)
    items->FGrid->ItemAdded(this);
}

void TGridItem::SetLinkedObject(void* value) {
  FLinkedObject = value;
  Invalidate();
}

void TGridItem::SetData(void* value) {
  FData = value;
  Invalidate();
}

// Ignored for a row outside a grid. The flag is already changed when the grid is told, so the grid
// sees the new state.
void TGridItem::SetSelected(bool value) {
  if (FSelected == value || !FGrid) return;
  FSelected = value;
  FGrid->ItemSelectedChanged(this);
}

// SetSelected returns early for an unchanged value, so the row is deselected first to make the
// grid go through the selection again.
void TGridItem::Reselect() {
  SetSelected(false);
  SetSelected(true);
}

void TGridItem::SetState(int value) {
  FState = value;
  Invalidate();
}

// A row may hold fewer cells than the grid has columns, so an index out of range reads as empty
// here, while TGridItemStrings::Get throws.
QString TGridItem::GetCellText(int i) const {
  if (i < 0 || i >= FSubItems->Count()) return QString();
  return FSubItems->Get(i);
}

// Skipped inside an update because the outermost EndUpdate repaints the whole viewport.
void TGridItem::Invalidate() {
  if (FGrid && !FGrid->InUpdate()) FGrid->InvalidateItem(this);
}

// ---------------------------------------------------------------------------------
// TGridColumn

TGridColumn::TGridColumn(TCollection* collection) : TCollectionItem(nullptr) {
  if (collection) SetCollection(collection);
}

TGridColumn::~TGridColumn() {
  if (FGrid && FGrid->FHighlight && FGrid->FHighlight->FColumn == this) FGrid->FHighlight->FColumn = nullptr;
  if (Collection()) SetCollection(nullptr);
}

void TGridColumn::SetCollection(TCollection* collection) {
  TCollectionItem::SetCollection(collection);
  if (auto* columns = dynamic_cast<TGridColumns*>(collection)) FGrid = columns->Grid();
}

// Fields are copied past their setters, so the grid gets one combined layout request instead of
// one for each property. The caption width is reset to -1 because it depends on the grid's font
// and images.
void TGridColumn::Assign(const TGridColumn& source) {
  FName = source.FName;
  FCaption = source.FCaption;
  FDataType = source.FDataType;
  FAutoSize = source.FAutoSize;
  FWidth = source.FWidth;
  FVisible = source.FVisible;
  FSorted = source.FSorted;
  FSortIncrement = source.FSortIncrement;
  FImageIndex = source.FImageIndex;
  FImageClickAction = source.FImageClickAction;
  FChecked = source.FChecked;
  OnItemClick = source.OnItemClick;
  OnItemImageClick = source.OnItemImageClick;
  FCaptionWidth = -1;
  if (auto* columns = dynamic_cast<TGridColumns*>(Collection())) columns->DropCaches();
  if (FGrid) FGrid->RequestLayout(TkvGridView::lcColumns | TkvGridView::lcMeasure);
}

void TGridColumn::SetCaption(const QString& value) {
  if (value == FCaption) return;
  FCaption = value;
  if (FAutoSize != casNone) {
    const bool header = FAutoSize == casHeader || FAutoSize == casBoth;
    // A new caption may need another width: measure the column again, not only its caption.
    if (header) FWidth = -1;
    InvalidateMeasure(header, FAutoSize == casData || FAutoSize == casBoth, true);
  } else {
    // A fixed column keeps its width, so no pass is requested; the caption is measured when the
    // next one runs.
    FCaptionWidth = -1;
  }
  if (FGrid) FGrid->InvalidateColumn(this, true);
}

void TGridColumn::SetDataType(TColumnDataType value) {
  if (value == FDataType) return;
  FDataType = value;
  if (FGrid) {
    FGrid->RequestLayout(TkvGridView::lcMeasure);
    FGrid->InvalidateColumn(this, false);
  }
}

// The mode is stored before InvalidateMeasure, which looks at it to decide whether the width must
// be dropped.
void TGridColumn::SetAutoSize(TColumnAutoSize value) {
  FAutoSize = value;
  InvalidateMeasure(false, true, true);
}

// Setting a width also turns auto-sizing off, even when the number is the same as before. Any
// negative value is stored as -1, the mark for a width still to be measured.
void TGridColumn::SetWidth(int value) {
  if (value == FWidth && FAutoSize == casNone) return;
  FWidth = value < 0 ? -1 : value;
  FAutoSize = casNone;
  if (!FGrid) return;
  // A fixed width is written at once; an unknown one waits for the measure.
  FGrid->RequestLayout(FWidth < 0 ? TkvGridView::lcMeasure : TkvGridView::lcApplyWidths);
  // Writes the width now unless counts or measurements are pending; in that case the call leaves
  // the work to the posted layout.
  FGrid->ApplyColumnWidths();
}

void TGridColumn::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  if (auto* columns = dynamic_cast<TGridColumns*>(Collection())) columns->DropCaches();
  if (FGrid) FGrid->RequestLayout(TkvGridView::lcColumns);
}

// One column carries the sort mark at a time, so the others are cleared before this one is set.
// The widths are written again because the sorted column gets room for its arrow. Taking the mark
// away does not reorder the rows.
void TGridColumn::SetSorted(bool value) {
  if (value == FSorted) return;
  auto* columns = dynamic_cast<TGridColumns*>(Collection());
  if (value && columns) columns->ClearSorted();
  FSorted = value;
  if (!FGrid) return;
  FGrid->RequestLayout(TkvGridView::lcApplyWidths);
  FGrid->ApplyColumnWidths();
  FGrid->FHeader->viewport()->update();
  if (value) FGrid->Resort();
}

// The direction is remembered for an unsorted column too and is used once that column is sorted
// by.
void TGridColumn::SetSortIncrement(bool value) {
  if (value == FSortIncrement) return;
  FSortIncrement = value;
  if (FSorted && FGrid && FGrid->Sorted()) {
    FGrid->InvalidateColumn(this, true);
    FGrid->Resort();
  }
}

void TGridColumn::SetImageIndex(int value) {
  FImageIndex = value;
  if (!FGrid || !FGrid->ColumnImages()) return;
  // The image's width is part of the caption's, so a header-sized column has to be measured again;
  // other columns keep their width and are repainted.
  if (FAutoSize == casHeader || FAutoSize == casBoth) {
    FCaptionWidth = -1;
    FWidth = -1;
    FGrid->RequestLayout(TkvGridView::lcMeasure);
    FGrid->ApplyColumnWidths();
  } else {
    FGrid->InvalidateColumn(this, true);
  }
}

void TGridColumn::SetImageClickAction(TColImgClickAction value) {
  if (value == FImageClickAction) return;
  FImageClickAction = value;
  SetImageIndex(FImageIndex);  // the header image may come or go with it
}

void TGridColumn::SetChecked(bool value) {
  FChecked = value;
  if (FGrid) FGrid->InvalidateColumn(this, true);
}

// Cached because cell access asks for it each time; DropCaches resets it to -1 when the collection
// changes.
int TGridColumn::GetIndex() const {
  if (FIndex < 0) FIndex = Index();
  return FIndex;
}

// A column whose image is a check mark shows the grid's checked or non-checked image and ignores
// its own index.
int TGridColumn::GetImageIndex() const {
  if (FImageClickAction == ciaChangeChacked && FGrid)
    return FChecked ? FGrid->ColumnImageIndexChecked() : FGrid->ColumnImageIndexNonChecked();
  return FImageIndex;
}

// Drops measured values by setting them to -1. The width goes only for data-sized modes, so
// callers changing the header of a header-sized column reset FWidth themselves, as SetCaption and
// SetImageIndex do.
void TGridColumn::InvalidateMeasure(bool caption, bool data, bool request) {
  if (caption) FCaptionWidth = -1;
  if (data && (FAutoSize == casData || FAutoSize == casBoth)) FWidth = -1;
  if (request && FGrid) FGrid->RequestLayout(TkvGridView::lcMeasure);
}

// Goes through the virtual GetCellText, so a column that computes its text is measured by what it
// returns. The rows' width caches are not used here.
int TGridColumn::MeasureDataWidth() {
  if (!FGrid) return 0;
  int result = 0;
  const int count = FGrid->Items()->Count();
  for (int row = 0; row < count; ++row) {
    const QString text = GetCellText(row);
    if (!text.isEmpty()) result = std::max(result, FGrid->TextExtent(text));
  }
  return result;
}

// Measures one column at once, outside the pending layout. Known sizes are kept unless forced. For
// casBoth without an image, a caption 40 wide over data 75 wide gives max(40, 75) + 10 = 85.
void TGridColumn::AutoSizeColumn(bool force) {
  if (!FGrid) return;
  if (FHeight >= 1 && FWidth >= 1 && !force) return;
  FWidth = 0;
  if (FHeight < 1 || FAutoSize == casHeader || FAutoSize == casBoth) {
    QRect rect = FGrid->MeasureText(FCaption, true);
    // Lets a derived column widen the caption's rectangle, as the row-number column does for its
    // largest number.
    MeasureCell(rect);
    FWidth = rect.width();
    FHeight = rect.height() + 4;
    TkvImageList* images = FGrid->ColumnImages();
    if (images && GetImageIndex() >= 0) {
      FWidth += images->Size().width() + TkvGridView::ImageSpacing;
      FHeight = std::max(FHeight, images->Size().height() + 4);
    }
    FHeight = std::max(FHeight, 10);
  }
  if (FAutoSize == casData || FAutoSize == casBoth) FWidth = std::max(FWidth, MeasureDataWidth());
  FWidth += 10;
}

// Leaves the rectangle as it is. MeasureColumns passes an empty one, and a width still 0 tells it
// to measure each text.
void TGridColumn::MeasureCell(QRect& /*rect*/) {}

void TGridColumn::DoItemClick(TGridItem* item, int x, int y) {
  if (OnItemClick) OnItemClick(FGrid, this, item, x, y);
}

void TGridColumn::DoItemImageClick(TGridItem* item, int x, int y) {
  if (OnItemImageClick) OnItemImageClick(FGrid, this, item, x, y);
}

// Returns a grid column number, fixed column included: with row numbers shown, the second visible
// column is 1 + 1 = 2. A hidden or detached column gives -1.
int TGridColumn::GetVisibleIndex() const {
  auto* columns = dynamic_cast<TGridColumns*>(Collection());
  if (!FGrid || !FVisible || !columns) return -1;
  const int count = columns->GetVisibleCount();
  for (int i = 0; i < count; ++i)
    if (columns->GetVisibleColumn(i) == this) return FGrid->FixedCols() + i;
  return -1;
}

// Cells are addressed by the column's position in the collection, not among the visible ones, so
// hiding a column does not shift the data of the others.
QString TGridColumn::GetCellText(int row) const {
  if (!FGrid) return QString();
  return FGrid->Items()->GetItem(row)->GetCellText(GetIndex());
}

// Throws when the row has no cell at this column's index, because Put does not extend the row.
void TGridColumn::SetCellText(int row, const QString& text) {
  if (!FGrid) return;
  FGrid->Items()->GetItem(row)->SubItems()->Put(GetIndex(), text);
}

// The image is tested before sorting, and a click on it never sorts, even when it toggles nothing.
// The image is centred vertically: in a header from y = 0 and 24 high, a 16-high image starts at
// (24 - 16) / 2 = 4 and is hit from 4 to 20 inclusive.
void TGridColumn::HeaderClick(const QRect& rect, const QPoint& point) {
  if (!FGrid) return;
  TkvImageList* images = FGrid->ColumnImages();
  if (FGrid->CanClickOnColumnImage() && images && GetImageIndex() >= 0) {
    const QSize size = images->Size();
    const int left = rect.left() + TkvGridView::ImageSpacing;
    const int top = rect.top() + (rect.height() - size.height()) / 2;
    if (point.x() >= left && point.x() <= left + size.width() && point.y() >= top && point.y() <= top + size.height()) {
      if (FImageClickAction == ciaChangeChacked) SetChecked(!FChecked);
      return;
    }
  }
  // The first click on another column sorts it in the direction it remembers; a further click
  // reverses it.
  if (FGrid->Sorted()) {
    if (FSorted)
      SetSortIncrement(!FSortIncrement);
    else
      SetSorted(true);
  }
}

// With the marks cleared first, SetSortIncrement finds this column unsorted and does not sort, and
// SetSorted does not return early as unchanged. The rows are therefore sorted once, in the new
// direction.
void TGridColumn::SortBy(bool ascending) {
  if (auto* columns = dynamic_cast<TGridColumns*>(Collection())) columns->ClearSorted();
  SetSortIncrement(ascending);
  SetSorted(true);
}

// ---------------------------------------------------------------------------------
// TRowNumbersColumn

TRowNumbersColumn::TRowNumbersColumn(TkvGridView* grid) : TGridColumn(nullptr) {
  // This column belongs to no collection, so nothing else would set its grid. It is also absent
  // from the columns' counts and cell indexes.
  SetGrid(grid);
  SetCaption(QStringLiteral("№"));
}

// The row count is the largest number shown, so its text alone is measured: 120 rows need room for
// "120".
void TRowNumbersColumn::MeasureCell(QRect& rect) {
  if (!Grid() || Grid()->Items()->Count() == 0) return;
  const int width = Grid()->TextExtent(QString::number(Grid()->Items()->Count()));
  if (rect.width() < width) rect.setWidth(width);
}

// When shown, it is the fixed column at the left, grid column 0.
int TRowNumbersColumn::GetVisibleIndex() const { return Grid() && Visible() ? 0 : -1; }

QString TRowNumbersColumn::GetCellText(int row) const { return QString::number(row + 1); }

// ---------------------------------------------------------------------------------
// TGridColumns

TGridColumns::~TGridColumns() {
  // Each column takes itself out of the collection in its destructor, so Count() falls and the
  // loop ends. Deleting from the end leaves the positions of the remaining columns alone.
  TCollection::BeginUpdate();
  while (Count() > 0) delete TCollection::GetItem(Count() - 1);
}

TGridColumn* TGridColumns::Add() { return TTypedCollection<TGridColumn>::Add(); }

TGridColumn* TGridColumns::AddCaption(const QString& caption) {
  TGridColumn* column = Add();
  column->SetCaption(caption);
  return column;
}

TGridColumn* TGridColumns::AddNameCaption(const QString& name, const QString& caption) {
  TGridColumn* column = AddCaption(caption);
  column->SetName(name);
  return column;
}

TGridColumn* TGridColumns::AddCaptionDataType(const QString& caption, TColumnDataType dataType) {
  TGridColumn* column = AddCaption(caption);
  column->SetDataType(dataType);
  return column;
}

// SetWidth makes the column fixed, so later changes of caption or data do not resize it.
TGridColumn* TGridColumns::AddCaptionWidth(const QString& caption, int width) {
  TGridColumn* column = AddCaption(caption);
  column->SetWidth(width);
  return column;
}

// The comparison ignores case and the first match wins. A missing name throws, so the result is
// never null.
TGridColumn* TGridColumns::FindColumn(const QString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return GetItem(i);
  throw Exception(Format(QStringLiteral("Не удалось найти столбец '%s'."), {name}));
}

// A count of -1 marks the list as stale. It is rebuilt on the next question rather than on each
// change, so code that changes Visible or the collection must call DropCaches.
void TGridColumns::BuildVisible() const {
  if (FVisibleCount >= 0) return;
  FVisible.clear();
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->Visible()) FVisible.push_back(GetItem(i));
  FVisibleCount = static_cast<int>(FVisible.size());
}

int TGridColumns::GetVisibleCount() const {
  BuildVisible();
  return FVisibleCount;
}

TGridColumn* TGridColumns::GetVisibleColumn(int i) const {
  BuildVisible();
  if (i < 0 || i >= FVisibleCount)
    throw Exception(Format(QStringLiteral("Индекс списка выходит за границы (%d)"), {i}));
  return FVisible[static_cast<size_t>(i)];
}

// Writes the flags directly: SetSorted would request a layout for each column that loses its mark.
void TGridColumns::ClearSorted() {
  for (int i = 0; i < Count(); ++i) GetItem(i)->FSorted = false;
}

void TGridColumns::BeginUpdate() {
  TCollection::BeginUpdate();
  if (FGrid) FGrid->BeginUpdate();
}

// The collection ends its update first, so what its Update callback requests is already pending
// when the grid runs the layout.
void TGridColumns::EndUpdate() {
  TCollection::EndUpdate();
  if (FGrid) FGrid->EndUpdate();
}

void TGridColumns::Assign(const TGridColumns& source) {
  // Clearing the target would empty the source as well.
  if (&source == this) return;
  BeginUpdate();
  TCollection::Clear();
  for (int i = 0; i < source.Count(); ++i) Add()->Assign(*source.GetItem(i));
  EndUpdate();
}

void TGridColumns::DropCaches() {
  FVisibleCount = -1;
  FVisible.clear();
  for (int i = 0; i < Count(); ++i) GetItem(i)->FIndex = -1;
}

void TGridColumns::Update(TCollectionItem* /*item*/) {
  DropCaches();
  if (FGrid) FGrid->RequestLayout(TkvGridView::lcColumns | TkvGridView::lcMeasure);
}

// The column may be about to be freed, so the highlight and the mouse tracking let go of it before
// it loses its grid.
void TGridColumns::ItemRemoved(TCollectionItem* item) {
  DropCaches();
  auto* column = static_cast<TGridColumn*>(item);
  if (FGrid && FGrid->FHighlight && FGrid->FHighlight->FColumn == column) FGrid->FHighlight->FColumn = nullptr;
  if (FGrid && FGrid->FMouseColumn == column) FGrid->FMouseColumn = nullptr;
  column->FGrid = nullptr;
  column->FIndex = -1;
}

// ---------------------------------------------------------------------------------
// TGridItems

TGridItems::~TGridItems() {
  // Works like the columns' destructor: each deleted row leaves the collection by itself.
  TCollection::BeginUpdate();
  while (Count() > 0) delete TCollection::GetItem(Count() - 1);
}

// The row class's function gets this collection, and the default NewItem builds a row that joins
// it in its constructor.
TCollectionItem* TGridItems::CreateItem() { return FItemClass(this); }

// The selection is dropped while the rows still exist, inside an update that puts off the layout
// until the rows are gone. An empty collection returns at once and keeps its sort mark.
void TGridItems::Clear() {
  if (Count() == 0) return;
  if (FGrid) {
    FGrid->BeginUpdate();
    FGrid->SetSelected(nullptr);
  }
  TCollection::Clear();
  if (FGrid) {
    if (!FGrid->FDestroying) {
      FGrid->Columns()->ClearSorted();
      // Without the bit, ItemAdded stops numbering new rows; the recorded insertion order belonged
      // to the rows just removed.
      FGrid->FPending &= ~TkvGridView::lcInsertOrder;
    }
    FGrid->EndUpdate();
  }
}

void TGridItems::Delete(int i) {
  TGridItem* item = GetItem(i);
  // The neighbour is chosen while the row still has its place in the list; after the delete the
  // selection would already be gone.
  if (FGrid && item == FGrid->FSelected) FGrid->SelectNeighbour();
  delete item;
  if (FGrid) FGrid->SyncCurrentRow(false);
}

// Returns the first match, so for a null argument that is the first row whose data is null.
TGridItem* TGridItems::FindByData(const void* data) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->Data() == data) return GetItem(i);
  return nullptr;
}

void TGridItems::BeginUpdate() {
  TCollection::BeginUpdate();
  if (FGrid) FGrid->BeginUpdate();
}

void TGridItems::EndUpdate() {
  TCollection::EndUpdate();
  if (FGrid) FGrid->EndUpdate();
}

void TGridItems::Update(TCollectionItem* /*item*/) {
  // Moving rows about in a sort changes neither their number nor their texts, so no measuring is
  // requested.
  if (FGrid && !(FGrid->FPending & TkvGridView::lcSorting))
    FGrid->RequestLayout(TkvGridView::lcMeasure | TkvGridView::lcRows);
}

void TGridItems::ItemRemoved(TCollectionItem* item) {
  if (FGrid) FGrid->ItemRemoved(static_cast<TGridItem*>(item));
}

// ---------------------------------------------------------------------------------
// TGridHighlight

void TGridHighlight::SetHighlight(TGridItem* item, TGridColumn* column, int length, int start) {
  // The row that loses the highlight is repainted as well as the one that gets it, or the old mark
  // would stay on screen.
  if (FItem && FGrid) FGrid->InvalidateItem(FItem);
  FItem = item;
  FColumn = column;
  FLength = length;
  FStart = start;
  if (FItem && FGrid) FGrid->InvalidateItem(FItem);
}

void TGridHighlight::ClearHighlight() {
  if (FItem && FGrid) FGrid->InvalidateItem(FItem);
  Forget();
}

bool TGridHighlight::IsHighlighted(const TGridItem* item, const TGridColumn* column) const {
  // A null column matches any column of the row, so a highlight whose column was removed covers
  // the whole row.
  return item && item == FItem && (!FColumn || FColumn == column);
}

// ---------------------------------------------------------------------------------
// TkvGridView: creation, properties, layout

TkvGridView::TkvGridView(QWidget* parent) : QTableView(parent) {
  // The row class must be known before FItems is built. The collections and the number column come
  // before setFont, because a font change enters changeEvent at once and that touches them.
  FItemClass = &TGridItem::NewItem;
  FColumns = new TGridColumns(this);
  FItems = new TGridItems(this, FItemClass);
  FHighlight = new TGridHighlight(this);
  FRowNumbersColumn = new TRowNumbersColumn(this);

  QFont f = font();
  f.setKerning(false);  // cell extents are the plain sums of the characters' advances
  setFont(f);

  FModel = new TkvGridViewModel(this);
  FDelegate = new TkvGridViewDelegate(this);
  FHeader = new TkvGridViewHeader(this);
  setHorizontalHeader(FHeader);
  // A double click on a border must not fit the column to its contents.
  disconnect(FHeader, SIGNAL(sectionHandleDoubleClicked(int)), this, SLOT(resizeColumnToContents(int)));
  disconnect(verticalHeader(), SIGNAL(sectionHandleDoubleClicked(int)), this, SLOT(resizeRowToContents(int)));
  setModel(FModel);
  setItemDelegate(FDelegate);

  // Selection is kept in the rows and FSelected, not in Qt's selection model; the current index is
  // moved with NoUpdate to match.
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Scrolling by whole items makes the scroll bars' values row and column numbers, which SetTopRow
  // and SetLeftCol rely on.
  setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setTabKeyNavigation(false);
  setCornerButtonEnabled(true);

  QHeaderView* vh = verticalHeader();
  vh->setSectionResizeMode(QHeaderView::Fixed);
  vh->setSectionsClickable(false);
  vh->setHighlightSections(false);
  vh->setMinimumSectionSize(1);
  vh->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FHeader->setMinimumSectionSize(0);
  FHeader->setHighlightSections(false);
  FHeader->setStretchLastSection(false);
  // captions wrap at their column's width (DrawHeaderCell)
  FHeader->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
  connect(FHeader, &QHeaderView::sectionResized, this,
          [this](int logical, int oldSize, int newSize) { SectionResized(logical, oldSize, newSize); });
  // The signal carries no position, yet HeaderClick has to know whether the image was hit, so the
  // header's last release point is passed along.
  connect(FHeader, &QHeaderView::sectionClicked, this,
          [this](int logical) { HeaderSectionClicked(logical, FHeader->LastReleasePos()); });

  // The top-left corner: its own click would select everything; a double click cancels the sort.
  FCorner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
  if (FCorner) FCorner->installEventFilter(this);

  FOptions = (DefaultGridOptions | goRowSelect | goColSizing) & ~goRangeSelect;
  if (FSorted) FOptions |= goFixedRowClick;
  ApplyOptions();
  SetDefaultRowHeight(16);
  // Forced, so that the model gets its initial counts even though no rows or columns are marked as
  // changed.
  UpdateCounts(true);
}

TkvGridView::~TkvGridView() {
  // Set first, because the row and collection callbacks below test it to avoid new layouts and
  // selection events.
  FDestroying = true;
  if (FSelected) {
    // No selection events any more: the owner may be half gone.
    FSelected->FSelected = false;
    FSelected = nullptr;
  }
  // The model, delegate and header outlive this body, as the Qt base destructor runs after it, so
  // they are cut off before the collections they serve are deleted.
  FModel->Detach();
  FDelegate->Detach();
  FHeader->Detach();
  delete FItems;
  FItems = nullptr;
  delete FColumns;
  FColumns = nullptr;
  delete FRowNumbersColumn;
  FRowNumbersColumn = nullptr;
  // Deleted after the columns, whose destructors still look at it.
  delete FHighlight;
  FHighlight = nullptr;
}

void TkvGridView::ApplyOptions() {
  const bool rowSelect = FOptions & goRowSelect;
  setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  FHeader->setSectionResizeMode((FOptions & goColSizing) ? QHeaderView::Interactive : QHeaderView::Fixed);
  FHeader->setSectionsClickable(FOptions & goFixedRowClick);
  // Qt has a single switch for grid lines, so either flag turns on both directions.
  setShowGrid(FOptions & (goVertLine | goHorzLine));
  // True when goEditing is set and goRowSelect is not: a grid that selects whole rows is not
  // edited in place.
  const bool editing = (FOptions & (goEditing | goRowSelect)) == goEditing;
  setEditTriggers(editing ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                QAbstractItemView::DoubleClicked
                          : QAbstractItemView::NoEditTriggers);
}

void TkvGridView::SetOptions(TGridOptions value) {
  FOptions = value;
  ApplyOptions();
  // Section sizes include a pixel for the grid line, which the options may just have turned on or
  // off.
  RequestLayout(lcApplyWidths);
  viewport()->update();
}

// The height is kept as laid out for the reference font and shown scaled to the grid's font.
void TkvGridView::SetDefaultRowHeight(int value) {
  FDefaultRowHeight = value;
  // The extra pixel is the grid line Qt draws inside the section: a scaled height of 16 becomes 17
  // with the grid shown. FDefaultRowHeight stays unscaled so that a font change can scale it anew.
  verticalHeader()->setDefaultSectionSize(KvScaled(value, this) + (showGrid() ? 1 : 0));
}

void TkvGridView::SetStateImages(TkvImageList* value) {
  FStateImages = value;
  viewport()->update();
}

void TkvGridView::SetColumnImages(TkvImageList* value) {
  FColumnImages = value;
  for (int i = 0; i < FColumns->Count(); ++i) FColumns->GetItem(i)->InvalidateMeasure(true, false, false);
  FRowNumbersColumn->FWidth = -1;
  // A full measure is needed because the loop above resets the caption widths but not the final
  // widths of header-sized columns.
  RequestLayout(lcMeasure | lcFullMeasure);
  FHeader->viewport()->update();
}

void TkvGridView::SetSorted(bool value) {
  FSorted = value;
  // Widths depend on this flag, as the sorted column has an allowance for its arrow while sorting
  // is on.
  RequestLayout(lcApplyWidths);
  FHeader->viewport()->update();
}

void TkvGridView::SetWordWrap(bool value) {
  FWordWrap = value;
  setWordWrap(value);
  viewport()->update();
}

void TkvGridView::SetColumnImageIndexNonChecked(int value) {
  FColumnImageIndexNonChecked = value;
  FHeader->viewport()->update();
}

void TkvGridView::SetColumnImageIndexChecked(int value) {
  FColumnImageIndexChecked = value;
  FHeader->viewport()->update();
}

bool TkvGridView::InUpdate() const { return FUpdateCount > 0; }

void TkvGridView::BeginUpdate() { ++FUpdateCount; }

// Calls nest and a surplus one is ignored. The outermost runs the layout at once, so the sizes are
// current on return; the event still in the queue then finds FLayoutPosted cleared and does
// nothing.
void TkvGridView::EndUpdate() {
  if (FUpdateCount <= 0 || --FUpdateCount > 0) return;
  RunLayout();
  viewport()->update();
  FHeader->viewport()->update();
  verticalHeader()->viewport()->update();
}

void TkvGridView::Clear() { FItems->Clear(); }

// A new class discards all rows, since existing ones cannot change type. Null stands for the
// default class. The selection, the highlight and the mouse row are let go before the rows are
// deleted.
void TkvGridView::SetItemClass(TGridItemClass value) {
  if (!value) value = &TGridItem::NewItem;
  if (value == FItemClass) return;
  FItemClass = value;
  SetSelected(nullptr);
  FHighlight->Forget();
  FMouseItem = nullptr;
  delete FItems;
  FItems = new TGridItems(this, value);
  FPending &= ~lcInsertOrder;
  RequestLayout(lcRows);
  RunLayout();
  viewport()->update();
}

// Bits pile up while one event is waiting, so many changes in a row cost a single layout pass.
void TkvGridView::RequestLayout(uint16_t bits) {
  FPending |= bits;
  if (FLayoutPosted) return;
  FLayoutPosted = true;
  QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(LayoutEventType)));
}

bool TkvGridView::event(QEvent* e) {
  if (e->type() == static_cast<QEvent::Type>(LayoutEventType)) {
    // The flag may be clear already, when EndUpdate or another direct call has run the layout
    // before the event arrived.
    if (FLayoutPosted) RunLayout();
    return true;
  }
  return QTableView::event(e);
}

void TkvGridView::changeEvent(QEvent* e) {
  QTableView::changeEvent(e);
  if (e->type() == QEvent::FontChange && FColumns) {
    FMeasure.reset();
    // Raising the grid's generation makes each row's width cache stale at once, without visiting
    // the rows.
    ++FWidthsGeneration;
    for (int i = 0; i < FColumns->Count(); ++i) {
      TGridColumn* column = FColumns->GetItem(i);
      column->FHeight = -1;
      column->InvalidateMeasure(true, true, false);
    }
    FRowNumbersColumn->FWidth = -1;
    FRowNumbersColumn->FHeight = -1;
    SetDefaultRowHeight(FDefaultRowHeight);
    RequestLayout(lcMeasure | lcFullMeasure);
  }
}

// Does nothing unless a layout was requested, so direct calls are cheap. The order matters: the
// counts set lcMeasure, and the measuring sets lcApplyWidths.
void TkvGridView::RunLayout() {
  if (!FLayoutPosted || FDestroying) return;
  // Cleared before the work, so that a request made during the pass posts a fresh event instead of
  // being lost.
  FLayoutPosted = false;
  UpdateCounts(false);
  MeasureColumns();
  ApplyColumnWidths();
  if (FPending & lcSyncRow) SyncCurrentRow(FPending & lcScrollRow);
  viewport()->update();
}

// Gives the model at least one row and one column, so an empty grid still has a blank cell. With
// row numbers and two visible columns, FFixedCols is 1, FColCount is 3 and the model gets 2
// columns.
void TkvGridView::UpdateCounts(bool force) {
  bool changed = false;
  if (force || (FPending & lcRows)) {
    FPending &= ~lcRows;
    const int rows = FItems->Count();
    FRowCount = FixedRows() + std::max(rows, 1);
    changed = true;
    // The number column's width depends on the row count, so it is measured again: going from 99
    // to 100 rows adds a digit.
    FRowNumbersColumn->FWidth = -1;
    FPending |= lcMeasure;
  }
  if (force || (FPending & lcColumns)) {
    FPending &= ~lcColumns;
    const bool numbers = FRowNumbersColumn->Visible();
    FFixedCols = numbers ? 1 : 0;
    FColCount = FFixedCols + std::max(FColumns->GetVisibleCount(), 1);
    verticalHeader()->setVisible(numbers);
    if (FCorner) FCorner->setVisible(numbers);
    changed = true;
    FPending |= lcMeasure;
  }
  if (!changed) return;
  // The former value is put back rather than false, so that a nested call does not end an outer
  // one's syncing.
  const bool syncing = FSyncing;
  FSyncing = true;
  FModel->SetCounts(FRowCount - FixedRows(), FColCount - FFixedCols);
  FSyncing = syncing;
  const int rows = FItems->Count();
  if (rows <= 1) InvalidateGridRow(1);
  if (rows == 1) SetCurrentGridRow(1, false);
  if (rows > 0 && !FSelected) SelectShownRowLater();
  // An empty grid keeps one blank model row, so the model alone does not tell 0 from 1.
  if (rows != FShownItemCount) {
    FShownItemCount = rows;
    Q_EMIT ItemCountChanged();
  }
}

int TkvGridView::TextExtent(const QString& text) const {
  // Created on first use; changeEvent drops it when the font changes.
  if (!FMeasure) FMeasure = TkvGridTextMeasure::ForFont(font());
  return FMeasure->Width(text);
}

QRect TkvGridView::MeasureText(const QString& text, bool wordWrap) const {
  // Line breaks start new lines; each line is as wide as its advance.
  QString shown = text;
  // Pairs are replaced before lone returns, so "a\r\nb" gives two lines; replacing the single '\r'
  // first would give three.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1String("\n\r"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Without wrapping, line breaks become spaces and the text is measured as one line.
  const QStringList lines = wordWrap ? shown.split(QLatin1Char('\n')) : QStringList{shown.replace(QLatin1Char('\n'), QLatin1Char(' '))};
  int width = 0;
  for (const QString& line : lines) width = std::max(width, TextExtent(line));
  // several lines take what the painter gives them, which rounds each line up
  const int height = lines.size() > 1 ? fontMetrics().size(0, lines.join(QLatin1Char('\n'))).height() : fontMetrics().height();
  return QRect(0, 0, width, height);
}

// Works in three steps: captions give the starting width, the rows' texts may raise it, and a
// margin of 10 completes each width still at -1. A casBoth column with a caption 60 wide and data
// 90 wide ends at 100; a casHeader column with that caption ends at 70. Fixed widths already set
// are left alone.
void TkvGridView::MeasureColumns() {
  if (!(FPending & (lcMeasure | lcFullMeasure))) return;
  const bool full = FPending & lcFullMeasure;
  FPending &= ~(lcMeasure | lcFullMeasure);

  const int columnCount = FColumns->Count();
  bool byData = false;
  for (int i = 0; i < columnCount; ++i) {
    TGridColumn* column = FColumns->GetItem(i);
    // Caption sizes are kept between passes and measured again after something has reset them to
    // -1.
    if (column->FHeight < 0 || column->FCaptionWidth < 0) {
      const QRect r = MeasureText(column->FCaption, true);
      column->FHeight = r.height();
      column->FCaptionWidth = r.width();
      // The header image sits left of the caption: leave room for it.
      if (FColumnImages && column->GetImageIndex() >= 0) {
        column->FCaptionWidth += FColumnImages->Size().width() + ImageSpacing;
        column->FHeight = std::max(column->FHeight, FColumnImages->Size().height() + 4);
      }
    }
    const TColumnAutoSize size = column->FAutoSize;
    if (size != casNone) {
      if (full) column->FWidth = -1;
      if (column->FWidth < 0) column->FMeasuredWidth = size == casHeader || size == casBoth ? column->FCaptionWidth : 0;
    } else if (column->FWidth < 0) {
      column->FMeasuredWidth = 0;
    }
    // Going through the rows is the costly part, so it is skipped when no column takes its width
    // from data.
    if (size == casData || size == casBoth) byData = true;
  }
  if (FRowNumbersColumn->Visible()) FRowNumbersColumn->AutoSizeColumn(false);

  const int rowCount = FItems->Count();
  if (byData && rowCount > 0) {
    // Which columns take their width from the data, and the fixed width a column's
    // cells may ask for; the row caches keep every measured text width.
    std::vector<TGridColumn*> measured(static_cast<size_t>(columnCount), nullptr);
    std::vector<int> cellWidth(static_cast<size_t>(columnCount), 0);
    for (int k = 0; k < columnCount; ++k) {
      TGridColumn* column = FColumns->GetItem(k);
      // Data decide the width of data-sized columns and of fixed columns still without
      // one; a caption-sized column stays as wide as its caption.
      const TColumnAutoSize size = column->FAutoSize;
      if (size == casData || size == casBoth || (size == casNone && column->FWidth <= 0)) {
        measured[static_cast<size_t>(k)] = column;
        // A column may state one width for all its cells; otherwise each text is measured.
        QRect r(0, 0, 0, 0);
        column->MeasureCell(r);
        cellWidth[static_cast<size_t>(k)] = r.width();
      }
    }
    std::vector<int> widest(static_cast<size_t>(columnCount), 0);
    for (int row = 0; row < rowCount; ++row) {
      TGridItem* item = FItems->GetItem(row);
      const QStringList& strings = item->FSubItems->FStrings;
      // Rows may have more or fewer cells than there are columns, so just the common part is read.
      const int count = std::min(columnCount, static_cast<int>(strings.size()));
      if (item->FWidthsGeneration != FWidthsGeneration) {
        // A stale row gets a fresh cache with -1 in each place, meaning not measured yet.
        item->FCellWidths.assign(static_cast<size_t>(strings.size()), -1);
        item->FWidthsGeneration = FWidthsGeneration;
      }
      for (int k = 0; k < count; ++k) {
        if (!measured[static_cast<size_t>(k)]) continue;
        const QString& text = strings[k];
        if (text.isEmpty()) continue;
        int width = cellWidth[static_cast<size_t>(k)];
        if (width <= 0) {
          // The cache is filled as needed, so a full measure after one row is added measures that
          // row's texts and reads the others from their caches.
          int& cached = item->FCellWidths[static_cast<size_t>(k)];
          if (cached < 0) cached = TextExtent(text);
          width = cached;
        }
        if (width > widest[static_cast<size_t>(k)]) widest[static_cast<size_t>(k)] = width;
      }
    }
    for (int k = 0; k < columnCount; ++k)
      if (TGridColumn* column = measured[static_cast<size_t>(k)])
        column->FMeasuredWidth = std::max(column->FMeasuredWidth, widest[static_cast<size_t>(k)]);
  }
  for (int i = 0; i < columnCount; ++i) {
    TGridColumn* column = FColumns->GetItem(i);
    if (column->FWidth < 0) column->FWidth = column->FMeasuredWidth + 10;
  }
  // The widths exist only in the columns so far; this bit makes ApplyColumnWidths carry them to
  // the header sections.
  FPending |= lcApplyWidths;
}

// Setters call this directly too. While counts or measurements are pending, section numbers and
// widths may be stale, so the writing is left to the posted layout.
void TkvGridView::ApplyColumnWidths() {
  if (!(FPending & lcApplyWidths)) return;
  if (FPending & (lcColumns | lcMeasure | lcFullMeasure)) {
    RequestLayout(lcApplyWidths);
    return;
  }
  FPending &= ~lcApplyWidths;
  // Set while the sections are resized below, so that these resizes can be told from the user's.
  FPending |= lcWritingWidths;
  const int line = showGrid() ? 1 : 0;
  int headerHeight = 0;
  if (FRowNumbersColumn->Visible()) {
    verticalHeader()->setFixedWidth(std::max(FRowNumbersColumn->FWidth, 0) + line);
    headerHeight = FRowNumbersColumn->FHeight;
  }
  const int visible = FColumns->GetVisibleCount();
  // The model keeps one blank column when none is visible, and the visible list may be longer than
  // the model's count; the loop stays within both.
  for (int k = 0; k < visible && k < FModel->columnCount(); ++k) {
    TGridColumn* column = FColumns->GetVisibleColumn(k);
    // The arrow's room is added here and not stored in FWidth, so it goes away when the column is
    // no longer sorted.
    int width = std::max(column->FWidth, 0);
    if (FSorted && column->FSorted) width += SortArrowAllowance;
    // Sections of the right size are left alone, which spares their resize signals.
    if (FHeader->sectionSize(k) != width + line) FHeader->resizeSection(k, width + line);
    headerHeight = std::max(headerHeight, column->FHeight);
    // a caption wider than its column wraps: the header takes its lines
    if (column->FCaptionWidth > width - 4 && !column->FCaption.isEmpty())
      headerHeight = std::max(headerHeight, fontMetrics()
                                                .boundingRect(QRect(0, 0, std::max(width - 4, 1), 0), Qt::TextWordWrap,
                                                              column->FCaption)
                                                .height());
  }
  FHeader->setFixedHeight(headerHeight + line);
  FPending &= ~lcWritingWidths;
}

// ---------------------------------------------------------------------------------
// The grid surface

int TkvGridView::RowCount() const { return FRowCount; }
int TkvGridView::ColCount() const { return FColCount; }
int TkvGridView::FixedCols() const { return FFixedCols; }

// Without a current index this is the first data row, so callers need no special case.
int TkvGridView::Row() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() + FixedRows() : FixedRows();
}

void TkvGridView::SetRow(int row) { SetCurrentGridRow(row, false); }

int TkvGridView::Col() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.column() + FFixedCols : FFixedCols;
}

// The fixed column and columns beyond the model are ignored. The current row is kept.
void TkvGridView::SetCol(int col) {
  const int column = col - FFixedCols;
  if (column < 0 || column >= FModel->columnCount()) return;
  const bool syncing = FSyncing;
  FSyncing = true;
  selectionModel()->setCurrentIndex(FModel->index(Row() - FixedRows(), column), QItemSelectionModel::NoUpdate);
  FSyncing = syncing;
}

// Moves the current cell to the row in its present column; rows outside the model are ignored.
// Scrolling happens when the row is clearly out of view and puts it near the middle: with top row
// 1 and 10 visible rows, row 50 is beyond 12, so the new top row is 50 - 5 = 45.
void TkvGridView::SetCurrentGridRow(int row, bool scroll) {
  const int modelRow = row - FixedRows();
  if (modelRow < 0 || modelRow >= FModel->rowCount() || FModel->columnCount() == 0) return;
  if (scroll) {
    const int top = TopRow();
    const int visibleRows = VisibleRowCount();
    if (row < top || row > top + visibleRows + 1) SetTopRow(std::max(row - visibleRows / 2, 0));
  }
  const QModelIndex current = currentIndex();
  const int column = current.isValid() ? current.column() : 0;
  const bool syncing = FSyncing;
  FSyncing = true;
  // NoUpdate moves the current index without touching Qt's selection.
  selectionModel()->setCurrentIndex(FModel->index(modelRow, column), QItemSelectionModel::NoUpdate);
  FSyncing = syncing;
  InvalidateGridRow(row);
}

int TkvGridView::TopRow() const {
  // The section at the viewport's upper edge; -1 means there is none, and the first data row is
  // taken.
  const int index = verticalHeader()->visualIndexAt(0);
  return (index < 0 ? 0 : index) + FixedRows();
}

void TkvGridView::SetTopRow(int row) { verticalScrollBar()->setValue(std::max(row - FixedRows(), 0)); }

int TkvGridView::VisibleRowCount() const {
  const int height = verticalHeader()->defaultSectionSize();
  return height > 0 ? std::max(viewport()->height() / height, 0) : 0;
}

int TkvGridView::LeftCol() const {
  const int index = FHeader->visualIndexAt(0);
  return (index < 0 ? 0 : index) + FFixedCols;
}

void TkvGridView::SetLeftCol(int col) { horizontalScrollBar()->setValue(std::max(col - FFixedCols, 0)); }

// Counts the columns that fit in full from the left one on: three columns of 100 in a viewport of
// 250 give 2.
int TkvGridView::VisibleColCount() const {
  const int first = LeftCol() - FFixedCols;
  int x = 0;
  int count = 0;
  for (int c = first; c < FModel->columnCount(); ++c) {
    x += FHeader->sectionSize(c);
    if (x > viewport()->width()) break;
    ++count;
  }
  return count;
}

// Widths are given without the grid line's pixel, which SetColWidth adds back, so a value read
// here can be written there unchanged.
int TkvGridView::ColWidth(int col) const {
  const int line = showGrid() ? 1 : 0;
  if (col < FFixedCols) return verticalHeader()->width() - line;
  return FHeader->sectionSize(col - FFixedCols) - line;
}

void TkvGridView::SetColWidth(int col, int width) {
  if (col < FFixedCols) return;
  FHeader->resizeSection(col - FFixedCols, width + (showGrid() ? 1 : 0));
}

int TkvGridView::RowHeight(int row) const {
  const int line = showGrid() ? 1 : 0;
  if (row < FixedRows()) return FHeader->height() - line;
  return verticalHeader()->sectionSize(row - FixedRows()) - line;
}

// The result is in the grid widget's own coordinates. Corner and headers are its direct children,
// so their geometry serves as it stands, while a data cell's rectangle is relative to the viewport
// and has to be shifted.
QRect TkvGridView::CellRect(int col, int row) const {
  if (row < 0 || col < 0) return QRect();
  if (row < FixedRows() && col < FFixedCols) return FCorner ? FCorner->geometry() : QRect();
  if (row < FixedRows()) {
    const int section = col - FFixedCols;
    const int x = FHeader->sectionViewportPosition(section);
    return QRect(FHeader->geometry().left() + x, FHeader->geometry().top(), FHeader->sectionSize(section),
                 FHeader->height());
  }
  if (col < FFixedCols) {
    QHeaderView* vh = verticalHeader();
    const int y = vh->sectionViewportPosition(row - FixedRows());
    return QRect(vh->geometry().left(), vh->geometry().top() + y, vh->width(), vh->sectionSize(row - FixedRows()));
  }
  const QRect r = visualRect(FModel->index(row - FixedRows(), col - FFixedCols));
  if (!r.isValid()) return QRect();
  return r.translated(viewport()->geometry().topLeft());
}

// Takes a point in the grid widget's coordinates and subtracts the origin of the area it falls in.
// When false is returned, both outputs are -1.
bool TkvGridView::MouseToCell(const QPoint& point, int& col, int& row) const {
  col = -1;
  row = -1;
  if (FCorner && FCorner->isVisible() && FCorner->geometry().contains(point)) {
    col = 0;
    row = 0;
    return true;
  }
  if (FHeader->isVisible() && FHeader->geometry().contains(point)) {
    const int logical = FHeader->logicalIndexAt(point.x() - FHeader->geometry().left());
    if (logical < 0) return false;
    col = FFixedCols + logical;
    row = 0;
    return true;
  }
  QHeaderView* vh = verticalHeader();
  if (vh->isVisible() && vh->geometry().contains(point)) {
    const int logical = vh->logicalIndexAt(point.y() - vh->geometry().top());
    if (logical < 0) return false;
    col = 0;
    row = logical + FixedRows();
    return true;
  }
  if (viewport()->geometry().contains(point)) {
    const QPoint p = point - viewport()->geometry().topLeft();
    const int r = rowAt(p.y());
    const int c = columnAt(p.x());
    if (r < 0 || c < 0) return false;
    col = FFixedCols + c;
    row = FixedRows() + r;
    return true;
  }
  return false;
}

// The blank row of an empty grid has no item, so callers must expect null for a row that is shown.
TGridItem* TkvGridView::ItemAtRow(int row) const {
  const int position = row - FixedRows();
  if (position < 0 || position >= FItems->Count()) return nullptr;
  return FItems->GetItem(position);
}

TGridColumn* TkvGridView::VisibleColumnAt(int col) const {
  const int k = col - FFixedCols;
  if (k < 0 || k >= FColumns->GetVisibleCount()) return nullptr;
  return FColumns->GetVisibleColumn(k);
}

TGridItem* TkvGridView::ItemAt(int x, int y) const {
  if (FItems->Count() == 0) return nullptr;
  int col, row;
  if (!MouseToCell(QPoint(x, y), col, row) || row < FixedRows()) return nullptr;
  return ItemAtRow(row);
}

TGridColumn* TkvGridView::ColumnAt(int x, int y) const {
  if (FColumns->Count() == 0) return nullptr;
  int col, row;
  if (!MouseToCell(QPoint(x, y), col, row) || col < FFixedCols) return nullptr;
  return VisibleColumnAt(col);
}

TGridColumn* TkvGridView::GetCurrentColumn() const { return VisibleColumnAt(Col()); }

// Null while sorting is off for the grid, even if a column still carries the mark.
TGridColumn* TkvGridView::GetSortedColumn() const {
  if (!FSorted) return nullptr;
  for (int i = 0; i < FColumns->Count(); ++i)
    if (FColumns->GetItem(i)->Sorted()) return FColumns->GetItem(i);
  return nullptr;
}

void TkvGridView::InvalidateItem(TGridItem* item) {
  // Updates of either kind repaint at their end, and a row of another grid has an index that means
  // nothing here.
  if (!item || InUpdate() || FItems->UpdateCount() > 0 || item->FGrid != this) return;
  InvalidateGridRow(item->Index() + FixedRows());
}

void TkvGridView::InvalidateGridRow(int row) {
  const int modelRow = row - FixedRows();
  if (modelRow < 0 || modelRow >= FModel->rowCount()) return;
  const int y = rowViewportPosition(modelRow);
  const int h = rowHeight(modelRow);
  // Rows out of view need no repaint; the number beside a visible row is repainted with it.
  if (y + h < 0 || y > viewport()->height()) return;
  viewport()->update(QRect(0, y, viewport()->width(), h));
  if (verticalHeader()->isVisible()) verticalHeader()->viewport()->update(QRect(0, y, verticalHeader()->width(), h));
}

// A data cell is repainted with its whole row, a header cell with the whole header.
void TkvGridView::InvalidateCell(int col, int row) {
  if (row < FixedRows()) {
    if (col < FFixedCols) {
      if (FCorner) FCorner->update();
    } else {
      FHeader->viewport()->update();
    }
    return;
  }
  InvalidateGridRow(row);
}

// A hidden column has no area to repaint. The number column lives in the corner and the vertical
// header, not in the viewport.
void TkvGridView::InvalidateColumn(TGridColumn* column, bool headerOnly) {
  if (!column) return;
  const int col = column->GetVisibleIndex();
  if (col < 0) return;
  if (col < FFixedCols) {
    if (FCorner) FCorner->update();
    if (!headerOnly) verticalHeader()->viewport()->update();
    return;
  }
  const int section = col - FFixedCols;
  const int x = FHeader->sectionViewportPosition(section);
  const int w = FHeader->sectionSize(section);
  FHeader->viewport()->update(QRect(x, 0, w, FHeader->height()));
  if (!headerOnly) viewport()->update(QRect(x, 0, w, viewport()->height()));
}

int TkvGridView::GridColOfSection(int section) const { return section + FFixedCols; }
int TkvGridView::SectionOfGridCol(int col) const { return col - FFixedCols; }

// ---------------------------------------------------------------------------------
// Row notifications

void TkvGridView::ItemAdded(TGridItem* item) {
  if (FPending & lcSorting) return;
  item->FGrid = this;
  item->FWidthsGeneration = 0;
  // After a sort the insertion order is recorded: a new row comes last in it.
  if (FPending & lcInsertOrder) item->FInsertPosition = FNextInsertPosition++;
  // Once a full measure is pending there is nothing to add, so filling the grid with many rows
  // does not repeat the request.
  if (!FDestroying && !(FPending & lcFullMeasure)) RequestLayout(lcFullMeasure);
}

// Lets go of each reference the grid holds to the row. FGrid is cleared after the selection, since
// SetSelected does nothing for a row without a grid.
void TkvGridView::ItemRemoved(TGridItem* item) {
  if (FPending & lcSorting) return;
  if (FHighlight && FHighlight->FItem == item) FHighlight->Forget();
  if (FMouseItem == item) FMouseItem = nullptr;
  if (item->FSelected) {
    if (FDestroying) {
      item->FSelected = false;
      if (FSelected == item) FSelected = nullptr;
    } else {
      item->SetSelected(false);
    }
  }
  item->FGrid = nullptr;
  // A full measure, because the removed row may have held the widest text and the columns may now
  // shrink.
  if (!FDestroying && !(FPending & lcFullMeasure)) RequestLayout(lcFullMeasure);
}

// An index of -1 stands for the whole row and leads to a full measure; otherwise the cell's own
// column is remeasured. A cell beyond the last column affects no width.
void TkvGridView::CellChanged(TGridItem* item, int index) {
  if (FDestroying) return;
  if (index < 0) {
    RequestLayout(lcMeasure | lcFullMeasure);
  } else if (index < FColumns->Count()) {
    FColumns->GetItem(index)->InvalidateMeasure(false, true, true);
  }
  // A waiting layout ends by repainting the viewport, so the row is invalidated separately just
  // when none is posted.
  if (!FLayoutPosted) item->Invalidate();
}
