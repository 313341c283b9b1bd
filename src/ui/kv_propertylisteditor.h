#pragma once
// The property list editor: a two-column grid, the caption of each property on the left
// and its value text on the right, whose current row is edited in place (a text field, or
// a drop-down for choice properties). Rows are made through the row registry
// (KvgPropClassFactory), so a property type can bring its own drawing and editor.
//
// Built on QTableView with a model that only counts rows: the cells are painted from the
// rows' properties on demand (nothing is copied, 200 rows cost nothing to fill), and the
// one in-place editor is a child of the viewport placed over the current value cell, as a
// draw grid places its editor; item widgets or a tree would keep a widget or an item per
// row.

#include "ui/kv_propertyitem.h"

#include <QTableView>

#include <functional>
#include <vector>

class TkvInplacePropEdit;
class TkvPropertyListModel;

class TkvPropertyListEditor : public QTableView {
  Q_OBJECT

public:
  using TCreateItemEvent =
      std::function<void(TkvPropertyListEditor* grid, TkvProperty* property, TkvPropertyItem*& item)>;
  using TCreateEditorEvent = TkvPropertyItem::TCreateEditorEvent;

  // At the user's font these sizes are pixels, the grid line not included.
  static constexpr int DefaultColWidth = 150;
  static constexpr int DefaultRowHeight = 24;

  explicit TkvPropertyListEditor(QWidget* parent = nullptr);
  ~TkvPropertyListEditor() override;

  TkvPropertyItems* Items() const { return FItems; }
  int GetItemCount() const { return FItems->Count(); }
  TkvPropertyItem* GetItemAt(int index) const;  // none outside the rows
  // The row of the current grid row; none when there is none.
  TkvPropertyItem* GetCurrentItem() const;

  // Refreshes are held back until the outermost EndUpdate.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  // The row count follows the rows, the cells are painted again.
  void Refresh();

  // A row for the property (from OnCreateItem, else the registry, else a plain row);
  // nothing for none.
  void AddProperty(TkvProperty* property);
  // AddProperty for every property of a property group, or every listed property of a
  // property set (anything with GetCount and GetProperty), in one update. Rows already
  // present stay.
  template <class TPropertyList>
  void SetGroup(TPropertyList* group) {
    AddAll(group);
  }
  template <class TPropertyList>
  void SetPropertySet(TPropertyList* set) {
    AddAll(set);
  }
  void SetProperties(const std::vector<TkvProperty*>& properties);
  // Closes the editor without saving, then drops every row.
  void Clear();

  bool IsReadOnly() const { return FReadOnly; }
  // Switching it on closes the editor without saving.
  void SetReadOnly(bool value);

  // Grid rows (at least one), the current one, moving to another (the editor follows;
  // a failure while saving the old value is raised).
  int RowCount() const;
  int Row() const;
  void SetRow(int row);
  // Width of a column without its grid line.
  int ColWidth(int column) const;
  int GridLineWidth() const { return showGrid() ? 1 : 0; }
  // The height that shows every row: the frame and each row with its grid line.
  int GetRowsHeight() const;
  // The cell's rectangle in the viewport; empty when it is out of view.
  QRect CellRect(int column, int row) const;

  TkvInplacePropEdit* Editor() const { return FEditor; }
  int EditorRow() const { return FEditorRow; }
  // Opens, keeps or moves the editor for the current row.
  void UpdateEditor();
  // With saving, the editor writes its value first; the editor goes also when that fails
  // (and the failure is raised).
  void CloseEditor(bool save);

  TCreateItemEvent OnCreateItem;
  TCreateEditorEvent OnCreateEditor;

  // Column 0 takes half of the client width less the grid lines, column 1 the rest.
  virtual void UpdateColWidths();
  // As many grid rows as rows, at least one.
  virtual void UpdateRowCount();
  // No editor while read-only, selecting whole rows, hidden or without the focus.
  virtual bool CanShowEditor() const;
  virtual void CreateItem(TkvProperty* property, TkvPropertyItem*& item);
  virtual void CreateEditor(TkvPropertyItem* item, TkvInplacePropEdit*& editor);

protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  // The open editor follows its cell (hidden when the cell is out of view).
  virtual void TopLeftChanged();

private:
  friend class TkvPropertyGridRows;
  struct TUpdateScope {
    explicit TUpdateScope(TkvPropertyListEditor* grid) : Grid(grid) { grid->BeginUpdate(); }
    ~TUpdateScope() { Grid->EndUpdate(); }
    TkvPropertyListEditor* Grid;
  };
  template <class TPropertyList>
  void AddAll(TPropertyList* list) {
    if (!list) return;
    const TUpdateScope update(this);
    for (int i = 0; i < list->GetCount(); ++i) AddProperty(list->GetProperty(i));
  }
  void MoveQuietly(int row);
  void RowChanged(TkvPropertyItem* item);
  bool Contains(const QWidget* widget) const;

  TkvPropertyItems* FItems;
  TkvPropertyListModel* FModel;
  bool FReadOnly = false;
  int FUpdateCount = 0;
  bool FRefreshPending = false;
  int FEditorRow = -1;
  bool FAdjustingWidths = false;
  bool FQuiet = false;  // current cell moved by the grid itself: no editor update
  TkvInplacePropEdit* FEditor = nullptr;
  QMetaObject::Connection FFocusConnection;
};
