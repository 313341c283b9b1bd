/*
 * Holds the rows of one database table in memory and keeps the attached links informed about them.
 * Rows come from a server query, an XML cache file, an XML document or a binary stream; Load ties
 * the first two together by comparing modification dates. The state bits tell the other methods
 * what is going on: while loading or closing, changes of single rows are not reported, and between
 * BeginUpdate and EndUpdate they are gathered into one list refresh. Calls to links go through
 * RunSync, which moves them to the main thread when the table was made there. Memory-only tables
 * follow their own path: they are opened at once, and clearing leaves them active.
 */
#include "db/kv_table.h"

#include <vector>

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include "core/kv_crc32.h"
#include "core/kv_mainthread.h"
#include "core/kv_sort.h"
#include "core/kv_streamio.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tableclipboard.h"
#include "db/kv_xmldataset.h"
#include "db/kv_xmldbwriter.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "platform/sysutils.h"

namespace kv_table_impl {

// Moves every row of `from` to the end of `to`, keeping their order. Rows leave `from`
// from its back (no search, no shifting), so large loads stay linear; each row still
// joins `to` through its own SetCollection.
void MoveRows(T_kv_DBCollection& from, T_kv_DBCollection* to) {
  // The rows are noted first because detaching them changes the indexes of `from`.
  std::vector<TkvDBItem*> rows;
  rows.reserve(static_cast<size_t>(from.Count()));
  for (int i = 0; i < from.Count(); ++i) rows.push_back(from.GetItem(i));
  // The qualified call goes straight to the base class and passes over the row's own
  // SetCollection, which is called just once, when the row joins `to`.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) (*it)->TCollectionItem::SetCollection(nullptr);
  for (TkvDBItem* row : rows) row->SetCollection(to);
}

const QString NotActive = QStringLiteral("Таблица '%s' не активна.");
const QString ReadOnlyTable = QStringLiteral("Таблица '%s' доступна только для чтения");
const QString NoConnection = QStringLiteral("Для таблицы '%s' не установлен объект подключения.");
const QString NoTableName = QStringLiteral("Не указано имя таблицы");
const QString OptionMissing = QStringLiteral("Для таблицы '%s' опция '%s' не доступна.");
const QString NotOwnItem = QStringLiteral("Элемент не принадлежит таблице.");
const QString MustBeVirtual = QStringLiteral("Таблица '%s' должна быть виртуальной.");
const QString CountVirtualOnly = QStringLiteral("Установка количества элемента доступно только для виртуальных таблиц.");
const QString NoCacheFile = QStringLiteral("Для таблицы не указано имя файла кэша.");
const QString ModDateFailed = QStringLiteral("Ошибка получения даты изменения таблицы: ");
const QString NotSupported = QStringLiteral("Метод не поддерживается");
const QString WhatAdd = QStringLiteral("Добавление элемента");
const QString BadTableData = QStringLiteral("Ошибочные данные таблицы.");
const QString BadTableVersion = QStringLiteral("Версия данных таблицы не поддерживается.");
const QString FileCreateFailed = QStringLiteral("Не удалось создать файл '%s'.");

QString TitleOf(const TkvTable* t) {
  return t->Caption().isEmpty() ? t->TableName() : t->Caption();
}

}  // namespace kv_table_impl

TkvTable::TkvTable(QObject* owner) : TkvTable(owner, DefaultOptions) {}

// The mask keeps option bits 0 to 16, the same range that CheckOption tests. The creating thread
// is noted here because RunSync decides by it later.
TkvTable::TkvTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass)
    : QObject(owner),
      FOptions(options & 0x1FFFFu),
      FItems(std::make_unique<T_kv_DBCollection>(this, itemClass)),
      FMadeOnMainThread(IsMainThread()) {
  WatchItems();
}

// Has to be called again for each new collection put into FItems, or removed rows would stay in
// the clipboard and RowRemoved would no longer be called.
void TkvTable::WatchItems() {
  FItems->OnRowRemoved = [this](TkvDBItem* row) {
    if (FClipboard)
      FClipboard->Remove(row);
    if (!FDestroying)
      RowRemoved(row);
  };
}

// FDestroying is set first, so the row callback and ItemChanged stay quiet from here on. Links are
// detached while the rows' collection still exists, and the clipboard goes before the rows, so the
// callback finds it empty. Each RemoveLink shortens FLinks by one, which ends the loop.
TkvTable::~TkvTable() {
  FDestroying = true;
  try {
    if (FActive)
      CloseSteps(false);
  } catch (...) {
    // a destructor must not raise; the rows are freed below in any case
  }
  while (!FLinks.empty())
    RemoveLink(FLinks.back());
  FCurrent = nullptr;
  FClipboard.reset();
  FPendingDeletes.clear();
  FDeletedItems.reset();
  FItems.reset();
}

// A memory-only table is usable from here on without a separate Open, and Clear keeps it active.
void TkvTable::AfterConstruction() {
  if (IsMemoryOnly())
    Open(false);
}

// ---------------------------------------------------------------- checks

void TkvTable::CheckActive() const {
  if (!FActive)
    throw Exception(Format(kv_table_impl::NotActive, {kv_table_impl::TitleOf(this)}));
}

void TkvTable::CheckWritable() const {
  if (FReadOnly)
    throw Exception(Format(kv_table_impl::ReadOnlyTable, {kv_table_impl::TitleOf(this)}));
}

void TkvTable::CheckConnection() const {
  if (!GetConnection())
    throw Exception(Format(kv_table_impl::NoConnection,
                           {FTableName.isEmpty() ? ClassNameOf(this) : FTableName}));
}

void TkvTable::CheckTableName() const {
  if (FTableName.isEmpty())
    throw Exception(kv_table_impl::NoTableName);
}

// A bit outside 0 to 16 names no option and passes without an error.
void TkvTable::CheckOption(int bit, const QString& what) const {
  if (bit >= 0 && bit <= 16 && !HasOption(bit))
    throw Exception(Format(kv_table_impl::OptionMissing, {kv_table_impl::TitleOf(this), what}));
}

void TkvTable::CheckVirtual() const {
  if (!IsMemoryOnly())
    throw Exception(Format(kv_table_impl::MustBeVirtual, {ClassNameOf(this)}));
}

// ---------------------------------------------------------------- helpers

void TkvTable::SetState(int bit, bool on) {
  if (bit < 0 || bit > 10)
    return;
  // For bit 3 the mask is 8: switching on ORs 8 into the state, switching off ANDs it with 0xFFF7.
  // Both are single atomic steps, so two threads changing different bits do not lose each other's
  // change.
  const auto mask = static_cast<uint16_t>(1u << bit);
  if (on)
    FState.fetch_or(mask);
  else
    FState.fetch_and(static_cast<uint16_t>(~mask));
}

// Many callers capture locals by reference, so this relies on RunInMainThread returning only after
// fn has run. A nested call that is already on the main thread runs fn directly.
void TkvTable::RunSync(const std::function<void()>& fn) {
  if (FMadeOnMainThread && !IsMainThread())
    RunInMainThread(fn);
  else
    fn();
}

void TkvTable::NotifyLinks(int kind, TkvDBItem* item, int index) {
  if (FLinks.empty())
    return;
  RunSync([&] {
    // a link may detach itself while notified
    const std::vector<IkvTableLink*> links = FLinks;
    // The loop goes over a copy, and each link is looked up again in FLinks, so one detached by an
    // earlier notification is not called any more.
    for (IkvTableLink* link : links)
      if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
        link->Notify(kind, item, index);
  });
}

void TkvTable::NotifyState() {
  // called per row in bulk steps: nobody to tell, no thread check either
  if (!OnUpdate && FLinks.empty())
    return;
  RunSync([this] {
    if (OnUpdate)
      OnUpdate(this);
    const std::vector<IkvTableLink*> links = FLinks;
    for (IkvTableLink* link : links)
      link->UpdateState();
  });
}

// Variables come from the connection, apart from "$TABLE$", which takes this table's name. An
// empty table name raises at once, because Replace accepts no empty value; without a connection
// the list is empty and other variables stay unfilled.
QString TkvTable::FillTemplate(const QString& sqlTemplate) const {
  TSQLTemplateParser parser(sqlTemplate);
  const QStringList variables = GetConnection() ? GetConnection()->Variables() : QStringList();
  while (parser.Next()) {
    if (parser.Variable() == sqlvTable)
      parser.Replace(FTableName);
    else
      parser.ReplaceFrom(variables);  // an unfilled one raises at the next step
  }
  return parser.GetResult();
}

// Created on first request. LoadFromQuery tests FSQL for null, so a table that was never asked for
// it falls back to selecting the whole table.
TTableSQL* TkvTable::GetSQL() {
  if (!FSQL)
    FSQL = std::make_unique<TTableSQL>();
  return FSQL.get();
}

// ---------------------------------------------------------------- lookup

TkvDBItem* TkvTable::FindByID(const QString& id) const {
  // The hash rules out most rows with one integer comparison; the id is still compared, since two
  // ids can share a CRC. The search is linear and case-sensitive.
  const uint32_t hash = StringCRC32(id);
  for (int i = 0; i < FItems->Count(); ++i) {
    TkvDBItem* row = FItems->GetItem(i);
    if (row->GetIDHash() == hash && row->GetID() == id)
      return row;
  }
  return nullptr;
}

// The index is only a hint: it saves the search when the row there still has the id, compared here
// without regard to case.
TkvDBItem* TkvTable::FindByIndexOrID(int index, const QString& id) const {
  if (index >= 0 && index < FItems->Count()) {
    TkvDBItem* row = FItems->GetItem(index);
    if (row->GetID().compare(id, Qt::CaseInsensitive) == 0)
      return row;
  }
  return FindByID(id);
}

// Unlike FindByIndexOrID, an empty id means that the index alone decides. Index 2 with an empty id
// gives the third row; index 2 with id "7", where that row holds "5", goes on to FindByID("7").
TkvDBItem* TkvTable::FindItem(int index, const QString& id) const {
  if (FItems->Count() == 0)
    return nullptr;
  TkvDBItem* row = nullptr;
  if (index >= 0 && index < FItems->Count()) {
    row = FItems->GetItem(index);
    if (!id.isEmpty() && row->GetID().compare(id, Qt::CaseInsensitive) != 0)
      row = nullptr;
  }
  if (!row && !id.isEmpty())
    row = FindByID(id);
  return row;
}

TkvDBItem* TkvTable::FindByName(const QString& name) const {
  for (int i = 0; i < FItems->Count(); ++i) {
    TkvDBItem* row = FItems->GetItem(i);
    if (row->GetName().compare(name, Qt::CaseInsensitive) == 0)
      return row;
  }
  return nullptr;
}

TkvDBItem* TkvTable::FindByMaster(const TkvDBItem* master) const {
  // Without this test a null master would match the first row that has no master.
  if (!master)
    return nullptr;
  for (int i = 0; i < FItems->Count(); ++i) {
    TkvDBItem* row = FItems->GetItem(i);
    if (row->Master() == master)
      return row;
  }
  return nullptr;
}

TkvDBItem* TkvTable::FindMaster(TkvDBItem* copy) const {
  if (!copy)
    return nullptr;
  // The master pointer is used only while that row belongs to this table's present collection;
  // otherwise the row is looked up by id.
  if (TkvDBItem* master = copy->Master(); master && master->Collection() == FItems.get())
    return master;
  // a copy without id (a new row) has no master: never take some row without id for it
  const QString id = copy->GetID();
  return id.isEmpty() ? nullptr : FindByID(id);
}

void TkvTable::AddToList(std::vector<TkvDBItem*>& list) const {
  list.reserve(list.size() + static_cast<size_t>(FItems->Count()));
  for (int i = 0; i < FItems->Count(); ++i)
    list.push_back(FItems->GetItem(i));
}

// ---------------------------------------------------------------- setup

void TkvTable::SetConnection(TkvConnection* connection) {
  if (connection == FConnection)
    return;
  // An ordinary table is closed because its rows were read under the old setting. A memory-only
  // table keeps its rows. The table name and cache file setters follow the same rule.
  if (!IsMemoryOnly())
    Close();
  FConnection = connection;
}

void TkvTable::SetTableName(const QString& name) {
  if (name == FTableName)
    return;
  if (!IsMemoryOnly())
    Close();
  FTableName = name;
}

void TkvTable::SetCacheFileName(const QString& name) {
  if (name == FCacheFileName)
    return;
  if (!IsMemoryOnly())
    Close();
  FCacheFileName = name;
}

// A null class means plain TkvDBItem. Rows of the old class cannot stay, so the table is emptied
// before its collection is exchanged, and the new collection needs its callback again.
void TkvTable::SetItemClass(TkvDBItemClass itemClass) {
  if (!itemClass)
    itemClass = &kvMakeDBItem<TkvDBItem>;
  if (itemClass == FItems->ItemClass())
    return;
  if (IsMemoryOnly())
    Clear();
  else
    Close();
  FCurrent = nullptr;
  FItems = std::make_unique<T_kv_DBCollection>(this, itemClass);
  WatchItems();
}

// Switching sorting off leaves the rows in their present order.
void TkvTable::SetSorted(bool value) {
  if (value == FSorted)
    return;
  FSorted = value;
  if (FSorted)
    Sort();
}

void TkvTable::AddLink(IkvTableLink* link) {
  if (!link || link->LinkedTable() == this)
    return;
  // A link belongs to one table at a time, so it leaves the old one, with that table's closing
  // notifications, before it joins this one.
  if (TkvTable* other = link->LinkedTable())
    other->RemoveLink(link);
  FLinks.push_back(link);
  link->SetLinkedTable(this);
  RunSync([&] {
    // a table another thread is loading fills its links when the load hands its list over
    if (FActive && !HasState(tsLoading)) {
      link->Fill();
      SetCurrentIndex(GetCurrentIndex());
      if (FCurrent)
        link->Notify(lnkEntered, FCurrent, FCurrent->Index());
    }
    link->TableChanged();
    link->UpdateState();
  });
}

void TkvTable::RemoveLink(IkvTableLink* link) {
  const auto it = std::find(FLinks.begin(), FLinks.end(), link);
  if (!link || it == FLinks.end())
    return;
  RunSync([&] {
    link->DropCurrent();
    // The position is searched again, because DropCurrent runs foreign code that may have changed
    // FLinks since `it` was found.
    FLinks.erase(std::find(FLinks.begin(), FLinks.end(), link));
    link->SetLinkedTable(nullptr);
    if (FActive)
      link->TableClosed();
    link->TableChanged();
    link->UpdateState();
  });
}

// ---------------------------------------------------------------- life

void TkvTable::Open(bool markOnly) {
  // Opening a memory-only table always starts it afresh, even when it is active. The null query
  // makes the LoadFromQuery shown here return at once, so no connection is needed.
  if (IsMemoryOnly()) {
    Clear();
    FActive = true;
    LoadFromQuery(nullptr);
    NotifyState();
    return;
  }
  if (FActive)
    return;
  // Marks the table active without reading rows, for callers that fill it themselves.
  if (markOnly) {
    FActive = true;
    NotifyState();
    return;
  }
  Load();
}

void TkvTable::Load() {
  Close();
  const bool fromCache = HasState(tsFromCache);
  const bool useCache =
      !FCacheFileName.isEmpty() && (fromCache || HasOption(toCacheFile) || HasOption(toCache));
  std::unique_ptr<TkvQuery> query;
  // A load from the cache alone makes no query, so it works without a connection.
  if (!fromCache) {
    CheckConnection();
    query = std::make_unique<TkvQuery>(nullptr, GetConnection());
  }
  // Set before the rows arrive because SaveToCacheFile further down checks for an active table.
  // The catch block takes it back.
  FActive = true;
  SetState(tsLoading, true);
  try {
    if (!fromCache) {
      // The date must be known before the cache is read, since LoadFromCacheFile compares it with
      // the one in the file. With toNoModDate the date stays empty, and then a cache file of any
      // date is accepted.
      if (!HasOption(toNoModDate) && (HasOption(toAskModDate) || useCache))
        FModifiedDate = GetModifiedDate(query.get(), true);
      else
        FModifiedDate.clear();
    }
    BeforeLoad();
    bool cacheUsed = false;
    // A refresh skips the cache file and reads the server, then writes the file anew below.
    if (useCache && !HasState(tsRefreshing))
      cacheUsed = LoadFromCacheFile(FCacheFileName);
    // In a load from the cache alone the query is null, so an unusable file ends in an active
    // table without rows rather than in an error.
    if (!cacheUsed)
      LoadFromQuery(query.get());
    // Sorting comes before saving, so the cache file holds the rows in sorted order.
    if (FSorted)
      SortRows();
    if (useCache && !cacheUsed) {
      // an old file would otherwise be revived by a later load with the same date
      if (FItems->Count() == 0) {
        DeleteCacheFile();
      } else {
        // a cache that cannot be written must not fail the load
        try {
          SaveToCacheFile(FCacheFileName);
        } catch (const Exception&) {
          DeleteCacheFile();
        }
      }
    }
    AfterLoad();
    // Cleared before the links are refreshed, because ItemChanged reports nothing while this bit
    // is set.
    SetState(tsLoading, false);
    RunSync([this] { ListChanged(); });
  } catch (const std::exception& e) {
    SetState(tsLoading, false);
    const auto* own = dynamic_cast<const Exception*>(&e);
    // The text is taken from either kind of exception, so callers always get an Exception. FActive
    // is switched off before ListChanged, which therefore empties the links without choosing a
    // current row.
    const QString message = own ? own->Message() : QString::fromUtf8(e.what());
    FActive = false;
    RunSync([this] {
      FCurrent = nullptr;
      FreeRows();
      ListChanged();
    });
    throw Exception(message);
  }
}

void TkvTable::LoadFromCache() {
  if (FActive)
    return;
  if (FCacheFileName.isEmpty())
    throw Exception(kv_table_impl::NoCacheFile);
  // A missing file is no error: the table just stays closed.
  if (!QFile::exists(FCacheFileName))
    return;
  // Load reads this bit to leave out the query. It has to be reset on both ways out, or later
  // loads would never ask the server.
  SetState(tsFromCache, true);
  try {
    Load();
  } catch (...) {
    SetState(tsFromCache, false);
    throw;
  }
  SetState(tsFromCache, false);
}

void TkvTable::LoadFromQuery(TkvQuery* query) {
  if (!query)
    return;
  CheckConnection();
  // The statement is chosen in this order: the query's own text, the select text of FSQL, then a
  // select of the whole table, which needs a table name.
  QString sql = query->SQL().join(QStringLiteral("\r\n"));
  if (sql.isEmpty() && FSQL)
    sql = FSQL->Select();
  if (sql.isEmpty()) {
    CheckTableName();
    sql = sqlSelectTable;
  }
  // Both switches apply to this one statement and are reset right after it, so the query's later
  // statements run in the ordinary mode.
  query->BinaryResults = query->RowByRow = BinaryRows;
  query->ExecSQL(FillTemplate(sql));
  query->BinaryResults = query->RowByRow = false;
  if (!query->Active())
    return;
  const bool hasWrite = query->FieldExists(sqlFieldWrite);
  while (!query->Eof()) {
    TkvDBItem* row = FItems->AddItem();
    row->AfterConstruction();
    // A row becomes read-only only when the column exists and holds false; a missing column or
    // NULL leaves it writable.
    if (hasWrite && !query->IsNull(sqlFieldWrite) && !query->GetBool(sqlFieldWrite))
      row->SetState(TkvDBItem::isReadOnly, true);
    row->LoadFrom(query);
    query->Next();
  }
}

// A query passed in is closed again on success and on failure, so the caller can run its next
// statement on it. With raiseOnError false a failed statement gives the empty text, but a missing
// table name or connection raises in either case.
QString TkvTable::GetModifiedDate(TkvQuery* query, bool raiseOnError) {
  CheckTableName();
  CheckConnection();
  std::unique_ptr<TkvQuery> own;
  if (!query) {
    own = std::make_unique<TkvQuery>(nullptr, GetConnection());
    query = own.get();
  }
  QString result;
  try {
    query->ExecSQL(ReplaceSQLVariable(sqlTableModDate, sqlvTable, FTableName));
    if (query->Active() && !query->Eof())
      result = query->GetString(QStringLiteral("result"));
  } catch (const std::exception& e) {
    if (!own)
      query->Close();
    const auto* error = dynamic_cast<const Exception*>(&e);
    if (raiseOnError)
      throw Exception(kv_table_impl::ModDateFailed + (error ? error->Message() : QString::fromUtf8(e.what())));
    return QString();
  }
  if (!own)
    query->Close();
  return result;
}

// FCurrent is dropped first so that it never points at a freed row. The generation number grows
// with each call, so code that remembered it can tell that its row pointers are out of date.
void TkvTable::FreeRows() {
  FCurrent = nullptr;
  ++FRowsGeneration;
  FItems->Clear();
}

// The order matters: the current row is left and the links are told while the rows still exist,
// and the rows are freed after that. With clearing the table stays active and keeps its
// modification date; otherwise it ends up closed with no date. tsClosing silences ItemChanged
// meanwhile.
void TkvTable::CloseSteps(bool clearing) {
  SetState(tsClosing, true);
  try {
    if (clearing) {
      BeforeClear();
      SetCurrentIndex(-1);
    } else {
      FModifiedDate.clear();
      SetCurrent(nullptr);
    }
    const std::vector<IkvTableLink*> links = FLinks;
    for (IkvTableLink* link : links)
      link->TableClosed();
    ClearClipboard();
    ClearingItems(FItems.get());
    FreeRows();
    FActive = clearing;
    FreeDeleted();
    FPendingDeletes.clear();
    FDeleteLevel = 0;
    NotifyState();
  } catch (...) {
    SetState(tsClosing, false);
    throw;
  }
  SetState(tsClosing, false);
}

void TkvTable::Close() {
  if (!FActive)
    return;
  RunSync([this] { CloseSteps(false); });
}

// For an ordinary table clearing means closing, so it has to be opened again before use.
void TkvTable::Clear() {
  if (!IsMemoryOnly()) {
    Close();
    return;
  }
  RunSync([this] { CloseSteps(true); });
}

void TkvTable::BeforeRefreshSync() {
  SetState(tsRefreshing, true);
  // The id is kept instead of the pointer, because the reload frees all rows and makes new ones.
  if (FActive && FCurrent)
    FSavedCurrentID = FCurrent->GetID();
  const std::vector<IkvTableLink*> links = FLinks;
  for (IkvTableLink* link : links)
    link->BeforeRefresh();
  BeforeRefresh();
}

void TkvTable::AfterRefreshSync() {
  SetState(tsRefreshing, false);
  // If the row is gone after the reload, the choice made by ListChanged stays, normally the first
  // row.
  if (FActive && !FSavedCurrentID.isEmpty())
    if (TkvDBItem* row = FindByID(FSavedCurrentID))
      SetCurrent(row);
  FSavedCurrentID.clear();
  const std::vector<IkvTableLink*> links = FLinks;
  for (IkvTableLink* link : links)
    link->AfterRefresh();
  AfterRefresh();
}

void TkvTable::Refresh() {
  RunSync([this] { BeforeRefreshSync(); });
  try {
    Close();
    Open(false);
  } catch (...) {
    // Also needed after a failure: tsRefreshing would otherwise stay set and later loads would
    // pass over the cache file, and the links would wait for their closing call.
    RunSync([this] { AfterRefreshSync(); });
    throw;
  }
  RunSync([this] { AfterRefreshSync(); });
}

bool TkvTable::RefreshIfChanged(const QString& date) {
  // Any difference counts, not just a later date, since both are compared as plain text.
  if (date == FModifiedDate)
    return false;
  Refresh();
  return true;
}

bool TkvTable::RefreshIfOption(int bit) {
  if (!HasOption(toRefreshAlways) && !HasOption(bit))
    return false;
  // While refreshes are deferred the wish is only noted in tsRefreshPending, and the result is
  // false because nothing has been reloaded yet.
  if (HasState(tsRefreshDeferred)) {
    SetState(tsRefreshPending, true);
    return false;
  }
  Refresh();
  return true;
}

// Each row is created here and takes over the contents of its counterpart, so the source table
// keeps its own rows. The old rows of this table are dropped first.
void TkvTable::CopyItemsFrom(TkvTable* table) {
  if (!table || table == this)
    return;
  CheckVirtual();
  RunSync([this] { Clear(); });
  for (int i = 0; i < table->GetCount(); ++i) {
    TkvDBItem* row = FItems->AddItem();
    row->AfterConstruction();
    row->AssignItem(table->GetItem(i));
  }
  RunSync([this] { ListChanged(); });
}

void TkvTable::SetCount(int count) {
  if (!IsMemoryOnly())
    throw Exception(kv_table_impl::CountVirtualOnly);
  if (count < 0)
    count = 0;
  // The update bracket turns many row changes into one refresh of the links. Rows are added and
  // removed at the end: going from 5 to 3 deletes index 4, then index 3.
  BeginUpdate();
  try {
    while (GetCount() < count)
      AddItem(false, nullptr);
    while (GetCount() > count)
      DeleteItem(GetItem(GetCount() - 1), false);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvTable::DeleteCacheFile() {
  if (!FCacheFileName.isEmpty())
    QFile::remove(FCacheFileName);
}

// ---------------------------------------------------------------- current row, notifications

void TkvTable::SetCurrent(TkvDBItem* item) {
  if (item == FCurrent)
    return;
  if (item && item->Collection() != FItems.get())
    throw Exception(kv_table_impl::NotOwnItem);
  // The links hear about leaving while FCurrent is still the old row, and about entering once it
  // is the new one. Inside an update both are left out and EndUpdate reports the final row;
  // CurrentChanged is called in either case.
  if (!IsUpdating() && FCurrent)
    NotifyLinks(lnkLeaving, FCurrent, FCurrent->Index());
  FCurrent = item;
  if (!IsUpdating()) {
    NotifyLinks(lnkEntered, FCurrent, FCurrent ? FCurrent->Index() : -1);
    NotifyState();
  }
  CurrentChanged();
}

void TkvTable::SetCurrentIndex(int index) {
  SetCurrent(index >= 0 && index < FItems->Count() ? FItems->GetItem(index) : nullptr);
}

// Without a handler the result stays 0, so all rows count as equal.
void TkvTable::CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) {
  if (OnCompareItems)
    OnCompareItems(this, a, b, result);
}

void TkvTable::SortRows() {
  SortCollection(
      FItems.get(),
      [this](void*, TCollectionItem* a, TCollectionItem* b) {
        if (a == b)
          return 0;
        int result = 0;
        CompareItems(static_cast<TkvDBItem*>(a), static_cast<TkvDBItem*>(b), result);
        return result;
      },
      this);
}

void TkvTable::Sort() {
  if (!FActive)
    return;
  // Sorting only moves rows, so the same pointer is current afterwards. It is put back after a
  // failed comparison as well.
  TkvDBItem* current = FCurrent;
  FCurrent = nullptr;
  try {
    SortRows();
  } catch (...) {
    FCurrent = current;
    throw;
  }
  FCurrent = current;
  RunSync([this] {
    const std::vector<IkvTableLink*> links = FLinks;
    for (IkvTableLink* link : links)
      link->Refresh();
  });
}

void TkvTable::ItemChanged(TkvDBItem* item) {
  if (FDestroying || HasState(tsLoading) || HasState(tsClosing))
    return;
  // One refresh of the whole list at the end of the update replaces the single notifications.
  if (IsUpdating()) {
    FListChangePending = true;
    return;
  }
  // Index walks the rows: asked only when a link listens
  if (!FLinks.empty())
    NotifyLinks(lnkChanged, item, item ? item->Index() : -1);
}

void TkvTable::ItemModified(TkvDBItem* item) {
  ItemChanged(item);
  NotifyListChanged();
}

// Works apart from FListChangePending: this bit leads to DoListChanged, while that flag makes
// EndUpdate refresh the links.
void TkvTable::NotifyListChanged() {
  if (IsUpdating()) {
    SetState(tsListChangePending, true);
    return;
  }
  SetState(tsListChangePending, false);
  DoListChanged();
}

void TkvTable::ListChanged() {
  if (IsUpdating()) {
    FListChangePending = true;
    return;
  }
  FListChangePending = false;
  RunSync([this] {
    // Links rebuild their lists first and hear of the current row afterwards, so its index fits
    // what they hold. If no row is current, the first becomes so.
    const std::vector<IkvTableLink*> links = FLinks;
    for (IkvTableLink* link : links)
      link->Refresh();
    if (FActive && FItems->Count() > 0) {
      if (FCurrent)
        NotifyLinks(lnkEntered, FCurrent, FCurrent->Index());
      else
        SetCurrentIndex(0);
    }
    NotifyState();
  });
}

void TkvTable::ListChangedSync() {
  RunSync([this] { ListChanged(); });
}

void TkvTable::BeginUpdate() {
  if (++FUpdateLevel == 1)
    UpdateStateChanged(true);
}

void TkvTable::EndUpdate() {
  // An EndUpdate without its BeginUpdate is ignored, so the level never falls below zero.
  if (FUpdateLevel <= 0)
    return;
  if (--FUpdateLevel > 0)
    return;
  // ListChanged reports the current row itself. Without a pending refresh it is reported here,
  // because SetCurrent kept silent during the update.
  if (FListChangePending)
    RunSync([this] { ListChanged(); });
  else if (FCurrent)
    NotifyLinks(lnkEntered, FCurrent, FCurrent->Index());
  UpdateStateChanged(false);
  // Works only now that the level is back at zero; any earlier, NotifyListChanged would just set
  // the bit again.
  if (HasState(tsListChangePending))
    NotifyListChanged();
}

void TkvTable::DoClientNotification(TkvClientMessage& message) {
  if (OnClientNotification)
    OnClientNotification(this, message);
}

void TkvTable::ClientNotification(TkvDBItem* item, int code, long long param) {
  if (item && item->Collection() != FItems.get())
    throw Exception(kv_table_impl::NotOwnItem);
  TkvClientMessage message;
  message.Item = item;
  message.Code = code;
  message.Param = param;
  // The table's own handler comes first. If it marks the message as handled no link sees it, and
  // the first link to do so ends the round.
  DoClientNotification(message);
  if (message.Handled)
    return;
  RunSync([&] {
    const std::vector<IkvTableLink*> links = FLinks;
    for (IkvTableLink* link : links) {
      link->ClientNotification(message);
      if (message.Handled)
        break;
    }
  });
}

// ---------------------------------------------------------------- table stream

void TkvTable::SaveToStream(QIODevice* stream) {
  TkvStreamIO io(stream);
  // the header goes out in a single write
  char header[12];
  const uint32_t magic = qToLittleEndian(StreamMagic);
  const int32_t version = qToLittleEndian(StreamVersion);
  const int32_t count = qToLittleEndian(static_cast<int32_t>(FItems->Count()));
  // The 12 bytes are the magic number at 0, the version at 4 and the row count at 8, each
  // little-endian on any machine. The rows follow directly, in table order.
  memcpy(header, &magic, 4);
  memcpy(header + 4, &version, 4);
  memcpy(header + 8, &count, 4);
  io.WriteBuffer(header, sizeof header);
  for (int i = 0; i < FItems->Count(); ++i)
    FItems->GetItem(i)->SaveToStream(stream);
}

void TkvTable::SaveToFile(const QString& fileName) {
  // QSaveFile writes beside the target and replaces it on commit, so an error while saving leaves
  // the earlier file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(Format(kv_table_impl::FileCreateFailed, {fileName}));
  SaveToStream(&file);
  if (!file.commit())
    throw Exception(Format(kv_table_impl::FileCreateFailed, {fileName}));
}

// Adds to the rows already present; LoadFromStream clears them first.
void TkvTable::AppendFromStream(QIODevice* stream) {
  TkvStreamIO io(stream);
  char header[12];
  io.ReadBuffer(header, sizeof header);
  uint32_t magic;
  int32_t version;
  int32_t count;
  memcpy(&magic, header, 4);
  memcpy(&version, header + 4, 4);
  memcpy(&count, header + 8, 4);
  if (qFromLittleEndian(magic) != StreamMagic)
    throw Exception(kv_table_impl::BadTableData);
  if (qFromLittleEndian(version) != StreamVersion)
    throw Exception(kv_table_impl::BadTableVersion);
  count = qFromLittleEndian(count);
  if (count < 0)
    throw Exception(kv_table_impl::BadTableData);
  // Read aside: a stream that breaks off must leave no half-read rows in the table.
  // Nothing is reserved for the count: a damaged count ends at the first short read.
  T_kv_DBCollection read(this, FItems->ItemClass());
  for (int32_t i = 0; i < count; ++i) {
    TkvDBItem* row = read.AddItem();
    row->AfterConstruction();
    row->LoadFromStream(stream);
    // Rows from a stream count as stored ones, so the marks set while they were created and filled
    // are taken off.
    row->SetState(TkvDBItem::isModified, false);
    row->SetState(TkvDBItem::isNew, false);
  }
  kv_table_impl::MoveRows(read, FItems.get());
}

void TkvTable::LoadFromStream(QIODevice* stream) {
  // Within the bracket the calls of ListChanged only set a flag. The links are refreshed once, by
  // EndUpdate, when tsLoading is already off; this holds for the failure path too.
  BeginUpdate();
  try {
    RunSync([this] { Clear(); });
    SetState(tsLoading, true);
    BeforeLoad();
    AppendFromStream(stream);
    AfterLoad();
  } catch (...) {
    SetState(tsLoading, false);
    RunSync([this] {
      FCurrent = nullptr;
      FreeRows();
      ListChanged();
    });
    EndUpdate();
    throw;
  }
  SetState(tsLoading, false);
  RunSync([this] { ListChanged(); });
  EndUpdate();
}

// ---------------------------------------------------------------- XML form and cache file

void TkvTable::SaveToXMLStream(QIODevice* stream) {
  CheckActive();
  // An empty table writes nothing at all, not even a root element.
  if (FItems->Count() == 0)
    return;
  SetState(tsWritingXML, true);
  try {
    TkvXMLDataSet dataSet;
    dataSet.TableElement = CacheRootElement;
    dataSet.ItemElement = QStringLiteral("Item");
    // LoadFromCacheFile compares this attribute with the server's date to decide whether the file
    // is still good. "0" stands for an unknown date.
    dataSet.Attributes.append(CacheModifiedAttribute + u'=' +
                              (FModifiedDate.isEmpty() ? QStringLiteral("0") : FModifiedDate));
    dataSet.OpenWrite(stream);
    for (int i = 0; i < FItems->Count(); ++i) {
      dataSet.Append();
      FItems->GetItem(i)->WriteFields(dataSet.Fields());
      dataSet.EndRecord();
    }
    dataSet.Close();
  } catch (...) {
    SetState(tsWritingXML, false);
    throw;
  }
  SetState(tsWritingXML, false);
}

void TkvTable::SaveToXML(TkvXMLDBWriter* writer) {
  CheckActive();
  SetState(tsWritingXML, true);
  try {
    for (int i = 0; i < FItems->Count(); ++i) {
      // The writer uses one field set for all rows, so it is emptied before each row; otherwise
      // fields of the row before could remain in it.
      writer->Fields()->Clear();
      FItems->GetItem(i)->WriteFields(writer->Fields());
      writer->WriteRecord(QStringLiteral("Item"), false, false);
    }
  } catch (...) {
    SetState(tsWritingXML, false);
    throw;
  }
  SetState(tsWritingXML, false);
}

void TkvTable::SaveToCacheFile(const QString& fileName) {
  CheckActive();
  if (FItems->Count() == 0)
    return;
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(Format(kv_table_impl::FileCreateFailed, {fileName}));
  SaveToXMLStream(&file);
  if (!file.commit())
    throw Exception(Format(kv_table_impl::FileCreateFailed, {fileName}));
}

void TkvTable::ReadXMLRows(TkvXMLDataSet* dataSet, T_kv_DBCollection* into) {
  while (!dataSet->Eof()) {
    TkvDBItem* row = into->AddItem();
    row->AfterConstruction();
    row->LoadFromXML(dataSet);
    dataSet->Next();
  }
}

bool TkvTable::LoadFromCacheFile(const QString& fileName) {
  if (fileName.isEmpty() || !QFile::exists(fileName))
    return false;
  bool used = false;
  SetState(tsReadingXML, true);
  try {
    auto document = std::make_unique<TkvXMLDocument>();
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly) && document->LoadFromStream(&file)) {
      TkvXMLNode* root = document->Root();
      // The file is used when its root element has the expected name and its date equals the
      // table's. An empty table date accepts any file, which is how a load without asking the
      // server works.
      if (root && root->Name() == CacheRootElement &&
          (FModifiedDate.isEmpty() ||
           root->GetAttributeValue(CacheModifiedAttribute).compare(FModifiedDate, Qt::CaseInsensitive) == 0)) {
        // Read aside: a file that fails half way must add no rows (the server's follow).
        T_kv_DBCollection read(this, FItems->ItemClass());
        TkvXMLDataSet dataSet;
        // The data set takes over the document here, hence release.
        dataSet.OpenRead(document.release(), nullptr, TkvDataSet::dmTable);
        ReadXMLRows(&dataSet, &read);
        kv_table_impl::MoveRows(read, FItems.get());
        used = true;
      }
    }
  } catch (const std::exception&) {
    used = false;  // a cache failure is never the user's concern: the server is read
  }
  SetState(tsReadingXML, false);
  // A file that is damaged, outdated or foreign is deleted so that it is not tried again. The
  // QFile above went out of scope with the try block, so the file is no longer open at this point.
  if (!used)
    QFile::remove(fileName);
  return used;
}

// The table is closed before the document is read, so an unreadable document leaves it closed and
// empty.
void TkvTable::LoadFromXMLStream(QIODevice* stream) {
  Close();
  TkvXMLDocument document;
  // a document that breaks off is not taken for a shorter table
  if (!document.LoadFromStream(stream))
    return;
  if (TkvXMLNode* root = document.Root())
    LoadFromXMLNode(root);
}

void TkvTable::LoadFromXMLNode(TkvXMLNode* node) {
  Close();
  SetState(tsReadingXML, true);
  auto finish = [this] { SetState(tsReadingXML, false); };
  try {
    TkvXMLDataSet dataSet;
    dataSet.OpenNode(node);
    FActive = true;
    SetState(tsLoading, true);
    BeforeLoad();
    // The rows go straight into the table, unlike those of a cache file, because a failure here
    // empties the whole table anyway.
    ReadXMLRows(&dataSet, FItems.get());
    if (FSorted)
      SortRows();
    AfterLoad();
    SetState(tsLoading, false);
    RunSync([this] { ListChanged(); });
  } catch (...) {
    // no half-read table stays behind
    SetState(tsLoading, false);
    FActive = false;
    RunSync([this] {
      FCurrent = nullptr;
      FreeRows();
      ListChanged();
    });
    finish();
    throw;
  }
  finish();
}
