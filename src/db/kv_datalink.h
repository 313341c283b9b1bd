#pragma once
// Binds one table to one consumer (a grid, a tree, a combo box, a frame). The table tells
// the link about every change; the link filters the notifications, keeps its current row
// (the table's, or its own when independent) and passes them on through the overridable
// operations and the events below. Links are driven only on the main thread.
//
// The destructor detaches the link, but by then a descendant's overrides are gone: a
// descendant that must see its own TableClosed/Clear calls SetTable(nullptr) itself.

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "db/kv_tablelink.h"

class TkvDBItem;
class TkvTable;

class TkvDataLink : public QObject, public IkvTableLink {
public:
  explicit TkvDataLink(QObject* owner = nullptr);
  ~TkvDataLink() override;

  TkvTable* Table() const { return FTable; }
  void SetTable(TkvTable* table);
  bool GetActive() const;
  bool Independent() const { return FIndependent; }
  void SetIndependent(bool value);
  bool FollowTable() const { return FFollowTable; }
  void SetFollowTable(bool value);
  // Whether a fill or refresh that leaves no current row makes the first one current.
  bool SelectsFirst() const { return FSelectsFirst; }
  void SetSelectsFirst(bool value) { FSelectsFirst = value; }
  TkvDBItem* OwnCurrent() const { return FOwnCurrent; }
  TkvDBItem* NotifiedItem() const { return FNotifiedItem; }
  const QString& SavedID() const { return FSavedID; }

  TkvDBItem* GetCurrent() const;
  void SetCurrent(TkvDBItem* item);
  QString GetCurrentID() const;
  void Locate(const QString& id);
  void SelectFirst(bool onlyWhenNone);
  // Adding and editing through the table with this link as the asking one.
  TkvDBItem* Append();
  TkvDBItem* AppendChild(TkvDBItem* source);
  TkvDBItem* AppendCopy(TkvDBItem* copyFrom);
  bool EditCurrent();
  bool EditItem(TkvDBItem* item);
  bool DeleteCurrent();
  bool DeleteItem(TkvDBItem* item);
  // A batch deletion of the table: the rows are still in it.
  void ItemsDeletedNotify(const std::vector<TkvDBItem*>& list) override;

  // ---- what the table calls ----
  TkvTable* LinkedTable() const override { return FTable; }
  void SetLinkedTable(TkvTable* table) override { FTable = table; }
  void Notify(int kind, TkvDBItem* item, int index) override;
  void Fill() override;
  void Refresh() override;
  void TableClosed() override;
  void TableChanged() override;
  void UpdateState() override;
  void BeforeRefresh() override;
  void AfterRefresh() override;
  void DropCurrent() override { FOwnCurrent = nullptr; }
  void ClientNotification(TkvClientMessage& message) override;

  // ---- overridable operations ----
  virtual bool AcceptNotification(TkvDBItem* item, int kind);
  // First row after `item` that passes Filter and is not excluded, else the nearest one
  // before it.
  virtual TkvDBItem* FindNeighbour(TkvDBItem* item, const std::vector<TkvDBItem*>* excluded);
  virtual void BeginFill() {}
  virtual void EndFill() {}
  virtual void Clear();
  void DoAdd(TkvDBItem* item, bool& cancel) override;
  // Descendants call the base first, so that OnItemAdded is still raised.
  void ItemAdded(TkvDBItem* item) override;
  void ItemDeleted(TkvDBItem* item) override {}
  // 0 not handled, 1 cancelled, 2 confirmed.
  int EditItem(TkvDBItem* item, bool& post) override;
  virtual void SetCapacity(int count) {}
  virtual void InsertItem(TkvDBItem* item, int index);
  virtual void ItemsDeleted(const std::vector<TkvDBItem*>& list);
  // Free for descendants; nothing here calls it.
  virtual void Hook() {}
  virtual void DataEvent(int kind, TkvDBItem* item, int index) {}
  // A disabled link ignores fills and notifications.
  virtual bool IsEnabled() { return true; }
  virtual void CurrentChanged();
  virtual void CurrentChanging();
  virtual void Filter(TkvDBItem* item, bool& accept);

  // Events; each is called only when set.
  std::function<void(TkvDataLink* sender)> OnFilled;
  std::function<void(TkvDataLink* sender, TkvDBItem* item, int kind, bool& accept)> OnAcceptNotification;
  std::function<void(TkvTable* table, TkvDataLink* link)> OnFill;
  std::function<void(TkvTable* table)> OnClear;
  std::function<void(TkvDBItem* item, int index)> OnInsertItem;
  std::function<void(TkvDBItem* item, int& result, bool& post)> OnEditItem;
  std::function<void(TkvDataLink* sender)> OnUpdateState;
  std::function<void(TkvDataLink* sender)> OnCurrentChanged;
  std::function<void(TkvDataLink* sender)> OnCurrentChanging;
  std::function<void(TkvDataLink* sender, TkvDBItem* item, bool& accept)> OnFilter;
  std::function<void(TkvDataLink* sender)> OnBeforeRefresh;
  std::function<void(TkvDataLink* sender)> OnAfterRefresh;
  std::function<void(TkvDataLink* sender)> OnTableChanged;
  std::function<void(TkvTable* table, TkvDBItem* item, bool& cancel)> OnAdd;
  std::function<void(TkvDBItem* item, int index)> OnItemAdded;
  std::function<void(TkvTable* table, TkvClientMessage& message)> OnClientNotification;

protected:
  void SetOwnCurrent(TkvDBItem* item);
  // A link that is not independent lets every row pass without asking Filter.
  bool Passes(TkvDBItem* item);
  bool InTable(const TkvDBItem* item) const;

private:
  TkvTable* FTable = nullptr;
  bool FIndependent = false;
  bool FFollowTable = true;
  bool FSelectsFirst = true;
  TkvDBItem* FOwnCurrent = nullptr;
  TkvDBItem* FNotifiedItem = nullptr;
  QString FSavedID;
};
