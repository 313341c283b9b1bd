#pragma once
// A table of database rows in a data-bound grid with add, edit, view, delete, copy,
// paste, refresh and deleting several rows at once. Editing opens the item editor
// frame class in the database dialog.

#include <QString>
#include <QStringList>

#include <functional>

#include "ui/kv_fr_table.h"

struct QMetaObject;
class TDBGridItem;
class TGridItemStrings;
class TkvDBItem;
class TkvGridViewDataLink;
class TkvTable;
class T_kv_DataBaseGrid;

class TFr_kv_DataBaseTableView : public TFr_kv_TableControl {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_DataBaseTableView(QWidget* parent = nullptr);
  ~TFr_kv_DataBaseTableView() override;

  TkvToolButton* BtnAdd = nullptr;
  TkvToolButton* BtnEdit = nullptr;
  TkvToolButton* BtnView = nullptr;
  TkvToolButton* BtnDelete = nullptr;
  TkvToolButton* BtnRefresh = nullptr;
  TkvToolButton* BtnCopy = nullptr;
  TkvToolButton* BtnPaste = nullptr;

  const QMetaObject* EditorClass = nullptr;
  // [0] default, [1] adding, [2] editing, [3] viewing.
  QString EditCaptions[4];
  std::function<void(QObject* sender, TkvDBItem* item, TGridItemStrings* cells)> OnLoadItemData;
  std::function<void(QObject* sender, TDBGridItem* row)> OnLoadGridItem;
  std::function<void(QObject* sender)> OnActionsUpdated;
  std::function<void(QObject* sender, bool& handled)> OnBeforeEditItem;

  T_kv_DataBaseGrid* GetGrid() const;
  TkvGridViewDataLink* GetDataLink() const;
  TkvTable* GetTable() const;
  void SetTable(TkvTable* table);
  TkvDBItem* GetSelectedItem() const;
  QString GetSelectedId() const;
  bool SelectItem(TkvDBItem* item);
  void LocateId(const QString& id);
  void OpenTable();
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  void EditItemDialog(TkvDBItem* item, bool forceView, bool& post, int& result);
  void ViewItem(TkvDBItem* item);

  virtual void EditItem(TkvDBItem* item, int& result, bool& post);
  virtual void LoadGridItem(QObject* sender, TDBGridItem* row);
  virtual void LoadItemData(TkvDBItem* item, TGridItemStrings* cells);
  // On a change: stores the flag and updates the actions.
  void SetReadOnly(bool value) override;
  virtual void UpdateActionState();
  void TableChanged();
  void DBItemDblClick(TkvDBItem*) {}

  void ActAddItemExecute(TkvAction* sender);
  void ActEditItemExecute(TkvAction* sender);
  void ActViewItemExecute(TkvAction* sender);
  void ActDeleteItemExecute(TkvAction* sender);
  void ActRefreshTableExecute(TkvAction* sender);
  void ActCopyExecute(TkvAction* sender);
  void ActPasteUpdate(TkvAction* sender);
  void ActPasteExecute(TkvAction* sender);
  void ActMultiDeleteExecute(TkvAction* sender);
  // The multi-delete dialog's apply step: deletes the rows, raises "Выберите элементы"
  // for none.
  void DeleteCheckedItems(const std::vector<TkvDBItem*>& items);
  // The rows the multi-delete dialog offers: every grid row not marked read-only.
  std::vector<TkvDBItem*> DeletableItems() const;

  void Update() override;

protected:
  TkvGridView* CreateTableControl() override;

private:
  int FUpdateCount = 0;
  bool FUpdatePending = false;
};
