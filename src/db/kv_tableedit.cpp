/*
 * Adds, edits and deletes the rows of a table and merges working copies back into it, keeping the
 * undo history, the attached links and the current row in step. AddItem, EditItem and DeleteItem
 * pass into their Ex variants, which check the table, open an undo block where one applies, work
 * on the row, tell the links and close or cancel the block. Between BeginDelete and EndDelete,
 * deletes that do not free the row at once are queued in FPendingDeletes and carried out together
 * when the outermost level ends. A kept row moves from FItems to FDeletedItems, so its
 * Collection() tells whether it is still in the table.
 */
#include "db/kv_table.h"

#include <algorithm>

#include "core/kv_history.h"
#include "core/kv_mainthread.h"
#include "core/kv_question.h"
#include "db/kv_query.h"
#include "db/kv_tableclipboard.h"
#include "platform/sysutils.h"

namespace kv_tableedit_impl {

const QString NotOwnItem = QStringLiteral("Элемент не принадлежит таблице.");
const QString WhatAdd = QStringLiteral("Добавление элемента");
const QString WhatEdit = QStringLiteral("Редактирование элемента");
const QString ConfirmText = QStringLiteral("Вы действительно хотите удалить элемент '%s'?");
const QString ConfirmCaption = QStringLiteral("Удаление элемента");

// Clears a table state bit when the scope ends, however it ends.
class StateScope {
public:
  // Takes a bit number, not a mask: bit 3 gives the mask 8. The atomic fetch_or and fetch_and
  // leave the other bits alone even if another thread changes them meanwhile. Nothing counts
  // nested scopes, so the first one to end clears the bit.
  StateScope(std::atomic<uint16_t>& state, int bit) : FState(state), FMask(static_cast<uint16_t>(1u << bit)) {
    FState.fetch_or(FMask);
  }
  ~StateScope() { FState.fetch_and(static_cast<uint16_t>(~FMask)); }
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

private:
  std::atomic<uint16_t>& FState;
  uint16_t FMask;
};

// A block for the edit when the history records. An undo started meanwhile on another
// thread refuses the block: the edit then goes unrecorded, as if it had begun a moment later.
TkvHistoryBlock* OpenBlock(TkvEditHistory* history) {
  if (!KvHistoryRecords(history))
    return nullptr;
  // Only a KvHisException means "not recorded"; anything else passes to the caller. CloseBlock and
  // CancelQuietly both accept the null returned here.
  try {
    return history->BeginBlock();
  } catch (const KvHisException&) {
    return nullptr;
  }
}

// Closes the edit's undo block and forgets it, also when closing raises.
void CloseBlock(TkvEditHistory* history, TkvHistoryBlock*& block) {
  if (!block)
    return;
  // The caller's pointer is cleared before EndBlock runs. If EndBlock raises, the caller's handler
  // then finds null and does not cancel a block that was already being closed.
  TkvHistoryBlock* open = block;
  block = nullptr;
  history->EndBlock(open, true);
}

// Cancels an open undo block; a failure there must not hide the error being reported.
void CancelQuietly(TkvEditHistory* history, TkvHistoryBlock*& block) {
  if (!block)
    return;
  TkvHistoryBlock* open = block;
  block = nullptr;
  try {
    history->CancelBlock(open, true);
  } catch (...) {
  }
}

}  // namespace kv_tableedit_impl

// ---------------------------------------------------------------- hooks

void TkvTable::DoAdd(TkvDBItem* item, bool& cancel) {
  // The handler may set cancel; AddItemEx then skips the link and the editor and takes the row
  // back.
  if (OnAdd)
    OnAdd(this, item, cancel);
}

void TkvTable::DoAdded(TkvDBItem* item) {
  if (OnAdded)
    OnAdded(this, item);
}

void TkvTable::DoAfterEdit(TkvDBItem* item) {
  if (OnAfterEdit)
    OnAfterEdit(this, item);
}

bool TkvTable::ConfirmDelete(TkvDBItem* item) {
  return KvAskYesNo(Format(kv_tableedit_impl::ConfirmText, {item->GetDisplayName()}),
                    kv_tableedit_impl::ConfirmCaption);
}

// ---------------------------------------------------------------- adding

TkvDBItem* TkvTable::AddItem(bool edit, TkvDBItem* source) {
  return AddItemEx(edit, source, nullptr, nullptr);
}

// The row is put into FItems first and the questions come afterwards, so the hook, the link and
// the editor all work on a real row, and a refusal has to remove it through takeBack. Returns null
// when BeforeAdd, the hook, the link or the editor refuses.
TkvDBItem* TkvTable::AddItemEx(bool edit, TkvDBItem* source, IkvTableLink* link, TkvDBItem* copyFrom) {
  using namespace kv_tableedit_impl;
  CheckActive();
  CheckWritable();
  CheckOption(toAdd, WhatAdd);
  bool allow = true;
  BeforeAdd(allow);
  if (!allow)
    return nullptr;

  // SetCurrent(row) below replaces the current row, so the old one is kept here for takeBack.
  TkvDBItem* remembered = FCurrent;
  TkvEditHistory* history = GetHistory();
  TkvHistoryBlock* block = nullptr;
  TkvDBItem* row = nullptr;
  StateScope adding(FState, tsAdding);

  // Takes the row away again and brings the old current row back.
  auto takeBack = [&] {
    // With an undo block, cancelling it is what reverses the add. Without one the row is deleted
    // directly: freed, unrecorded and with no question to the user.
    if (block) {
      CancelQuietly(history, block);
      // the undone add kept the row for a redo that can no longer come
      if (row && FDeletedItems && row->Collection() == FDeletedItems.get())
        delete row;
    } else if (row && row->Collection() == FItems.get()) {
      try {
        DeleteItemEx(row, dmFree, true, cmNoAsk);
      } catch (...) {
        // freed below: neither current nor shown by a link any more
        try {
          if (FCurrent == row) SetCurrent(nullptr);
          NotifyLinks(lnkDeleted, row, row->Index());
        } catch (...) {
        }
        delete row;
      }
    }
    row = nullptr;
    // A remembered row that has meanwhile moved to FDeletedItems must not become current again.
    if (remembered && remembered->Collection() == FItems.get())
      SetCurrent(remembered);
  };

  try {
    row = FItems->AddItem();
    // Stays set until the editor has finished. EditItemEx reads it so that a confirmed add is not
    // turned into a cancelled one for lack of modifications.
    row->SetState(TkvDBItem::isAdding, true);
    row->AfterConstruction();
    block = OpenBlock(history);
    if (block)
      row->CreateHistoryItem(history, TkvDBItem::hkAdd);
    if (HasOption(toCopyTable))
      row->SetState(TkvDBItem::isCopy, true);
    if (row->UsesSource() && source)
      row->SetReference(source);
    // InitNew runs before AssignItem, so that values copied from copyFrom are laid over the
    // initial ones and not the reverse.
    row->InitNew();
    if (copyFrom)
      row->AssignItem(copyFrom);

    bool cancel = false;
    DoAdd(row, cancel);
    if (!cancel && link)
      RunSync([&] { link->DoAdd(row, cancel); });
    if (!cancel) {
      NotifyLinks(lnkAdded, row, row->Index());
      SetCurrent(row);
      if (edit && HasOption(toEditAfterAdd)) {
        // Posting inside the editor can refresh the table and free this row. A changed generation,
        // say 7 before and 8 after, means the pointer is dead, and the row must be looked up by
        // the ID that EditItemEx stored before refreshing.
        const uint64_t generation = FRowsGeneration;
        // No separate check of toEdit, because the add was already allowed, and no separate
        // history, because the add's own block covers the edit.
        cancel = !EditItemEx(row, false, false, link);
        if (!cancel && generation != FRowsGeneration) {
          // the posted row was read again by a refresh: the reloaded one is the result
          row = FRefreshedEditID.isEmpty() ? nullptr : FindByID(FRefreshedEditID);
          // The old current row belonged to the rows that were read anew, so takeBack must not
          // touch its pointer.
          remembered = nullptr;
          if (!row) {
            NotifyState();
            return nullptr;
          }
        }
      }
    }
    row->SetState(TkvDBItem::isAdding, false);
    if (cancel) {
      takeBack();
      NotifyState();
      return nullptr;
    }
    DoAdded(row);
    if (!FLinks.empty())
      RunSync([&] {
        // The loop runs over a copy because a link attached or detached during a call would
        // invalidate iterators into FLinks. The other link loops here do the same.
        const std::vector<IkvTableLink*> links = FLinks;
        for (IkvTableLink* each : links)
          each->ItemAdded(row);
      });
    CloseBlock(history, block);
    NotifyListChanged();
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    takeBack();
    NotifyState();
    // Callers get the original text but not the original type: every std::exception leaves here as
    // Exception.
    throw Exception(message);
  }
  NotifyState();
  return row;
}

// Asking twice for the same item gives one row, since a row that already has it as master is
// returned as it is. Returns null when the add is refused.
TkvDBItem* TkvTable::AddCopyOf(TkvDBItem* item) {
  if (TkvDBItem* copy = FindByMaster(item))
    return copy;
  TkvDBItem* row = AddItem(false, nullptr);
  if (row && item)
    row->CopyFrom(item);
  return row;
}

// ---------------------------------------------------------------- editing

bool TkvTable::EditItem(TkvDBItem* item) {
  if (!item)
    throw Exception(kv_tableedit_impl::NotOwnItem);
  return EditItemEx(item, true, true, nullptr);
}

// The edit is offered to the given link, then to DoEditItem, then to the remaining links, until
// one returns something other than 0. If the first two return 0 and the next link returns 2, no
// further link is asked. Only a final 2 gives true; when nobody handles the edit the result stays
// 0, and an add that asked for it takes its row back.
bool TkvTable::EditItemEx(TkvDBItem* item, bool checkOption, bool withHistory, IkvTableLink* link) {
  using namespace kv_tableedit_impl;
  CheckActive();
  CheckWritable();
  StateScope editing(FState, tsEditing);
  if (checkOption)
    CheckOption(toEdit, WhatEdit);
  if (!item || item->Collection() != FItems.get())
    throw Exception(NotOwnItem);

  TkvEditHistory* history = withHistory ? GetHistory() : nullptr;
  TkvHistoryBlock* block = OpenBlock(history);
  int result = 0;
  try {
    // Only the starting value: a link receives post by reference and can change whether the row is
    // posted.
    bool post = HasOption(toPostAfterEdit);
    RunSync([&] {
      if (link)
        result = link->EditItem(item, post);
      if (result == 0)
        result = DoEditItem(item, post);
      const std::vector<IkvTableLink*> links = FLinks;
      for (IkvTableLink* each : links) {
        if (result != 0)
          break;
        if (each != link)
          result = each->EditItem(item, post);
      }
    });
    // an add's editor may have stored the row itself: a confirmed add stays an add
    if (result == 2 && HasOption(toModifiedOnly) && !item->HasState(TkvDBItem::isNew) &&
        !item->HasState(TkvDBItem::isModified) && !item->HasState(TkvDBItem::isAdding))
      result = 1;
    if (result == 2) {
      DoAfterEdit(item);
      // Closed before Post, so if posting fails the handler below finds no open block and the edit
      // stays in the history.
      CloseBlock(history, block);
      if (post)
        item->Post();
      bool refreshed = false;
      if (HasOption(toPostAfterEdit)) {
        // Must be stored before the refresh, which frees the row. AddItemEx uses it to find the
        // reloaded one.
        FRefreshedEditID = item->GetID();
        refreshed = RefreshIfOption(toRefreshAfterPost);  // frees the row when it refreshes
      }
      // After a refresh item points to a freed row, so only an unrefreshed one may be passed to
      // the links.
      if (!refreshed) {
        NotifyLinks(lnkChanged, item, item->Index());
        NotifyState();
      }
    } else {
      CancelQuietly(history, block);
    }
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    CancelQuietly(history, block);
    throw Exception(message);
  }
  return result == 2;
}

// ---------------------------------------------------------------- deleting

bool TkvTable::DeleteItem(TkvDBItem* item, bool confirm) {
  // dmDecide leaves keeping or freeing to DeleteItemEx. Passing confirm as true asks the user only
  // if toConfirmDelete is set; false never asks.
  return DeleteItemEx(item, dmDecide, false, confirm ? cmByOption : cmNoAsk);
}

// With five rows and index 2, the result is row 3; if row 3 is being deleted it is row 4, and if
// both are, row 1. Null means no row is left to become current.
TkvDBItem* TkvTable::NextCurrentAfter(int index) const {
  // The next row, else the previous one; rows on their way out (a delete that takes others
  // along) are passed over.
  for (int i = index + 1; i < FItems->Count(); ++i)
    if (!FItems->GetItem(i)->HasState(TkvDBItem::isDeleting))
      return FItems->GetItem(i);
  for (int i = index - 1; i >= 0; --i)
    if (!FItems->GetItem(i)->HasState(TkvDBItem::isDeleting))
      return FItems->GetItem(i);
  return nullptr;
}

// False means a null item or a refused question. True also covers a row that was merely queued.
// After true the caller's pointer may be dead: a freed row is gone, a kept one sits in
// FDeletedItems.
bool TkvTable::DeleteItemEx(TkvDBItem* item, int mode, bool noHistory, int confirmMode) {
  using namespace kv_tableedit_impl;
  if (!item)
    return false;
  CheckActive();
  CheckWritable();
  // a row never stored goes without the server
  if (!IsMemoryOnly() && !item->HasState(TkvDBItem::isNew))
    CheckConnection();
  if (item->Collection() != FItems.get())
    throw Exception(NotOwnItem);
  // Already queued: success is reported without a second entry, which would make EndDelete handle
  // the same row twice.
  if (item->PendingDelete())
    return true;

  TkvEditHistory* history = GetHistory();
  bool withHistory = !noHistory && KvHistoryRecords(history);
  // This state overrides even an explicit dmKeep.
  if (item->HasState(TkvDBItem::isDiscardOnDelete)) {
    mode = dmFree;
    withHistory = false;
  }
  // A recorded delete keeps the row object, so history and freeing exclude each other. With
  // dmDecide and toKeepDeleted off, a recording history still gives dmKeep; without history the
  // result is dmFree. An explicit dmFree turns the recording off below.
  if (mode != dmKeep && mode != dmFree)
    mode = HasOption(toKeepDeleted) || withHistory ? dmKeep : dmFree;
  if (mode == dmFree)
    withHistory = false;

  // Set before anything else happens to the row, so that NextCurrentAfter passes over it from now
  // on.
  item->SetState(TkvDBItem::isDeleting, true);
  // A queued row stays in FItems; the question and the undo block below are not reached for it.
  // Rows to be freed are not queued but go at once, even inside a BeginDelete bracket.
  if (FDeleteLevel > 0 && mode != dmFree) {
    FPendingDeletes.push_back(item);
    item->SetPendingDelete(true);
    return true;
  }
  if (confirmMode != cmAsk && confirmMode != cmNoAsk)
    confirmMode = HasOption(toConfirmDelete) ? cmAsk : cmNoAsk;
  if (confirmMode == cmAsk && !ConfirmDelete(item)) {
    // a refused delete leaves the row as it was
    item->SetState(TkvDBItem::isDeleting, false);
    return false;
  }

  TkvHistoryBlock* block = withHistory ? OpenBlock(history) : nullptr;
  bool serverDelete = false;
  try {
    if (block)
      item->CreateHistoryItem(history, TkvDBItem::hkDelete);
    BeforeDelete();
    // A memory-only table calls DeleteFromDB without a query. In a server table only a stored row
    // that is being freed is deleted from the database here; a kept row just changes collection.
    if (IsMemoryOnly()) {
      DeleteFromDB(nullptr, item);
    } else if (!item->HasState(TkvDBItem::isNew) && mode == dmFree) {
      TkvQuery query(nullptr, GetConnection());
      DeleteFromDB(&query, item);
      serverDelete = true;
    }
    // Read while the row is still in FItems, because the links are told the place it had.
    const int index = item->Index();
    if (item == FCurrent)
      SetCurrent(NextCurrentAfter(index));
    NotifyLinks(lnkDeleted, item, index);
    item->DoDeleting();
    item->SetState(TkvDBItem::isDeleted, true);
    RunSync([&] {
      const std::vector<IkvTableLink*> links = FLinks;
      for (IkvTableLink* each : links)
        each->ItemDeleted(item);
    });
    // Rows the deleting took along may have made this one current again.
    if (item == FCurrent)
      SetCurrent(NextCurrentAfter(item->Index()));
    if (mode == dmKeep) {
      if (!FDeletedItems)
        FDeletedItems = std::make_unique<T_kv_DBCollection>(this, FItems->ItemClass());
      item->SetCollection(FDeletedItems.get());
    } else {
      delete item;
    }
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    CancelQuietly(history, block);
    // A row that survived the failure must lose the mark, or NextCurrentAfter would go on skipping
    // it.
    if (item->Collection() == FItems.get())
      item->SetState(TkvDBItem::isDeleting, false);
    throw Exception(message);
  }

  // The row is gone: the undo step is closed whatever the follow-up does.
  TkvHistoryBlockGuard closing(history, block);
  if (serverDelete)
    RefreshIfOption(toRefreshAfterDelete);
  NotifyState();
  AfterDelete();
  NotifyListChanged();
  closing.Close();
  return true;
}

void TkvTable::DeleteItems(const std::vector<TkvDBItem*>& list, bool confirm) {
  if (list.empty())
    return;
  const bool bracket = list.size() > 1;
  if (bracket)
    BeginUpdate();
  try {
    // A refresh between two deletes would free rows the list still points to. It is held back by
    // this state and done once at the end.
    kv_tableedit_impl::StateScope deferred(FState, tsRefreshDeferred);
    // Runs backwards so that, for a list in table order, deleting a row does not shift the ones
    // still to come: of rows 2, 5 and 7, row 7 goes first.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      DeleteItem(*it, confirm);
  } catch (...) {
    if (bracket)
      EndUpdate();
    throw;
  }
  if (bracket)
    EndUpdate();
  // Reached after the scope above has cleared tsRefreshDeferred and the update bracket is closed,
  // so this refresh is no longer held back.
  if (HasState(tsRefreshPending)) {
    SetState(tsRefreshPending, false);
    Refresh();
  }
}

void TkvTable::DeleteWhere(const TDeleteWhereMethod& method) {
  if (!FActive || FItems->Count() == 0 || !method)
    return;
  BeginDelete();
  try {
    for (int i = FItems->Count() - 1; i >= 0; --i) {
      // One step can remove several rows. If four of ten rows go while i is 9, the count is 6, so
      // 8, 7 and 6 are skipped and the walk resumes at 5.
      if (i >= FItems->Count())
        continue;
      TkvDBItem* row = FItems->GetItem(i);
      bool remove = false;
      method(this, row, remove);
      if (remove)
        DeleteItem(row, false);
    }
  } catch (...) {
    // The bracket has to be closed on failure too, or later deletes would only be queued. Rows
    // chosen before the failure are still deleted if this is the outermost level.
    EndDelete();
    throw;
  }
  EndDelete();
}

void TkvTable::BeginDelete() {
  ++FDeleteLevel;
}

// An unmatched call is ignored. After two BeginDelete calls the first EndDelete only lowers the
// level from 2 to 1; the second does the work.
void TkvTable::EndDelete() {
  if (FDeleteLevel <= 0)
    return;
  if (--FDeleteLevel > 0 || FPendingDeletes.empty())
    return;
  std::vector<TkvDBItem*> rows;
  // The queue is emptied before any handler runs. The level is already 0, so a delete started by a
  // handler is carried out directly and does not alter this list.
  rows.swap(FPendingDeletes);
  size_t done = 0;
  try {
    CheckActive();
    if (!IsMemoryOnly())
      CheckConnection();
    // The current row moves off the queued rows before the links hear of the deletion: first
    // forwards, then backwards, to a row that is not pending, or to none.
    if (FCurrent && FCurrent->PendingDelete()) {
      TkvDBItem* next = nullptr;
      const int index = FCurrent->Index();
      for (int i = index + 1; i < FItems->Count() && !next; ++i)
        if (!FItems->GetItem(i)->PendingDelete())
          next = FItems->GetItem(i);
      for (int i = index - 1; i >= 0 && !next; --i)
        if (!FItems->GetItem(i)->PendingDelete())
          next = FItems->GetItem(i);
      SetCurrent(next);
    }
    RunSync([&] {
      const std::vector<IkvTableLink*> links = FLinks;
      for (IkvTableLink* each : links)
        each->ItemsDeletedNotify(rows);
    });
    std::unique_ptr<TkvQuery> query;
    if (!IsMemoryOnly())
      query = std::make_unique<TkvQuery>(nullptr, GetConnection());
    bool serverDeletes = false;
    for (TkvDBItem* row : rows) {
      DeleteFromDB(query.get(), row);
      // Evaluated before the row is moved or freed. Rows never stored do not count, so a batch
      // made only of them causes no refresh.
      serverDeletes = serverDeletes || (query && !row->HasState(TkvDBItem::isNew));
      row->DoDeleting();
      row->SetState(TkvDBItem::isDeleted, true);
      row->SetPendingDelete(false);
      // Counted before the row is moved or freed, so the handler below never touches a freed one.
      // If DeleteFromDB fails on the third of five rows, done is 2 and the last three become
      // ordinary rows again.
      ++done;
      if (HasOption(toKeepDeleted)) {
        if (!FDeletedItems)
          FDeletedItems = std::make_unique<T_kv_DBCollection>(this, FItems->ItemClass());
        row->SetCollection(FDeletedItems.get());
      } else {
        delete row;
      }
    }
    if (serverDeletes)
      RefreshIfOption(toRefreshAfterDelete);
    AfterDelete();
    NotifyListChanged();
    NotifyState();
  } catch (...) {
    // rows not reached stay in the table as ordinary rows that can be deleted again
    for (size_t i = done; i < rows.size(); ++i) {
      if (rows[i]->Collection() != FItems.get())
        continue;
      rows[i]->SetPendingDelete(false);
      rows[i]->SetState(TkvDBItem::isDeleting, false);
      rows[i]->SetState(TkvDBItem::isDeleted, false);
    }
    // The links were already told that the whole list is going, so they must be brought back in
    // line with the rows that stayed.
    if (done < rows.size() && FActive)
      ListChangedSync();
    throw;
  }
}

// Only clears the marks and moves the row back; nothing is written to the database or the history
// here.
void TkvTable::RestoreDeleted(TkvDBItem* item, int index) {
  if (!item || !FDeletedItems || item->Collection() != FDeletedItems.get())
    throw Exception(kv_tableedit_impl::NotOwnItem);
  item->SetState(TkvDBItem::isDeleting, false);
  item->SetState(TkvDBItem::isDeleted, false);
  item->SetPendingDelete(false);
  item->SetCollection(FItems.get());
  // Count() already includes the returned row. With three rows now in the table, 0 to 2 are
  // honoured, while -1 or 3 leaves the row where SetCollection put it.
  if (index >= 0 && index < FItems->Count())
    item->SetIndex(index);
  NotifyLinks(lnkAdded, item, item->Index());
}

void TkvTable::FreeDeleted() {
  // The next kept delete creates the collection again.
  FDeletedItems.reset();
}

// ---------------------------------------------------------------- working copies

TkvTable* TkvTable::CreateCopy(QObject* owner, bool withRows) {
  // Going through the meta-object gives the copy the same derived class as this table. newInstance
  // finds only constructors marked Q_INVOKABLE and otherwise returns null.
  auto* copy = qobject_cast<TkvTable*>(metaObject()->newInstance(Q_ARG(QObject*, owner)));
  if (!copy)  // a class without its own invokable constructor
    copy = new TkvTable(owner);
  try {
    copy->SetItemClass(ItemClass());
    // Set on top of this table's own options: toCopyTable makes AddItemEx mark rows as copies, and
    // toKeepDeleted preserves the removed rows that MergeFrom later looks up in DeletedItems().
    copy->SetOptions(FOptions.load() | (1u << toCopyTable) | (1u << toKeepDeleted) | (1u << toVirtual));
    copy->AfterConstruction();
    if (withRows)
      for (int i = 0; i < FItems->Count(); ++i)
        copy->AddCopyOf(FItems->GetItem(i));
  } catch (...) {
    delete copy;
    throw;
  }
  return copy;
}

// Deletions go first, then new and changed rows, each part only if its flag is given. A copied row
// is matched through its master, and equal change ticks mean nothing to transfer: 5 against 5 is
// skipped, 5 against 6 is updated.
void TkvTable::MergeFrom(TkvTable* copy, int flags) {
  if (!copy || copy == this)
    return;
  CheckActive();
  ChangeListInUpdate([&] {
    if ((flags & mfDeletions) && copy->DeletedItems()) {
      T_kv_DBCollection* deleted = copy->DeletedItems();
      for (int i = 0; i < deleted->Count(); ++i)
        if (TkvDBItem* master = FindMaster(deleted->GetItem(i)))
          DeleteItem(master, false);
    }
    if (flags & (mfNewRows | mfChangedRows)) {
      for (int i = 0; i < copy->GetCount(); ++i) {
        TkvDBItem* row = copy->GetItem(i);
        TkvDBItem* target = FindMaster(row);
        if (target) {
          if (!(flags & mfChangedRows) || target->ChangeTick() == row->ChangeTick())
            continue;
        } else {
          if (!(flags & mfNewRows))
            continue;
          target = AddItem(false, nullptr);
          if (!target)
            continue;
          // Ties the copied row to the one just added, so that a second merge finds it and does
          // not add it again.
          row->SetMaster(target);
        }
        target->UpdateFrom(row);
      }
    }
  });
}

// Uses two kinds of matching: deletions go by ID, and deleted rows without one are skipped, while
// contents go by position.
void TkvTable::ApplyFrom(TkvTable* table, bool useAssignItem) {
  if (!table || table == this)
    return;
  CheckActive();
  ChangeListInUpdate([&] {
    if (T_kv_DBCollection* deleted = table->DeletedItems()) {
      for (int i = 0; i < deleted->Count(); ++i) {
        const QString id = deleted->GetItem(i)->GetID();
        if (TkvDBItem* row = id.isEmpty() ? nullptr : FindByID(id))
          DeleteItem(row, false);
      }
    }
    // A memory-only table is first brought to the other's size. Otherwise only the common part is
    // written: with five rows here and three there, the first three.
    if (IsMemoryOnly())
      SetCount(table->GetCount());
    const int count = std::min(GetCount(), table->GetCount());
    for (int i = 0; i < count; ++i) {
      if (useAssignItem)
        GetItem(i)->AssignItem(table->GetItem(i));
      else
        table->GetItem(i)->AssignTo(GetItem(i));
    }
  });
}

void TkvTable::ChangeListInUpdate(const std::function<void()>& change) {
  BeginUpdate();
  // the links refresh once, at the closing EndUpdate, also after a failure
  FListChangePending = true;
  try {
    change();
  } catch (...) {
    FListChangePending = true;
    EndUpdate();
    throw;
  }
  // Set once more in case work inside the change has already used up the flag.
  FListChangePending = true;
  EndUpdate();
}

// With markNew the rows count as never stored, so DeleteItemEx removes them from a server table
// without a query.
void TkvTable::ClearIDs(bool markNew) {
  for (int i = 0; i < FItems->Count(); ++i) {
    TkvDBItem* row = FItems->GetItem(i);
    row->ClearID();
    if (markNew)
      row->SetState(TkvDBItem::isNew, true);
  }
}

void TkvTable::MarkAllNew() {
  for (int i = 0; i < FItems->Count(); ++i)
    FItems->GetItem(i)->SetState(TkvDBItem::isNew, true);
}

// ---------------------------------------------------------------- clipboard

void TTableClipboard::Copy() {
  FRows.reset();
  if (TkvDBItem* current = FTable ? FTable->Current() : nullptr)
    FRows = std::make_unique<std::vector<TkvDBItem*>>(1, current);
}

TTableClipboard* TkvTable::GetClipboard() {
  if (!FClipboard)
    FClipboard = std::make_unique<TTableClipboard>(this);
  return FClipboard.get();
}

// Testing for a list is enough, because Copy creates one only with a row in it and Remove frees it
// once it is empty.
bool TkvTable::IsClipboardEmpty() const {
  return !FClipboard || !FClipboard->Rows();
}

// Only the list is freed; the clipboard object stays, so a pointer obtained from GetClipboard
// remains valid.
void TkvTable::ClearClipboard() {
  if (FClipboard)
    FClipboard->FreeRows();
}
