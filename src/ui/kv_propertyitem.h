#pragma once
// One row of the property list editor: the property it shows (not owned) and the hooks a
// row class overrides to draw its value cell, the entries of its drop-down list and to
// bring its own in-place editor. The row follows its property: a change repaints the
// grid, a property that goes away leaves an empty row.

#include "core/kv_property.h"
#include "platform/collection.h"

#include <QRect>

#include <functional>

class QComboBox;
class QPainter;
class TkvInplacePropEdit;
class TkvPropertyItem;
class TkvPropertyListEditor;

// How a cell or a list entry is drawn.
using TkvDrawState = unsigned;
enum : TkvDrawState {
  kvdsSelected = 1,
  kvdsFocused = 2,
  kvdsFixed = 4,
  kvdsComboEdit = 8,  // the face of a closed drop-down, not an entry of its list
};

// The rows of one grid, in display order; owned.
class TkvPropertyItems : public TCollection {
public:
  explicit TkvPropertyItems(TkvPropertyListEditor* grid = nullptr) : FGrid(grid) {}
  TkvPropertyListEditor* Grid() const { return FGrid; }
  TkvPropertyItem* Row(int index) const;

  // The row's property changed its value or went away.
  virtual void RowChanged(TkvPropertyItem* /*item*/) {}

protected:
  TCollectionItem* CreateItem() override;

private:
  TkvPropertyListEditor* FGrid;
};

class TkvPropertyItem : public TCollectionItem, public IkvPropNotify {
public:
  using TDrawCellEvent = std::function<void(TkvPropertyItem* item, QPainter& painter, QRect& rect,
                                            bool& drawDefault, TkvDrawState state)>;
  using TCreateEditorEvent =
      std::function<void(TkvPropertyListEditor* grid, TkvPropertyItem* item, TkvInplacePropEdit*& editor)>;

  explicit TkvPropertyItem(TkvPropertyItems* owner = nullptr);
  ~TkvPropertyItem() override;  // leaves its property

  // The grid of the row's collection; none for a row outside a grid.
  TkvPropertyListEditor* Grid() const;
  // Moves the row into the grid's rows (out of any grid for none).
  void SetGrid(TkvPropertyListEditor* grid);
  TkvProperty* Property() const { return FProperty; }
  void SetProperty(TkvProperty* property);

  // The property's caption and value text; empty without a property.
  QString CaptionText() const;
  QString ValueText() const;

  // The row's own in-place editor; the base asks OnCreateEditor.
  virtual void CreateEditor(TkvInplacePropEdit*& editor);
  // Before the value cell's text: may draw into the rect, narrow it or clear drawDefault
  // to suppress the text. The base calls OnDrawCell.
  virtual void Draw(QPainter& painter, QRect& rect, TkvDrawState state, bool& drawDefault);
  // Before an entry of the row's drop-down list is drawn; may narrow the rect. Nothing
  // in the base.
  virtual void DrawListItem(QPainter& painter, QComboBox* list, int index, TkvDrawState state, QRect& rect);

  TDrawCellEvent OnDrawCell;
  TCreateEditorEvent OnCreateEditor;

  // IkvPropNotify
  void BindProperty(TkvProperty* /*property*/) override {}
  void UnbindProperty(TkvProperty* property) override;
  void PropertyNotify(TkvProperty* property, int kind) override;

private:
  void Changed();

  TkvProperty* FProperty = nullptr;
};
