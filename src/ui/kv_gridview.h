#pragma once
// The owner-drawn grid every table of the program is shown in. The grid keeps its own
// column and row collections (a row's SubItems are its cell texts) and shows them
// through a table model of its own: grid row 0 is the header, grid column 0 the
// row-number column (the vertical header) while it is visible. Structural changes are
// coalesced into one deferred layout pass (a posted event).

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/collection.h"

class QMenu;
class QPainter;
class TkvImageList;
class TkvGridView;
class TGridColumn;
class TGridColumns;
class TGridItem;
class TGridItems;
class TkvGridViewModel;
class TkvGridViewHeader;
class TkvGridViewDelegate;
class TkvGridTextMeasure;

enum TColumnDataType { cdtText, cdtItemState, cdtInteger, cdtFloat };
enum TColumnAutoSize { casNone, casHeader, casData, casBoth };
enum TColImgClickAction { ciaNone, ciaChangeChacked };

// Grid options (a set of bits).
enum TGridOption : uint32_t {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goRangeSelect = 1u << 4,
  goDrawFocusSelected = 1u << 5,
  goRowSizing = 1u << 6,
  goColSizing = 1u << 7,
  goRowMoving = 1u << 8,
  goColMoving = 1u << 9,
  goEditing = 1u << 10,
  goTabs = 1u << 11,
  goRowSelect = 1u << 12,
  goAlwaysShowEditor = 1u << 13,
  goThumbTracking = 1u << 14,
  goFixedColClick = 1u << 15,
  goFixedRowClick = 1u << 16,
  goFixedHotTrack = 1u << 17,
};
using TGridOptions = uint32_t;
constexpr TGridOptions DefaultGridOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;

// Draw state of a cell (a set of bits).
enum TGridDrawStateFlag : uint32_t { gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2, gdRowSelected = 1u << 3 };
using TGridDrawState = uint32_t;

// Brush colour and then font colour of a cell.
struct TGridColors {
  QColor BrushColor;
  QColor FontColor;
};

// Where a text search stands: a row position, a column position (in visible columns)
// and State: 0 = at a found cell, 1 = before the first cell, 2 = after the last cell.
struct TGridSearchState {
  int Row = 0;
  int Column = 0;
  int State = 1;
};

using TGridItemEvent = std::function<void(TkvGridView* sender, TGridItem* item)>;
using TGetCellColor = std::function<void(TkvGridView* sender, TGridDrawState state, TGridColumn* column,
                                         TGridItem* item, TGridColors& colors)>;
using TGridItemClick = std::function<void(TkvGridView* sender, TGridColumn* column, TGridItem* item, int x, int y)>;
using TGetEditTextEvent = std::function<void(TkvGridView* sender, int col, int row, QString& value)>;
using TSetEditTextEvent = std::function<void(TkvGridView* sender, int col, int row, const QString& value)>;

// Makes a row in the given collection: the "class" of the grid's rows.
using TGridItemClass = TGridItem* (*)(TGridItems* items);

// ---------------------------------------------------------------------------------
// The cell texts of a row; every change tells the grid which cell changed.
class TGridItemStrings {
public:
  explicit TGridItemStrings(TGridItem* owner) : FOwner(owner) {}
  virtual ~TGridItemStrings() = default;
  TGridItemStrings(const TGridItemStrings&) = delete;
  TGridItemStrings& operator=(const TGridItemStrings&) = delete;

  TGridItem* Owner() const { return FOwner; }
  int Count() const { return static_cast<int>(FStrings.size()); }
  // Raise "Индекс списка выходит за границы (%d)" outside the list.
  const QString& Get(int index) const;
  const QString& operator[](int index) const { return Get(index); }
  void Put(int index, const QString& value);
  int Add(const QString& value);
  void Insert(int index, const QString& value);
  void Delete(int index);
  void Clear();
  void Assign(const QStringList& values);
  QStringList ToStringList() const { return FStrings; }
  // Changes inside a bracket report once, at the end.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

protected:
  virtual void InsertItem(int index, const QString& value);
  virtual void Changed();

private:
  friend class TkvGridView;
  void CheckIndex(int index) const;
  void Report(int index);

  TGridItem* FOwner;
  QStringList FStrings;
  int FUpdateCount = 0;
  bool FReporting = false;  // set while a cell change is being reported
};

// ---------------------------------------------------------------------------------
// A row of the grid.
class TGridItem : public TCollectionItem {
public:
  explicit TGridItem(TCollection* collection = nullptr);
  ~TGridItem() override;  // deselects first (the grid selects a neighbour)

  void SetCollection(TCollection* collection) override;

  TGridItemStrings* SubItems() const { return FSubItems; }
  TkvGridView* Grid() const { return FGrid; }
  void* LinkedObject() const { return FLinkedObject; }
  void SetLinkedObject(void* value);
  void* Data() const { return FData; }
  void SetData(void* value);
  bool Selected() const { return FSelected; }
  void SetSelected(bool value);
  // Deselects and selects again, so that the selection events run.
  void Reselect();
  int State() const { return FState; }
  void SetState(int value);
  // SubItems string i, empty when out of range.
  QString GetCellText(int i) const;
  int InsertPosition() const { return FInsertPosition; }
  // Repaints the row unless its grid is in an update.
  virtual void Invalidate();

  static TGridItem* NewItem(TGridItems* items);

private:
  friend class TkvGridView;
  friend class TGridItems;
  friend class TGridItemStrings;
  TGridItemStrings* FSubItems;
  TkvGridView* FGrid = nullptr;
  void* FLinkedObject = nullptr;
  void* FData = nullptr;
  bool FSelected = false;
  int FState = -1;
  int FInsertPosition = -1;
  // Measured one-line widths of the cell texts (-1 = not measured), valid for
  // FWidthsGeneration of the grid; dropped when a text changes.
  std::vector<int> FCellWidths;
  uint32_t FWidthsGeneration = 0;
};

// ---------------------------------------------------------------------------------
// A data column.
class TGridColumn : public TCollectionItem {
public:
  explicit TGridColumn(TCollection* collection = nullptr);
  ~TGridColumn() override;

  void SetCollection(TCollection* collection) override;
  // Copies the published properties.
  virtual void Assign(const TGridColumn& source);

  TkvGridView* Grid() const { return FGrid; }
  const QString& Name() const { return FName; }
  void SetName(const QString& value) { FName = value; }
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& value);
  TColumnDataType DataType() const { return FDataType; }
  void SetDataType(TColumnDataType value);
  TColumnAutoSize AutoSize() const { return FAutoSize; }
  void SetAutoSize(TColumnAutoSize value);
  int Width() const { return FWidth; }
  void SetWidth(int value);
  int Height() const { return FHeight; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  bool SortIncrement() const { return FSortIncrement; }
  void SetSortIncrement(bool value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  TColImgClickAction ImageClickAction() const { return FImageClickAction; }
  void SetImageClickAction(TColImgClickAction value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);

  // Position in Columns (cached).
  int GetIndex() const;
  // The check image of the grid for ciaChangeChacked, else ImageIndex.
  int GetImageIndex() const;
  void InvalidateMeasure(bool caption, bool data, bool request);
  // The widest one-line extent of the column's non-empty cell texts.
  int MeasureDataWidth();
  void AutoSizeColumn(bool force);
  // Hook: a descendant may widen the rectangle to what its cells need.
  virtual void MeasureCell(QRect& rect);
  virtual void DoItemClick(TGridItem* item, int x, int y);
  virtual void DoItemImageClick(TGridItem* item, int x, int y);
  // The grid column that shows this column; -1 when hidden or without grid.
  virtual int GetVisibleIndex() const;
  // The text of the row at the position; empty when the row has fewer strings.
  virtual QString GetCellText(int row) const;
  // The row must already hold a string at the column's position.
  void SetCellText(int row, const QString& text);
  // A click on the header cell (rect in header coordinates, point likewise).
  void HeaderClick(const QRect& rect, const QPoint& point);
  // Makes this the only sorted column, in the given direction.
  void SortBy(bool ascending);

  TGridItemClick OnItemClick;
  TGridItemClick OnItemImageClick;

protected:
  void SetGrid(TkvGridView* grid) { FGrid = grid; }

private:
  friend class TkvGridView;
  friend class TGridColumns;
  TkvGridView* FGrid = nullptr;
  QString FName;
  QString FCaption;
  TColumnDataType FDataType = cdtText;
  TColumnAutoSize FAutoSize = casHeader;
  int FWidth = -1;
  int FHeight = 20;
  bool FVisible = true;
  bool FSorted = false;
  bool FSortIncrement = true;
  int FImageIndex = -1;
  TColImgClickAction FImageClickAction = ciaNone;
  bool FChecked = false;
  mutable int FIndex = -1;
  int FCaptionWidth = -1;
  int FMeasuredWidth = 0;
};

// The row-number column: kept outside Columns, shows the row positions from 1.
class TRowNumbersColumn : public TGridColumn {
public:
  explicit TRowNumbersColumn(TkvGridView* grid);
  void MeasureCell(QRect& rect) override;
  int GetVisibleIndex() const override;
  QString GetCellText(int row) const override;
};

// ---------------------------------------------------------------------------------
class TGridColumns : public TTypedCollection<TGridColumn> {
public:
  explicit TGridColumns(TkvGridView* grid) : FGrid(grid) {}
  ~TGridColumns() override;

  TkvGridView* Grid() const { return FGrid; }
  TGridColumn* Add();
  TGridColumn* AddCaption(const QString& caption);
  TGridColumn* AddNameCaption(const QString& name, const QString& caption);
  TGridColumn* AddCaptionDataType(const QString& caption, TColumnDataType dataType);
  TGridColumn* AddCaptionWidth(const QString& caption, int width);
  TGridColumn* GetItem(int i) const { return TTypedCollection<TGridColumn>::GetItem(i); }
  TGridColumn* operator[](int i) const { return GetItem(i); }
  // Raises "Не удалось найти столбец '%s'." when no column has the name (ignoring case).
  TGridColumn* FindColumn(const QString& name) const;
  int GetVisibleCount() const;
  TGridColumn* GetVisibleColumn(int i) const;
  void ClearSorted();
  // Also the grid's update counter.
  void BeginUpdate();
  void EndUpdate();
  // Replaces the columns by copies of the source's.
  void Assign(const TGridColumns& source);
  // Drops the cached visible list and the columns' cached positions.
  void DropCaches();

protected:
  void Update(TCollectionItem* item) override;
  void ItemRemoved(TCollectionItem* item) override;

private:
  void BuildVisible() const;
  TkvGridView* FGrid;
  mutable int FVisibleCount = -1;
  mutable std::vector<TGridColumn*> FVisible;
};

// ---------------------------------------------------------------------------------
class TGridItems : public TCollection {
public:
  TGridItems(TkvGridView* grid, TGridItemClass itemClass) : FGrid(grid), FItemClass(itemClass) {}
  ~TGridItems() override;

  TkvGridView* Grid() const { return FGrid; }
  TGridItem* Add() { return static_cast<TGridItem*>(TCollection::Add()); }
  TGridItem* GetItem(int i) const { return static_cast<TGridItem*>(TCollection::GetItem(i)); }
  TGridItem* operator[](int i) const { return GetItem(i); }
  // Deselects, removes every row, clears the sort state.
  void Clear();
  // Deletes the row, then moves the current row to the selection without scrolling.
  void Delete(int i);
  TGridItem* FindByData(const void* data) const;
  // Also the grid's update counter.
  void BeginUpdate();
  void EndUpdate();

protected:
  TCollectionItem* CreateItem() override;
  void Update(TCollectionItem* item) override;
  void ItemRemoved(TCollectionItem* item) override;

private:
  friend class TkvGridView;
  friend class TGridItem;
  TkvGridView* FGrid;
  TGridItemClass FItemClass;
};

// The row class of T (T derives from TGridItem and is constructible from TCollection*).
template <class T>
TGridItemClass GridItemClassOf() {
  return [](TGridItems* items) -> TGridItem* { return new T(items); };
}

// ---------------------------------------------------------------------------------
// A found text shown marked: the row, the column (null = any column of the row), the
// first marked character (from 1) and the number of marked characters.
class TGridHighlight {
public:
  explicit TGridHighlight(TkvGridView* grid) : FGrid(grid) {}

  QColor Color{255, 255, 0};
  QColor FontColor{0, 0, 0};
  QColor ColorAlt{0, 0, 255};
  QColor FontColorAlt{255, 255, 255};

  TkvGridView* Grid() const { return FGrid; }
  TGridItem* Item() const { return FItem; }
  TGridColumn* Column() const { return FColumn; }
  int Start() const { return FStart; }
  int Length() const { return FLength; }
  void SetHighlight(TGridItem* item, TGridColumn* column, int length, int start);
  void ClearHighlight();
  bool IsHighlighted(const TGridItem* item, const TGridColumn* column) const;

private:
  friend class TkvGridView;
  friend class TGridColumn;
  friend class TGridColumns;
  void Forget() { FItem = nullptr; FColumn = nullptr; FStart = 0; FLength = 0; }
  TkvGridView* FGrid;
  TGridItem* FItem = nullptr;
  TGridColumn* FColumn = nullptr;
  int FStart = 0;
  int FLength = 0;
};

// ---------------------------------------------------------------------------------
class TkvGridView : public QTableView {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TkvGridView* sender)>;

  // Pending-change bits of the deferred layout.
  enum : uint16_t {
    lcColumns = 1u << 0,        // column count and fixed column to be set again
    lcApplyWidths = 1u << 1,    // measured widths to be written
    lcMeasure = 1u << 2,        // captions or data to be measured
    lcFullMeasure = 1u << 3,    // widths of auto-sized columns recomputed from scratch
    lcRows = 1u << 4,           // row count to be set again
    lcSyncRow = 1u << 5,        // current row to be moved to the selected row
    lcScrollRow = 1u << 6,      // ... and scrolled into view
    lcWritingWidths = 1u << 7,  // guard while widths are written
    lcSorting = 1u << 8,        // row notifications ignored
    lcInsertOrder = 1u << 9,    // insertion positions recorded
  };
  static constexpr int LayoutEventType = 1025;  // the posted layout request
  static constexpr int ImageSpacing = 2;
  static constexpr int SortArrowAllowance = 5;

  explicit TkvGridView(QWidget* parent = nullptr);
  ~TkvGridView() override;

  // Properties
  TGridColumns* Columns() const { return FColumns; }
  void SetColumns(const TGridColumns& value) { FColumns->Assign(value); }
  TGridItems* Items() const { return FItems; }
  TRowNumbersColumn* RowNumbersColumn() const { return FRowNumbersColumn; }
  TGridHighlight* Highlight() const { return FHighlight; }
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int value);
  TkvImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TkvImageList* value);
  TkvImageList* ColumnImages() const { return FColumnImages; }
  void SetColumnImages(TkvImageList* value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool CanClickOnColumnImage() const { return FCanClickOnColumnImage; }
  void SetCanClickOnColumnImage(bool value) { FCanClickOnColumnImage = value; }
  int ColumnImageIndexNonChecked() const { return FColumnImageIndexNonChecked; }
  void SetColumnImageIndexNonChecked(int value);
  int ColumnImageIndexChecked() const { return FColumnImageIndexChecked; }
  void SetColumnImageIndexChecked(int value);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions value);
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }

  TNotifyEvent OnSelected;
  TNotifyEvent OnDeSelecting;
  TNotifyEvent OnCancelSort;
  TNotifyEvent OnClick;
  TGridItemEvent OnItemDblClick;
  TGetCellColor OnGetCellBrushColor;
  TGetEditTextEvent OnGetEditText;
  TSetEditTextEvent OnSetEditText;
  TGridItemClick OnCellClick;

  // Update bracket; its end runs the layout pass at once and repaints.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  bool InUpdate() const;
  void Clear();

  // Selection (one row at most, apart from the current row)
  TGridItem* Selected() const { return FSelected; }
  void SetSelected(TGridItem* item);
  int SelectedIndex() const;
  void SetSelectedIndex(int index);
  void SelectCurrentRow();
  void SelectNeighbour();

  TGridItemClass ItemClass() const { return FItemClass; }
  // Null means TGridItem; another class frees every row.
  void SetItemClass(TGridItemClass value);

  // Hit tests in the grid's own coordinates (header row and row-number column included).
  TGridItem* ItemAt(int x, int y) const;
  TGridColumn* ColumnAt(int x, int y) const;
  // Grid cell under a point of the grid: column and row, -1 outside the cells.
  bool MouseToCell(const QPoint& point, int& col, int& row) const;
  TGridItem* ItemAtRow(int row) const;
  TGridColumn* VisibleColumnAt(int col) const;
  TGridColumn* GetCurrentColumn() const;
  TGridColumn* GetSortedColumn() const;

  void Resort();
  // Null restores the insertion order. Raises "Столбец не принадлежит таблице." for a
  // column of another grid.
  void SortByColumn(TGridColumn* column);
  // direction 1 = backward; column < 0 = every visible column; state may be null.
  TGridItem* FindText(const QString& text, bool select, int direction, int column, TGridSearchState* state);
  // Removes the found-text mark and repaints.
  void ClearFoundText();

  void InvalidateItem(TGridItem* item);
  void InvalidateColumn(TGridColumn* column, bool headerOnly);
  void RequestLayout(uint16_t bits);
  uint16_t PendingChanges() const { return FPending; }
  bool LayoutPosted() const { return FLayoutPosted; }
  // Runs a posted layout pass now.
  void RunLayout();

  // alignment: 0 left, 1 right, 2 centre
  void DrawCellText(QPainter& painter, const QString& text, int alignment, bool wordWrap, const QRect& rect) const;
  QRect MeasureText(const QString& text, bool wordWrap) const;

  // The grid surface: counts, current cell, scrolling, sizes (grid coordinates).
  int RowCount() const;
  int ColCount() const;
  int FixedRows() const { return 1; }
  int FixedCols() const;
  int Row() const;
  void SetRow(int row);
  int Col() const;
  void SetCol(int col);
  int TopRow() const;
  void SetTopRow(int row);
  int VisibleRowCount() const;
  int LeftCol() const;
  void SetLeftCol(int col);
  int VisibleColCount() const;
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);  // as the user dragging the border
  int RowHeight(int row) const;
  // The cell's rectangle in the grid's own coordinates (empty when not shown).
  QRect CellRect(int col, int row) const;
  void InvalidateGridRow(int row);
  void InvalidateCell(int col, int row);

  TkvGridViewModel* GridModel() const { return FModel; }
  // Measured text widths are kept per row; a new font drops them.
  uint32_t WidthsGeneration() const { return FWidthsGeneration; }
  int TextExtent(const QString& text) const;

Q_SIGNALS:
  // The layout now shows a different number of items.
  void ItemCountChanged();

protected:
  virtual void DoCancelSort();
  virtual void DoDeSelecting();
  virtual void DoSelected();
  virtual void DoCellClick(TGridColumn* column, TGridItem* item, int x, int y);
  virtual void DoItemDblClick(TGridItem* item);
  virtual TGridItemClass GetItemClass() const { return FItemClass; }

  virtual void Click();
  virtual void DblClick(const QPoint& point);
  virtual void FixedCellClick(int col, int row, const QPoint& point);
  virtual QString GetEditText(int col, int row);
  virtual void SetEditText(int col, int row, const QString& value);
  virtual void ColWidthsChanged();
  virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);

  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  friend class TGridItem;
  friend class TGridItems;
  friend class TGridItemStrings;
  friend class TGridColumn;
  friend class TGridColumns;
  friend class TGridHighlight;
  friend class TkvGridViewModel;
  friend class TkvGridViewHeader;
  friend class TkvGridViewDelegate;

  void UpdateCounts(bool force);
  void MeasureColumns();
  void ApplyColumnWidths();
  void SyncCurrentRow(bool scroll);
  void SelectShownRowLater();
  void ItemSelectedChanged(TGridItem* item);
  void ItemAdded(TGridItem* item);
  void ItemRemoved(TGridItem* item);
  void CellChanged(TGridItem* item, int index);
  int CompareItems(TGridItem* a, TGridItem* b, TGridColumn* column) const;
  void DrawHighlightedText(QPainter& painter, const QColor& cellColor, const QString& text, const QRect& rect) const;
  void DrawSortArrow(QPainter& painter, const QRect& textRect, bool ascending) const;
  void DrawHeaderCell(QPainter& painter, int col, const QRect& rect);
  void SetCurrentGridRow(int row, bool scroll);
  void SectionResized(int logical, int oldSize, int newSize);
  void HeaderSectionClicked(int logical, const QPoint& pos);
  void CornerDoubleClicked();
  void ApplyOptions();
  int GridColOfSection(int section) const;
  int SectionOfGridCol(int col) const;

  TGridColumns* FColumns = nullptr;
  TGridItems* FItems = nullptr;
  TRowNumbersColumn* FRowNumbersColumn = nullptr;
  TGridItemClass FItemClass = nullptr;
  TGridItem* FSelected = nullptr;
  TGridHighlight* FHighlight = nullptr;
  TGridItem* FMouseItem = nullptr;
  TGridColumn* FMouseColumn = nullptr;
  int FUpdateCount = 0;
  bool FLayoutPosted = false;
  uint16_t FPending = 0;
  bool FDestroying = false;
  int FShownItemCount = 0;  // the item count the last layout reported
  bool FSyncing = false;     // the current row is being moved by the grid itself
  bool FMousePress = false;  // a mouse press is moving the current row
  bool FSelectShownPosted = false;  // SelectShownRowLater is queued
  int FDefaultRowHeight = 16;
  TkvImageList* FStateImages = nullptr;
  TkvImageList* FColumnImages = nullptr;
  bool FSorted = true;
  bool FWordWrap = false;
  bool FCanClickOnColumnImage = true;
  int FColumnImageIndexNonChecked = -1;
  int FColumnImageIndexChecked = -1;
  TGridOptions FOptions = 0;
  QMenu* FPopupMenu = nullptr;
  int FRowCount = 2;  // grid rows shown, header included
  int FColCount = 2;  // grid columns shown, row-number column included
  int FFixedCols = 1;
  uint32_t FWidthsGeneration = 1;
  int FNextInsertPosition = 0;
  mutable std::shared_ptr<TkvGridTextMeasure> FMeasure;
  TkvGridViewModel* FModel = nullptr;
  TkvGridViewHeader* FHeader = nullptr;
  TkvGridViewDelegate* FDelegate = nullptr;
  QWidget* FCorner = nullptr;
};
