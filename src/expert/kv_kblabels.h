#pragma once
// Labels of the knowledge base: the label list, the label tree (a label may stand under
// several parents), the labels of one labelled item, and the base of the four labelled
// kinds with its all-items and label modes and the per-label cache of loaded rows.
// Main thread only; the cache is not guarded.

#include <QPointer>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class T_kv_LabelOwnedItem;
class T_kv_LabelOwnedTable;

class T_kv_Label : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  void SetName(const QString& name) override;
  void DoAssign(TkvDBItem* source) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored rows), name
  void WriteFields(TkvDBFields* fields) override;
};

// Own templates: the statement is the template with the row's literals.
class T_kv_OwnTemplateTable : public TkvTable {
  Q_OBJECT
public:
  T_kv_OwnTemplateTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass);
  QString InsertSQL, UpdateSQL, DeleteSQL;

protected:
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
  // user, address, then the key fields of DeleteKeys
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
  // Adds the key fields after the operator fields; the row's id by default.
  virtual void DeleteKeys(TkvDBFields* fields, TkvDBItem* item);
};

class T_kv_LabelTable : public T_kv_OwnTemplateTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_LabelTable(QObject* owner = nullptr);
};

// One node of the label tree; its id is its own label's id.
class T_kv_LabelLink : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  T_kv_LabelLink* Parent = nullptr;
  QString Name;
  QString LabelFromOld, LabelToOld;
  bool Pseudo = false;
  bool ShowAll = false;

  const QString& LabelFrom() const { return FLabelFrom; }
  const QString& LabelTo() const { return FLabelTo; }
  void SetLabelFrom(const QString& id);
  void SetLabelTo(const QString& id);
  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  bool UsesSource() const override { return true; }
  TkvDBItem* GetReference() const override { return Parent; }
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;

private:
  friend class T_kv_LabelLinkTable;
  QString FLabelFrom, FLabelTo;
};

class T_kv_LabelLinkTable : public T_kv_OwnTemplateTable {
  Q_OBJECT
public:
  static inline const QString ShowAllName = QStringLiteral("Показать всё");
  static inline const QString NoLabelName = QStringLiteral("Без метки");
  Q_INVOKABLE explicit T_kv_LabelLinkTable(QObject* owner = nullptr);
  T_kv_LabelLink* Node(int index) const { return static_cast<T_kv_LabelLink*>(GetItem(index)); }

protected:
  // Builds the tree level by level; a row whose label is already on the path to the
  // root is skipped, so cyclic rows on the server still load.
  void LoadFromQuery(TkvQuery* query) override;
  void DeleteKeys(TkvDBFields* fields, TkvDBItem* item) override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;

private:
  T_kv_LabelLink* AddNode(TkvQuery* query, T_kv_LabelLink* parent);
};

// True when a node of the parent label has the child label among its ancestors (the
// link child under parent would close a cycle).
bool HasAncestorLabel(T_kv_LabelLinkTable* tree, const QString& parentLabel, const QString& childLabel);

// One label of one labelled item; its id is the label id.
class T_kv_OwnerLabel : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  QString OldLabelID;
  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  T_kv_LabelOwnedItem* GetOwnerItem() const;
  QString GetOwnerID() const;
  void SetLabelID(const QString& id);
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
};

class T_kv_OwnerLabelTable : public TkvTable {
  Q_OBJECT
public:
  static inline const QString NotOwnLabel = QStringLiteral("Метка не принадлежит таблице.");
  Q_INVOKABLE explicit T_kv_OwnerLabelTable(QObject* owner = nullptr);
  T_kv_LabelOwnedItem* OwnerItem = nullptr;
  T_kv_OwnerLabel* Label(int index) const { return static_cast<T_kv_OwnerLabel*>(GetItem(index)); }
  bool IsLabelFree(const QString& id) const;
  // Changes the label to a new id, or removes it for an empty id; see the cpp.
  bool ChangeLabel(T_kv_OwnerLabel* label, const QString& newID);

protected:
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
};

class T_kv_LabelOwnedItem : public TkvDBItem {
public:
  explicit T_kv_LabelOwnedItem(TCollection* collection = nullptr);
  ~T_kv_LabelOwnedItem() override;
  T_kv_OwnerLabelTable* Labels() const { return FLabels.get(); }
  // A row made while its table shows a label carries that label.
  void InitNew() override;

  // The label table's select with this row's id (after a load and after an insert).
  void BindLabels();

protected:
  // kind: ev, func, qu or kn (the server's label functions fn_kv_sys_label_to_<kind>_*).
  void SetLabelKind(const QString& kind, const QString& selectTemplate);

private:
  std::unique_ptr<T_kv_OwnerLabelTable> FLabels;
  QString FLabelSelect;
};

class T_kv_LabelOwnedTable : public TkvTable {
  Q_OBJECT
public:
  T_kv_LabelOwnedTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass);
  ~T_kv_LabelOwnedTable() override;

  QString AllSelect;
  QString LabelSelect;
  T_kv_LabelOwnedTable* AllItemsTwin = nullptr;
  T_kv_LabelOwnedTable* LabelTwin = nullptr;

  const QString& CurrentLabel() const { return FLabel; }
  bool LabelMode() const { return FLabelMode; }
  void SetLabel(const QString& id);
  void SetLabelMode(bool on);
  void ForgetLabel(const QString& id);
  void ForgetItem(const QString& id);
  using TkvTable::ItemChanged;
  void ItemChanged(const QString& id);
  bool TakeCachedLabel(bool take);
  void Reset();
  void ClearCache();
  bool IsLabelCached(const QString& id) const;
  int CachedLabelCount() const { return static_cast<int>(FCache.size()); }
  // While an editor of one of the rows is open, a Reset waits until the last such
  // editor lets go (the rows it would free are being edited). See TkvKbRowEditLock.
  void BeginRowEdit() { ++FRowEdits; }
  void EndRowEdit();
  int RowEditCount() const { return FRowEdits; }
  bool ResetPending() const { return FResetPending; }
  // Closes without keeping the rows.
  void CloseNoCache();

protected:
  void ClearingItems(T_kv_DBCollection* items) override;
  void BeforeRefresh() override;
  void LoadFromQuery(TkvQuery* query) override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
  // A cached label reopens with the stamp it was loaded with, without asking the server.
  QString GetModifiedDate(TkvQuery* query, bool raiseOnError) override;

private:
  struct TCachedList {
    QString Stamp;
    std::unique_ptr<T_kv_DBCollection> Rows;
  };
  int CacheIndex(const QString& id) const;

  QString FLabel;
  QString FLoadedStamp;
  bool FLabelMode = false;
  bool FNoCacheClose = false;
  bool FDestroying = false;
  int FRowEdits = 0;
  bool FResetPending = false;
  std::vector<std::pair<QString, TCachedList>> FCache;
};

// Held by an editor for as long as it edits a row of a labelled table (nothing for a
// row of any other table, or of none).
class TkvKbRowEditLock {
public:
  explicit TkvKbRowEditLock(TkvDBItem* item);
  ~TkvKbRowEditLock();
  TkvKbRowEditLock(const TkvKbRowEditLock&) = delete;
  TkvKbRowEditLock& operator=(const TkvKbRowEditLock&) = delete;
  T_kv_LabelOwnedTable* Table() const { return FTable.data(); }

private:
  QPointer<T_kv_LabelOwnedTable> FTable;
};
