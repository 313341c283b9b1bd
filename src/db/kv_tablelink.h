#pragma once
// What a table tells the consumers attached to it (data links). The table calls these
// only on the main thread when it was made there.

#include <vector>

class TkvDBItem;
class TkvTable;

// Kinds of row notifications, sent with the row and its index.
enum : int {
  lnkAdded = 0,
  lnkDeleted = 1,
  lnkChanged = 2,
  lnkEntered = 3,  // the row became current
  lnkLeaving = 4,  // the current row is left
};

// A message a caller sends through the table to whoever handles it first.
struct TkvClientMessage {
  TkvDBItem* Item = nullptr;
  int Code = 0;
  long long Param = 0;
  bool Handled = false;
};

class IkvTableLink {
public:
  virtual ~IkvTableLink() = default;

  // The table the link is attached to; the table sets it (none when detached).
  virtual TkvTable* LinkedTable() const = 0;
  virtual void SetLinkedTable(TkvTable* table) = 0;

  virtual void Notify(int kind, TkvDBItem* item, int index) = 0;
  virtual void Fill() = 0;
  virtual void Refresh() = 0;
  virtual void TableClosed() = 0;
  virtual void TableChanged() = 0;
  virtual void UpdateState() = 0;
  virtual void BeforeRefresh() = 0;
  virtual void AfterRefresh() = 0;
  // A link that keeps a current row of its own lets it go (being detached).
  virtual void DropCurrent() = 0;
  virtual void ClientNotification(TkvClientMessage& message) = 0;

  // Editing: a link through which a row is added may cancel the add; every link hears of
  // adds and deletes; an edit is offered to the links in turn (0 not handled,
  // 1 cancelled, 2 confirmed); a batch deletion comes as one list, rows still in the table.
  virtual void DoAdd(TkvDBItem* item, bool& cancel) {}
  virtual void ItemAdded(TkvDBItem* item) {}
  virtual void ItemDeleted(TkvDBItem* item) {}
  virtual int EditItem(TkvDBItem* item, bool& post) { return 0; }
  virtual void ItemsDeletedNotify(const std::vector<TkvDBItem*>& list) {}
};
