/*
 * Shows properties as a table of captions and values, with one in-place editor over the current
 * value cell. FItems owns the rows, the model mirrors their number, and the delegate paints from
 * them. Moves, clicks and SetRow lead to UpdateEditor, which saves and closes the old editor and
 * makes one for the new row. A property's change returns through RowChanged, which repaints and
 * reloads the editor later. FQuiet keeps the grid's own moves from opening editors, and
 * FUpdateCount holds refreshes back.
 */
#include "ui/kv_propertylisteditor.h"

#include "core/kv_property.h"
#include "ui/kv_inplacepropedit.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_propeditcombo.h"
#include "ui/kv_propedittext.h"
#include "ui/kv_propitemclassfactory.h"
#include "ui/kv_uiscale.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

// The grid's rows tell it when their properties change.
class TkvPropertyGridRows : public TkvPropertyItems {
public:
  explicit TkvPropertyGridRows(TkvPropertyListEditor* grid) : TkvPropertyItems(grid) {}
  void RowChanged(TkvPropertyItem* item) override { Grid()->RowChanged(item); }
};

// Only counts the grid rows; the cells are painted from the rows' properties.
class TkvPropertyListModel : public QAbstractTableModel {
public:
  explicit TkvPropertyListModel(TkvPropertyListEditor* grid) : QAbstractTableModel(grid), FGrid(grid) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FRows; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // A caption cannot be selected, but a click can still make it current; currentChanged then
    // moves on to the value cell.
    return index.column() == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const TkvPropertyItem* item = FGrid->GetItemAt(index.row());
    // Happens in an empty grid, whose single row has no item behind it.
    if (!item) return {};
    try {
      return index.column() == 0 ? item->CaptionText() : item->ValueText();
    } catch (...) {
      return {};  // a property without its record: an empty cell, not a failed paint
    }
  }

  // Views need the begin and end calls around the change, with inclusive row numbers: growing from
  // 3 to 5 inserts rows 3 to 4, shrinking from 5 to 3 removes the same two.
  void SetRows(int rows) {
    if (rows > FRows) {
      beginInsertRows({}, FRows, rows - 1);
      FRows = rows;
      endInsertRows();
    } else if (rows < FRows) {
      beginRemoveRows({}, rows, FRows - 1);
      FRows = rows;
      endRemoveRows();
    }
  }

private:
  TkvPropertyListEditor* FGrid;
  // One blank row from the start, matching the minimum UpdateRowCount keeps.
  int FRows = 1;
};

namespace {

// Paints a cell: the fixed caption column, the row's Draw hook on the value cell, then
// the text, indented and vertically centred.
class TkvPropertyCellDelegate : public QStyledItemDelegate {
public:
  explicit TkvPropertyCellDelegate(TkvPropertyListEditor* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool fixed = index.column() == 0;
    // While an editor is open the value cells are painted plain, so no highlight shows around it.
    const bool selected = !fixed && (option.state & QStyle::State_Selected) && !FGrid->Editor();
    TkvDrawState state = fixed ? TkvDrawState(kvdsFixed) : 0;
    if (selected) state |= kvdsSelected;
    if (option.state & QStyle::State_HasFocus) state |= kvdsFocused;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, palette.brush(fixed ? QPalette::Button : selected ? QPalette::Highlight
                                                                                     : QPalette::Base));
    painter->setPen(palette.color(fixed ? QPalette::ButtonText : selected ? QPalette::HighlightedText
                                                                          : QPalette::Text));
    painter->setBrush(palette.brush(fixed ? QPalette::Button : selected ? QPalette::Highlight : QPalette::Base));
    TkvPropertyItem* item = FGrid->GetItemAt(index.row());
    QRect rect = option.rect;
    bool drawDefault = item != nullptr;
    if (item && !fixed) {
      // What the row's hook does to the pen, brush or clipping is undone before the text is drawn.
      painter->save();
      item->Draw(*painter, rect, state, drawDefault);
      painter->restore();
    }
    if (drawDefault) {
      const QString text = index.data().toString();
      const int height = painter->fontMetrics().height();
      // With a cell 20 high at top 0 and text 14 high this gives 10 - 7 = 3. Text higher than the
      // cell would start above it, so it is moved to 2 below the top edge and cut off at the
      // bottom.
      int top = rect.top() + rect.height() / 2 - height / 2;
      if (top < rect.top()) top = rect.top() + 2;
      // The hook may have narrowed the rect; the text must not run over what it drew beside it.
      painter->setClipRect(rect);
      const int indent = KvScaled(4, FGrid);
      painter->drawText(QRect(rect.left() + indent, top, rect.width() - indent, height),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    painter->restore();
  }

private:
  TkvPropertyListEditor* FGrid;
};

}  // namespace

TkvPropertyListEditor::TkvPropertyListEditor(QWidget* parent)
    : QTableView(parent), FItems(new TkvPropertyGridRows(this)), FModel(new TkvPropertyListModel(this)) {
  setModel(FModel);
  setItemDelegate(new TkvPropertyCellDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // Otherwise the headers' own minimum could overrule the sizes set here and in UpdateColWidths.
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A section includes its grid line, which ColWidth takes off again.
  horizontalHeader()->setDefaultSectionSize(KvScaled(DefaultColWidth, this) + GridLineWidth());
  verticalHeader()->setDefaultSectionSize(KvScaled(DefaultRowHeight, this) + GridLineWidth());
  // the columns always fill the width; the rows are shown whole by the panel that holds
  // the grid (GetRowsHeight)
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setTabKeyNavigation(false);
  setWordWrap(false);
  // Makes the first value cell current without opening an editor.
  MoveQuietly(0);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { UpdateColWidths(); });
  // leaving the grid for another control of its window saves the edited value; a dialog
  // or another window taking the focus does not
  FFocusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // The new focus is null when the application loses it, and the editor's drop-down counts as
    // inside through Contains; the editor stays open in both cases.
    if (FEditor && now && now->window() == window() && Contains(old) && !Contains(now))
      RunShowingErrors([this] { CloseEditor(true); });
  });
}

TkvPropertyListEditor::~TkvPropertyListEditor() {
  // Closing the editor can move the focus, and the handler must not run on a grid being torn down.
  disconnect(FFocusConnection);
  // Without saving, because a refused value would throw out of the destructor.
  CloseEditor(false);
  // rows leave their properties before the view goes
  delete FItems;
  // The model and the delegate are children and go later; GetItemAt now gives them null.
  FItems = nullptr;
}

TkvPropertyItem* TkvPropertyListEditor::GetItemAt(int index) const {
  return FItems && index >= 0 && index < FItems->Count() ? FItems->Row(index) : nullptr;
}

TkvPropertyItem* TkvPropertyListEditor::GetCurrentItem() const { return GetItemAt(Row()); }

void TkvPropertyListEditor::EndUpdate() {
  // An EndUpdate too many does nothing. Nested updates refresh once, when the outermost ends, and
  // only if Refresh was called meanwhile.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FRefreshPending) Refresh();
}

void TkvPropertyListEditor::Refresh() {
  if (FUpdateCount > 0) {
    FRefreshPending = true;
    return;
  }
  FRefreshPending = false;
  UpdateRowCount();
  viewport()->update();
}

void TkvPropertyListEditor::AddProperty(TkvProperty* property) {
  if (!property) return;
  TkvPropertyItem* item = nullptr;
  // The OnCreateItem handler is asked first, then the class registry; a plain row is the last
  // resort.
  CreateItem(property, item);
  if (!item) item = new TkvPropertyItem(FItems);
  // Does nothing when the row was already made inside this grid's collection.
  item->SetGrid(this);
  item->SetProperty(property);
  Refresh();
}

void TkvPropertyListEditor::SetProperties(const std::vector<TkvProperty*>& properties) {
  // While the scope is open, Refresh in AddProperty only marks itself pending, so ten properties
  // cost one refresh.
  const TUpdateScope update(this);
  for (TkvProperty* property : properties) AddProperty(property);
}

void TkvPropertyListEditor::Clear() {
  // The editor refers to its row and must let go before the rows are destroyed; text not yet saved
  // is dropped.
  CloseEditor(false);
  FItems->Clear();
  Refresh();
}

void TkvPropertyListEditor::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  if (value) CloseEditor(false);
}

int TkvPropertyListEditor::RowCount() const { return FModel->rowCount(); }

int TkvPropertyListEditor::Row() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TkvPropertyListEditor::SetRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  // The quiet move skips UpdateEditor in currentChanged, so it is called here, where an error from
  // saving reaches the caller.
  MoveQuietly(row);
  UpdateEditor();
}

void TkvPropertyListEditor::MoveQuietly(int row) {
  // The former value is put back rather than false, so a quiet move inside another quiet stretch
  // does not end it.
  const bool quiet = FQuiet;
  FQuiet = true;
  setCurrentIndex(FModel->index(row, 1));
  FQuiet = quiet;
}

int TkvPropertyListEditor::ColWidth(int column) const { return columnWidth(column) - GridLineWidth(); }

int TkvPropertyListEditor::GetRowsHeight() const {
  int height = 2 * frameWidth();
  for (int row = 0; row < RowCount(); ++row) height += rowHeight(row);
  return height;
}

QRect TkvPropertyListEditor::CellRect(int column, int row) const {
  if (row < 0 || row >= RowCount()) return {};
  const QRect rect = visualRect(FModel->index(row, column));
  // A cell scrolled out of view gives an empty rect.
  return rect.intersects(viewport()->rect()) ? rect : QRect();
}

void TkvPropertyListEditor::UpdateColWidths() {
  // setColumnWidth raises sectionResized, which leads back here; the flag stops that round.
  if (FAdjustingWidths || !isVisible()) return;
  const int line = GridLineWidth();
  const int client = viewport()->width();
  if (ColWidth(0) + ColWidth(1) + 2 * line == client) return;
  FAdjustingWidths = true;
  const int left = qMax(0, (client - 2 * line) / 2);
  const int right = qMax(0, left + (client - 2 * line) % 2);
  setColumnWidth(0, left + line);
  setColumnWidth(1, right + line);
  FAdjustingWidths = false;
}

void TkvPropertyListEditor::UpdateRowCount() {
  const int rows = qMax(GetItemCount(), 1);
  if (rows == RowCount()) return;
  // The current cell leaves the rows that are about to go: shrinking from 5 to 3 with row 4
  // current moves it to row 2 first.
  if (Row() >= rows) MoveQuietly(rows - 1);
  const bool quiet = FQuiet;
  FQuiet = true;
  FModel->SetRows(rows);
  FQuiet = quiet;
  if (!currentIndex().isValid()) MoveQuietly(0);
}

bool TkvPropertyListEditor::CanShowEditor() const {
  if (FReadOnly || selectionBehavior() == QAbstractItemView::SelectRows) return false;
  if (!testAttribute(Qt::WA_WState_Created) || !isVisible()) return false;
  // The focus must be in the grid, so filling or moving it from elsewhere opens no editor.
  return Contains(QApplication::focusWidget());
}

void TkvPropertyListEditor::CreateItem(TkvProperty* property, TkvPropertyItem*& item) {
  if (OnCreateItem) OnCreateItem(this, property, item);
  if (!item) item = KvgPropClassFactory()->CreateItem(this, property);
}

void TkvPropertyListEditor::CreateEditor(TkvPropertyItem* item, TkvInplacePropEdit*& editor) {
  // The row's own editor wins, then the OnCreateEditor handler, then a choice by the property's
  // editor key. A row without a property gets the text editor, so an editor always comes out.
  item->CreateEditor(editor);
  if (!editor && OnCreateEditor) OnCreateEditor(this, item, editor);
  if (!editor) {
    TkvProperty* property = item->Property();
    if (property && property->HasEditorKey(QString::fromUtf8(KvPropEditorSelect)))
      editor = new TkvPropEditCombo(viewport());
    else
      editor = new TkvPropEditText(viewport());
  }
  editor->SetGrid(this);
  // CellRect is in viewport coordinates, so the editor has to be a child of the viewport to land
  // on its cell.
  if (editor->parentWidget() != viewport()) editor->setParent(viewport());
}

void TkvPropertyListEditor::UpdateEditor() {
  if (!CanShowEditor()) {
    CloseEditor(true);
    return;
  }
  TkvPropertyItem* item = GetCurrentItem();
  // An editor already serving this row and property is kept, with what was typed in it, and only
  // placed again below.
  if (!FEditor || !item || FEditor->Item() != item || FEditor->Property() != item->Property()) {
    // If saving throws, the old editor is gone and the method ends here without a new one.
    CloseEditor(true);
    if (item) {
      TkvInplacePropEdit* editor = nullptr;
      CreateEditor(item, editor);
      FEditor = editor;
      FEditorRow = Row();
      editor->setFont(font());
      editor->SetItem(item);
      editor->SetProperty(item->Property());
      // Loaded last, since LoadValue reads the property set just before.
      if (item->Property()) editor->LoadValue();
    } else {
      FEditorRow = -1;
    }
  }
  if (FEditor) FEditor->ShowAt(CellRect(1, FEditorRow));
  viewport()->update();
}

void TkvPropertyListEditor::CloseEditor(bool save) {
  TkvInplacePropEdit* editor = FEditor;
  if (!editor) return;
  // the editor goes however the saving ends, and keeps no row behind
  const auto release = [this, editor] {
    FEditorRow = -1;
    // Cleared before hiding: hiding may move the focus, and a CloseEditor called from the focus
    // handler then finds nothing to close.
    FEditor = nullptr;
    editor->HideEditor();
    editor->SetItem(nullptr);
    editor->SetProperty(nullptr);
    // it may be the sender of the event that closes it
    editor->deleteLater();
    viewport()->update();
  };
  try {
    if (save && editor->Property()) editor->SaveValue();
  } catch (...) {
    // The editor is released first and the error then goes on to the caller.
    release();
    throw;
  }
  release();
}

void TkvPropertyListEditor::RowChanged(TkvPropertyItem* item) {
  viewport()->update();
  if (!FEditor || FEditor->Item() != item) return;
  // reloaded later: the change may come from inside the editor's own handler
  QPointer<TkvInplacePropEdit> editor(FEditor);
  QMetaObject::invokeMethod(
      this,
      [this, editor, item] {
        if (editor && editor == FEditor && FEditor->Item() == item) {
          FEditor->SetProperty(item->Property());
          FEditor->LoadValue();
        }
      },
      Qt::QueuedConnection);
}

bool TkvPropertyListEditor::Contains(const QWidget* widget) const {
  // through windows: the drop-down of the editor is a window of its own
  for (; widget; widget = widget->parentWidget())
    if (widget == this) return true;
  return false;
}

void TkvPropertyListEditor::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Moves made by MoveQuietly and row changes in UpdateRowCount stop here.
  if (FQuiet) return;
  if (current.isValid() && current.column() != 1) {
    // The nested currentChanged returns early, so UpdateEditor below runs once, for the value
    // cell.
    MoveQuietly(current.row());
  }
  RunShowingErrors([this] { UpdateEditor(); });
}

void TkvPropertyListEditor::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  // A click on the cell that is already current raises no currentChanged, yet must open the
  // editor. After a click that did move, UpdateEditor finds the new editor in place and only
  // positions it.
  RunShowingErrors([this] { UpdateEditor(); });
}

void TkvPropertyListEditor::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  UpdateColWidths();
  // After the widths are settled, so the editor takes the new size of its cell.
  if (FEditor) FEditor->ShowAt(CellRect(1, FEditorRow));
}

void TkvPropertyListEditor::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  // UpdateColWidths does nothing while the grid is hidden, so the widths are settled on showing.
  UpdateColWidths();
}

void TkvPropertyListEditor::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // The editor follows its cell, with an empty rect once the cell is out of view.
  TopLeftChanged();
}

void TkvPropertyListEditor::TopLeftChanged() {
  if (FEditor) FEditor->ShowAt(CellRect(1, FEditorRow));
}

QModelIndex TkvPropertyListEditor::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  // only rows move: the value column stays current
  if (cursorAction == MoveLeft || cursorAction == MoveRight || cursorAction == MoveNext || cursorAction == MovePrevious)
    return currentIndex();
  const QModelIndex moved = QTableView::moveCursor(cursorAction, modifiers);
  // Home, for one, may answer with the caption column; only the row is taken from the result.
  return moved.isValid() ? FModel->index(moved.row(), 1) : moved;
}
