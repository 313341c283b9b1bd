#pragma once
// The program's table: an ordered collection of rows of one row class, bound to one
// server table or view through a connection and its statement templates, or kept in
// memory only. It keeps a current row and tells its attached links about every change.
//
// A table made on the main thread may be loaded on a worker: everything that reaches
// the links runs on the main thread (the worker waits for it). The table has no lock:
// never let two threads use one table at once.
//
// Loading and the stored forms live in kv_table.cpp, adding, editing, deleting and
// working copies in kv_tableedit.cpp, writing back to the server in kv_tablewrite.cpp.
// Adds and deletes are recorded in the undo history when one is recording; undo works
// on memory-only tables (a database table is edited through CreateCopy and MergeFrom).

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/kv_dbcollection.h"
#include "db/kv_dbitemtable.h"
#include "db/kv_tablelink.h"
#include "db/kv_tablesql.h"

class QIODevice;
class TKvTableEnum;
class TTableClipboard;
class TkvDBFields;
class TkvXMLDataSet;
class TkvXMLDBWriter;
class TkvXMLNode;
class TkvConnection;
class TkvQuery;

class TkvTable : public QObject, public IkvDBItemTable {
  Q_OBJECT
public:
  // Option bits
  enum : int {
    toAdd = 0,
    toEdit = 1,
    toDefault2 = 2,
    toCache = 3,
    toConfirmDelete = 4,
    toEditAfterAdd = 5,
    toPostAfterEdit = 6,
    toRefreshAfterPost = 7,
    toRefreshAfterDelete = 8,
    toRefreshAlways = 9,
    toModifiedOnly = 10,
    toKeepDeleted = 11,
    toAskModDate = 12,
    toNoModDate = 13,
    toCopyTable = 14,
    toCacheFile = 15,
    toVirtual = 16,
  };
  static constexpr uint32_t DefaultOptions = 0x57;
  // State bits
  enum : int {
    tsLoading = 0,
    tsRefreshing = 1,
    tsAdding = 2,
    tsEditing = 3,
    tsWritingXML = 4,
    tsReadingXML = 5,
    tsFromCache = 6,
    tsRefreshDeferred = 7,
    tsRefreshPending = 8,
    tsListChangePending = 9,
    tsClosing = 10,
  };

  // Memory-only tables are opened by AfterConstruction: call it once the table is built
  // (Create does).
  // Descendants give the same one-argument invokable constructor, so that CreateCopy
  // makes a table of their class.
  Q_INVOKABLE explicit TkvTable(QObject* owner = nullptr);
  TkvTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass = nullptr);
  ~TkvTable() override;
  virtual void AfterConstruction();

  // A table of class T (derived from TkvTable, constructible from an owner) after its
  // AfterConstruction.
  template <class T, class... Args>
  static std::unique_ptr<T> Create(Args&&... args) {
    auto table = std::make_unique<T>(std::forward<Args>(args)...);
    table->AfterConstruction();
    return table;
  }

  // ---- row reader interface ----
  TCollection* ItemCollection() override { return FItems.get(); }
  bool IsActive() const override { return FActive; }
  bool IsReadOnly() const override { return FReadOnly; }
  bool IsMemoryOnly() const override { return HasOption(toVirtual); }
  bool WritesModifiedOnly() const override { return HasOption(toModifiedOnly); }
  TkvEditHistory* GetHistory() const override { return FHistory; }
  void ItemModified(TkvDBItem* item) override;
  void ItemChanged(TkvDBItem* item) override;
  void ReadItemFields(TkvDBItem* item, TkvDataSet* dataSet) override {}
  // Inserts a new row or updates a stored one on the server; clears its new and
  // modified bits.
  void WriteItem(TkvDBItem* item) override;
  // DeleteItemEx(item, 0, false, confirm ? 0 : 2).
  bool DeleteItem(TkvDBItem* item, bool confirm) override;

  // ---- reading and state ----
  T_kv_DBCollection* Items() const { return FItems.get(); }
  TkvDBItem* GetItem(int index) const { return FItems->GetItem(index); }
  int GetCount() const { return FItems->Count(); }
  bool GetActive() const { return FActive; }
  bool IsVirtual() const { return IsMemoryOnly(); }
  bool IsUpdating() const { return FUpdateLevel > 0; }
  TTableSQL* GetSQL();
  TkvDBItem* FindByID(const QString& id) const;
  // The row at the stored index when its id is the stored one (letter case aside), else
  // FindByID; null for none.
  TkvDBItem* FindByIndexOrID(int index, const QString& id) const;
  TkvDBItem* FindItem(int index, const QString& id) const;
  TkvDBItem* FindByName(const QString& name) const;
  TkvDBItem* FindByMaster(const TkvDBItem* master) const;
  TkvDBItem* FindMaster(TkvDBItem* copy) const;
  TkvDBItem* Current() const { return FCurrent; }
  int GetCurrentIndex() const { return FCurrent ? FCurrent->Index() : -1; }
  void AddToList(std::vector<TkvDBItem*>& list) const;

  uint32_t Options() const { return FOptions.load(); }
  bool HasOption(int bit) const { return bit >= 0 && bit <= 16 && (FOptions.load() & (1u << bit)) != 0; }
  void SetOptions(uint32_t options) { FOptions = options & 0x1FFFFu; }
  uint16_t State() const { return FState.load(); }
  bool HasState(int bit) const { return bit >= 0 && bit <= 10 && (FState.load() & (1u << bit)) != 0; }
  bool MadeOnMainThread() const { return FMadeOnMainThread; }
  int UpdateLevel() const { return FUpdateLevel; }
  bool ListChangePending() const { return FListChangePending; }

  // ---- setup ----
  // The connection every statement of the table runs on (GetConnection).
  TkvConnection* Connection() const { return GetConnection(); }
  void SetConnection(TkvConnection* connection);
  // The table's own connection; a table that borrows its owner's overrides it.
  virtual TkvConnection* GetConnection() const { return FConnection; }
  const QString& TableName() const { return FTableName; }
  void SetTableName(const QString& name);
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& caption) { FCaption = caption; }
  const QString& CacheFileName() const { return FCacheFileName; }
  void SetCacheFileName(const QString& name);
  TkvDBItemClass ItemClass() const { return FItems->ItemClass(); }
  void SetItemClass(TkvDBItemClass itemClass);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  // Rows carrying large bytes load in binary format one at a time (see TkvCustomQuery).
  bool BinaryRows = false;
  void SetReadOnly(bool value) { FReadOnly = value; }
  void SetHistory(TkvEditHistory* history) { FHistory = history; }
  const QString& ModifiedDate() const { return FModifiedDate; }
  void AddLink(IkvTableLink* link);
  void RemoveLink(IkvTableLink* link);
  int LinkCount() const { return static_cast<int>(FLinks.size()); }

  // ---- life ----
  // Loads only when needed; markOnly only marks the table active.
  void Open(bool markOnly) override;
  void Load();
  void LoadFromCache();
  void Close();
  void Clear();
  void Refresh();
  // Refreshes when the server's date differs from ModifiedDate.
  bool RefreshIfChanged(const QString& date);
  bool RefreshIfOption(int bit);
  void CopyItemsFrom(TkvTable* table);
  void SetCount(int count);

  // ---- adding, editing, deleting (kv_tableedit.cpp) ----
  // Delete modes and confirm modes of DeleteItemEx.
  enum : int { dmDecide = 0, dmKeep = 1, dmFree = 2 };
  enum : int { cmByOption = 0, cmAsk = 1, cmNoAsk = 2 };
  // MergeFrom flags.
  enum : int { mfDeletions = 1, mfNewRows = 2, mfChangedRows = 4 };

  TkvDBItem* AddItem(bool edit = false, TkvDBItem* source = nullptr);
  // None when refused or cancelled (the table is then as before).
  TkvDBItem* AddItemEx(bool edit, TkvDBItem* source, IkvTableLink* link, TkvDBItem* copyFrom);
  TkvDBItem* AddCopyOf(TkvDBItem* item);
  bool EditItem(TkvDBItem* item);
  // True when the edit was confirmed.
  bool EditItemEx(TkvDBItem* item, bool checkOption, bool withHistory, IkvTableLink* link);
  bool DeleteItemEx(TkvDBItem* item, int mode, bool noHistory, int confirmMode);
  void DeleteItems(const std::vector<TkvDBItem*>& list, bool confirm);
  using TDeleteWhereMethod = std::function<void(TkvTable* sender, TkvDBItem* item, bool& remove)>;
  void DeleteWhere(const TDeleteWhereMethod& method);
  // Deletes inside the bracket wait and leave together at the outer EndDelete.
  void BeginDelete();
  void EndDelete();
  int DeleteLevel() const { return FDeleteLevel; }
  void RestoreDeleted(TkvDBItem* item, int index);
  // Where the current row goes when the row at index leaves.
  TkvDBItem* NextCurrentAfter(int index) const;
  // Rows deleted but kept (for undo or a later server delete); none until the first.
  T_kv_DBCollection* DeletedItems() const { return FDeletedItems.get(); }
  int DeletedCount() const { return FDeletedItems ? FDeletedItems->Count() : 0; }

  // ---- working copies (kv_tableedit.cpp) ----
  // A memory-only copy table of the same class; the caller owns it unless an owner does.
  TkvTable* CreateCopy(QObject* owner, bool withRows);
  void MergeFrom(TkvTable* copy, int flags);
  void ApplyFrom(TkvTable* table, bool useAssignItem);
  void ClearIDs(bool markNew);
  void MarkAllNew();

  // ---- clipboard (kv_tableedit.cpp) ----
  TTableClipboard* GetClipboard();
  bool IsClipboardEmpty() const;

  // ---- writing back (kv_tablewrite.cpp) ----
  void EnumItems(TKvTableEnum* visitor);
  void EnumDeletedItems(TKvTableEnum* visitor);
  // All rows or only new and modified ones, then (with deleted) the deletes of the
  // stored deleted rows, as one batch; the number of statements. Rows' bits stay.
  int WriteItems(bool all, bool withDeleted);
  // Server deletes of the kept rows as one batch, then the kept rows are freed.
  int ApplyDeletes();
  // Sends rows by binary COPY into TableName; the number of rows sent.
  int UploadByCopy(bool onlyNew, bool markStored, std::vector<TkvDBItem*>* list);
  // kind: 0 insert, 1 update, 2 delete; the empty text for an empty template.
  QString BuildSQL(int kind, TkvDBItem* item, TkvDBFields* fields);
  QString BuildDeleteSQL(TkvDBItem* item);

  // ---- current row and notifications ----
  void SetCurrent(TkvDBItem* item);
  void SetCurrentIndex(int index);
  void Sort();
  void BeginUpdate();
  void EndUpdate();
  void ListChanged();
  void ListChangedSync();
  void NotifyListChanged();
  void ClientNotification(TkvDBItem* item, int code, long long param);

  // ---- checks ----
  void CheckActive() const;
  void CheckWritable() const;
  void CheckConnection() const;
  void CheckTableName() const;
  void CheckOption(int bit, const QString& what) const;
  void CheckVirtual() const;

  // ---- table stream (calculation files) and XML forms ----
  // Header (magic, version 1, row count) then every row's own stream form.
  void SaveToStream(QIODevice* stream);
  // Created anew through a temporary file, so a failed write never leaves a cut file.
  void SaveToFile(const QString& fileName);
  // Appends the stream's rows as stored and unchanged rows (no links, no history). All
  // rows are read before any joins the table: a damaged stream adds none.
  void AppendFromStream(QIODevice* stream);
  // Replaces the rows by the stream's; the table is not marked active by it.
  void LoadFromStream(QIODevice* stream);

  // The XML form (cache files): nothing at all for a table without rows.
  void SaveToXMLStream(QIODevice* stream);
  // The rows as "Item" elements (one child element per field) into an open writer, inside
  // whatever elements the caller opened.
  void SaveToXML(TkvXMLDBWriter* writer);
  // Replaces the rows by those of an XML table; the table becomes active.
  void LoadFromXMLStream(QIODevice* stream);
  void LoadFromXMLNode(TkvXMLNode* node);
  static inline const QString CacheRootElement = QStringLiteral("RudodedTable");
  static inline const QString CacheModifiedAttribute = QStringLiteral("Modified");

  static constexpr uint32_t StreamMagic = 0xAAFFCBFAu;
  static constexpr int32_t StreamVersion = 1;

  // The server's modification date of the table (column "result"); on failure raises
  // or gives "".
  virtual QString GetModifiedDate(TkvQuery* query, bool raiseOnError);

  // Events; each is called only when set.
  std::function<void(TkvTable* sender)> OnUpdate;
  std::function<void(TkvTable* sender, TkvDBItem* a, TkvDBItem* b, int& result)> OnCompareItems;
  std::function<void(TkvTable* sender, TkvClientMessage& message)> OnClientNotification;
  std::function<void(TkvTable* sender, TkvDBItem* item, bool& cancel)> OnAdd;
  std::function<void(TkvTable* sender, TkvDBItem* item)> OnAdded;
  std::function<void(TkvTable* sender, TkvDBItem* item)> OnAfterEdit;
  std::function<void(TkvDBItem* item, int& result, bool& post)> OnEditItem;

protected:
  void SetState(int bit, bool on);
  void SetActive(bool value) { FActive = value; }
  // The statement with "$TABLE$" = TableName and every other variable taken from the
  // connection's variables (exact case); an unknown variable raises.
  QString FillTemplate(const QString& sqlTemplate) const;
  // Runs fn on the main thread when the table was made there; directly otherwise.
  void RunSync(const std::function<void()>& fn);
  void NotifyLinks(int kind, TkvDBItem* item, int index);
  void NotifyState();

  // Hooks
  virtual void DoListChanged() {}
  virtual void ClearingItems(T_kv_DBCollection* items) {}
  virtual void BeforeClear() {}
  virtual void AfterLoad() {}
  virtual void BeforeLoad() {}
  virtual void AfterRefresh() {}
  virtual void BeforeRefresh() {}
  virtual void CurrentChanged() {}
  virtual void UpdateStateChanged(bool entering) {}
  virtual void CompareItems(TkvDBItem* a, TkvDBItem* b, int& result);
  virtual void DoClientNotification(TkvClientMessage& message);
  // Reads every row of the query (none: nothing).
  virtual void LoadFromQuery(TkvQuery* query);
  // The cache file is the XML form. It is trusted while its "Modified" attribute equals
  // ModifiedDate (ignoring case; an empty ModifiedDate trusts it); an unusable file is
  // deleted and none of its rows stay.
  virtual bool LoadFromCacheFile(const QString& fileName);
  // Written through a temporary file; a table without rows writes nothing.
  virtual void SaveToCacheFile(const QString& fileName);
  virtual void DeleteCacheFile();
  // Editing hooks.
  virtual void BeforeAdd(bool& allow) {}
  virtual void DoAdd(TkvDBItem* item, bool& cancel);
  virtual void DoAdded(TkvDBItem* item);
  virtual void AfterDelete() {}
  // A row left the table (freed, deleted or moved); not while the table itself is freed.
  virtual void RowRemoved(TkvDBItem* row) {}
  virtual void BeforeDelete() {}
  virtual void DoAfterEdit(TkvDBItem* item);
  // Asks through the program's question handler (KvAskYesNo).
  virtual bool ConfirmDelete(TkvDBItem* item);
  // Writing hooks (kv_tablewrite.cpp).
  virtual void DeleteFromDB(TkvQuery* query, TkvDBItem* item);
  virtual int DoEditItem(TkvDBItem* item, bool& post);
  virtual void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields);
  // Frees the clipboard's list.
  void ClearClipboard();

private:
  void WatchItems();
  // Runs a change of many rows inside an update bracket that ends with a list change.
  void ChangeListInUpdate(const std::function<void()>& change);
  void FreeDeleted();
  void CloseSteps(bool clearing);
  // Every record of the open data set becomes a stored, unchanged row of `into`.
  void ReadXMLRows(TkvXMLDataSet* dataSet, T_kv_DBCollection* into);
  void FreeRows();
  void SortRows();
  void BeforeRefreshSync();
  void AfterRefreshSync();

  TkvConnection* FConnection = nullptr;
  std::unique_ptr<TTableSQL> FSQL;
  std::atomic<uint32_t> FOptions;
  // a loader thread loads a table while the main thread asks whether it is active or
  // loading
  std::atomic<uint16_t> FState{0};
  TkvDBItem* FCurrent = nullptr;
  QString FCacheFileName;
  QString FSavedCurrentID;
  QString FTableName;
  QString FCaption;
  QString FModifiedDate;
  std::unique_ptr<T_kv_DBCollection> FItems;
  TkvEditHistory* FHistory = nullptr;
  std::vector<IkvTableLink*> FLinks;
  std::atomic<bool> FActive{false};
  bool FSorted = false;
  bool FReadOnly = false;
  bool FMadeOnMainThread;
  bool FDestroying = false;
  int FUpdateLevel = 0;
  bool FListChangePending = false;
  std::unique_ptr<T_kv_DBCollection> FDeletedItems;
  std::vector<TkvDBItem*> FPendingDeletes;
  int FDeleteLevel = 0;
  std::unique_ptr<TTableClipboard> FClipboard;
  // Moves whenever every row is freed (close, refresh): pointers to rows taken before
  // are then dead.
  uint64_t FRowsGeneration = 0;
  QString FRefreshedEditID;  // the row an edit posted before its refresh freed it
};
