#pragma once
// A tools frame around a tree; TFr_kv_DBTreeControl binds the tree to a table.

#include <QString>

#include "ui/kv_fr_tools.h"

class QTreeView;
class TkvDBItem;
class TkvTable;
class T_kv_DBTreeView;
class T_kv_TreeViewDataLink;
struct QMetaObject;

class TFr_kv_TreeControl : public TFr_kv_ToolsControl {
  Q_OBJECT
public:
  explicit TFr_kv_TreeControl(QWidget* parent = nullptr);
  QTreeView* TreeControl() const { return FTreeControl; }

protected:
  virtual QTreeView* CreateTreeControl();
  // Makes the tree (once) and puts it into the container.
  void InitTreeControl();

private:
  QTreeView* FTreeControl = nullptr;
};

// A tree over a table with add, edit, delete, view and refresh.
class TFr_kv_DBTreeControl : public TFr_kv_TreeControl {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_DBTreeControl(QWidget* parent = nullptr);
  ~TFr_kv_DBTreeControl() override;

  TkvToolButton* BtnAdd = nullptr;
  TkvToolButton* BtnEdit = nullptr;
  TkvToolButton* BtnDelete = nullptr;
  TkvToolButton* BtnView = nullptr;
  TkvToolButton* BtnRefresh = nullptr;

  // The item editor frame class; none leaves editing to the table.
  const QMetaObject* EditorClass = nullptr;
  QString EditCaption;

  T_kv_TreeViewDataLink* GetDataLink() const;
  T_kv_DBTreeView* GetTreeView() const;
  TkvTable* GetTable() const;
  void SetTable(TkvTable* table);
  TkvDBItem* GetCurrent() const;
  QString GetCurrentId() const;
  void OpenTable();
  bool OwnReadOnly() const { return FOwnReadOnly; }
  virtual void SetOwnReadOnly(bool value) { FOwnReadOnly = value; }

  void Update() override;
  void ActAddExecute(TkvAction* sender);
  void ActEditExecute(TkvAction* sender);
  void ActDeleteExecute(TkvAction* sender);
  void ActViewExecute(TkvAction* sender);
  void ActRefreshExecute(TkvAction* sender);
  // result: 2 confirmed, 1 cancelled; untouched without an editor class.
  void EditTreeItem(TkvDBItem* item, int& result, bool& post);

protected:
  QTreeView* CreateTreeControl() override;

private:
  bool FOwnReadOnly = false;
};
