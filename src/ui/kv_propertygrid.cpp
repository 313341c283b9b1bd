/*
 * Keeps two lists in step: FRows holds the property rows and the tree one top-level item for each,
 * matched by index. A row that becomes current gets its editor in column 1. Both the editor's
 * Committed signal and a row's RowChanged end in RefreshRow, which shows the value text again and
 * reloads the editor if it is open on that row.
 */
#include "ui/kv_propertygrid.h"

#include "ui/kv_inplacepropedit.h"
#include "ui/kv_propertyitem.h"
#include "ui/kv_propitemclassfactory.h"

#include <QHeaderView>

class TkvPropertyGridRows : public TkvPropertyItems {
public:
  explicit TkvPropertyGridRows(TkvPropertyGrid* grid) : TkvPropertyItems(grid), FGrid(grid) {}
  void RowChanged(TkvPropertyItem* item) override { FGrid->RefreshRow(item->Index()); }

protected:
  TCollectionItem* CreateItem() override { return new TkvPropertyItem(this); }

private:
  TkvPropertyGrid* FGrid;
};

TkvPropertyGrid::TkvPropertyGrid(QWidget* parent) : QTreeWidget(parent), FRows(new TkvPropertyGridRows(this)) {
  setColumnCount(2);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header()->setStretchLastSection(true);
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (current) EditRow(indexOfTopLevelItem(current));
  });
}

TkvPropertyGrid::~TkvPropertyGrid() {
  CloseEditor();
  // Rows leave their properties before the tree goes.
  delete FRows;
  // From here on RowCount gives 0 and Row gives null.
  FRows = nullptr;
}

TkvPropertyItem* TkvPropertyGrid::AddProperty(const QString& caption, TkvProperty* property,
                                              const QString& editorKind) {
  TkvPropertyItem* item = KvgPropClassFactory()->CreateItem(property, editorKind, FRows);
  if (!item) item = new TkvPropertyItem(FRows);
  // A factory may make its row without placing it; it belongs here all the same.
  if (item->Collection() != FRows) item->SetCollection(FRows);
  item->SetCaption(caption);
  item->SetEditorKind(editorKind);
  // The tree item comes before SetProperty, since RefreshRow shows nothing for a row that has no
  // tree item yet.
  auto* row = new QTreeWidgetItem(this);
  row->setText(0, caption);
  item->SetProperty(property);
  RefreshRow(item->Index());
  return item;
}

void TkvPropertyGrid::ClearProperties() {
  // The editor goes first, while the tree item that carries it still exists.
  CloseEditor();
  FRows->Clear();
  clear();
}

int TkvPropertyGrid::RowCount() const { return FRows ? FRows->Count() : 0; }

TkvPropertyItem* TkvPropertyGrid::Row(int index) const {
  return index >= 0 && index < RowCount() ? FRows->Row(index) : nullptr;
}

void TkvPropertyGrid::EditRow(int index) {
  TkvPropertyItem* item = Row(index);
  if (!item) return;
  // Asking for the row already being edited reloads its editor instead of making a second one.
  if (FEditor && FEditedRow == index) {
    FEditor->LoadValue();
    return;
  }
  CloseEditor();
  TkvInplacePropEdit* editor = nullptr;
  item->CreateInplaceEditor(editor);
  if (!editor) return;
  // Both fields are set before setCurrentItem below: that call raises currentItemChanged, which
  // enters EditRow again and must find this editor open, or it would make another.
  FEditor = editor;
  FEditedRow = index;
  editor->SetItem(item);
  connect(editor, &TkvInplacePropEdit::Committed, this, [this] { RefreshRow(FEditedRow); });
  QTreeWidgetItem* row = topLevelItem(index);
  if (currentItem() != row) setCurrentItem(row);
  setItemWidget(row, 1, editor);
  editor->setFocus();
}

void TkvPropertyGrid::CloseEditor() {
  if (FEditor) {
    if (QTreeWidgetItem* row = topLevelItem(FEditedRow)) removeItemWidget(row, 1);
    // Tested again because FEditor is a QPointer and turns null by itself should removing the item
    // widget have deleted the editor.
    if (FEditor) {
      FEditor->hide();
      FEditor->deleteLater();
    }
  }
  FEditor = nullptr;
  FEditedRow = -1;
}

void TkvPropertyGrid::RefreshRow(int index) {
  TkvPropertyItem* item = Row(index);
  QTreeWidgetItem* row = topLevelItem(index);
  if (!item || !row) return;
  row->setText(1, item->ValueText());
  if (FEditor && FEditedRow == index) FEditor->LoadValue();
}
