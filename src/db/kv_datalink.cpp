/*
 * Stands between a table and one consumer: table notifications are checked against the enabled
 * state, the accept hook and the filter, then reach the consumer as DataEvent calls and callbacks.
 * The current row is the table's own when FFollowTable is set, otherwise FOwnCurrent, and
 * GetCurrent and SetCurrent hide the difference. Fill rebuilds the view, Refresh does so and
 * restores the current row, and BeforeRefresh and AfterRefresh carry an own current row across a
 * table refresh by its ID. FNotifiedItem marks the row being handed over, so a change reported for
 * it meanwhile is not echoed.
 */
#include "db/kv_datalink.h"

#include <algorithm>

#include "db/kv_dbitem.h"
#include "db/kv_table.h"

namespace kv_datalink_impl {

// Keeps NotifiedItem set while the consumer reacts, also when it raises.
class NotifiedScope {
public:
  // The former value is kept so that scopes can nest: when a scope for B inside one for A ends,
  // the slot holds A again.
  NotifiedScope(TkvDBItem*& slot, TkvDBItem* item) : FSlot(slot), FOld(slot) { FSlot = item; }
  ~NotifiedScope() { FSlot = FOld; }
  NotifiedScope(const NotifiedScope&) = delete;
  NotifiedScope& operator=(const NotifiedScope&) = delete;

private:
  TkvDBItem*& FSlot;
  TkvDBItem* FOld;
};

}  // namespace kv_datalink_impl

TkvDataLink::TkvDataLink(QObject* owner) : QObject(owner) {}

TkvDataLink::~TkvDataLink() {
  try {
    SetTable(nullptr);
  } catch (...) {
    // a destructor must not raise; the table has dropped the link in any case
  }
  FSavedID.clear();
}

void TkvDataLink::SetTable(TkvTable* table) {
  if (table == FTable)
    return;
  // The link leaves the old table before it joins the new one. FTable is not assigned in this
  // method.
  if (FTable)
    FTable->RemoveLink(this);
  if (table)
    table->AddLink(this);
}

bool TkvDataLink::GetActive() const {
  return FTable && FTable->GetActive();
}

void TkvDataLink::SetIndependent(bool value) {
  if (value == FIndependent)
    return;
  FIndependent = value;
  // Following ends before Refresh, which asks GetCurrent for the row to restore. Switching
  // independence off again does not bring following back.
  if (value)
    SetFollowTable(false);
  if (GetActive())
    Refresh();
}

void TkvDataLink::SetFollowTable(bool value) {
  // An independent link cannot follow the table, so a request to do so counts as false.
  value = value && !FIndependent;
  if (value == FFollowTable)
    return;
  FFollowTable = value;
  // the own row was not kept up to date while the link followed the table
  FOwnCurrent = nullptr;
}

// Compares addresses only and never reads the item, so a pointer to a row that no longer exists
// may be passed.
bool TkvDataLink::InTable(const TkvDBItem* item) const {
  if (!item || !FTable)
    return false;
  for (int i = 0; i < FTable->GetCount(); ++i)
    if (FTable->GetItem(i) == item)
      return true;
  return false;
}

// The filter counts only for an independent link; any other link shows every row.
bool TkvDataLink::Passes(TkvDBItem* item) {
  if (!FIndependent)
    return true;
  bool accept = true;
  Filter(item, accept);
  return accept;
}

TkvDBItem* TkvDataLink::GetCurrent() const {
  if (!GetActive())
    return nullptr;
  return FFollowTable ? FTable->Current() : FOwnCurrent;
}

// When following, only the table is told here; CurrentChanged comes later, from the table's
// lnkEntered notification in Notify.
void TkvDataLink::SetCurrent(TkvDBItem* item) {
  if (!GetActive())
    return;
  if (FFollowTable)
    FTable->SetCurrent(item);
  else
    SetOwnCurrent(item);
}

QString TkvDataLink::GetCurrentID() const {
  TkvDBItem* current = GetCurrent();
  return current ? current->GetID() : QString();
}

void TkvDataLink::Locate(const QString& id) {
  if (GetActive())
    SetCurrent(FTable->FindByID(id));
}

// With rows A, B, C and a filter that rejects A, B becomes current. If no row passes, the current
// row is cleared.
void TkvDataLink::SelectFirst(bool onlyWhenNone) {
  if (onlyWhenNone && GetCurrent())
    return;
  TkvDBItem* first = nullptr;
  if (FTable)
    for (int i = 0; i < FTable->GetCount() && !first; ++i)
      if (Passes(FTable->GetItem(i)))
        first = FTable->GetItem(i);
  SetCurrent(first);
}

bool TkvDataLink::DeleteCurrent() {
  return DeleteItem(GetCurrent());
}

bool TkvDataLink::DeleteItem(TkvDBItem* item) {
  if (!GetActive() || !item)
    return false;
  return FTable->DeleteItem(item, FTable->HasOption(TkvTable::toConfirmDelete));
}

void TkvDataLink::SetOwnCurrent(TkvDBItem* item) {
  if (item == FOwnCurrent)
    return;
  // A row of another collection is ignored; null is allowed and means no current row.
  if (item && (!FTable || item->Collection() != FTable->Items()))
    return;
  // The old row is still current while the consumer hears that it is leaving. Its index is read
  // here, so it must still exist; code that cannot promise this sets FOwnCurrent directly.
  if (TkvDBItem* old = FOwnCurrent) {
    CurrentChanging();
    if (AcceptNotification(old, lnkLeaving))
      DataEvent(lnkLeaving, old, old->Index());
  }
  // Assigned before the callbacks so that they already see the new row. The accept hook can hold
  // back the event, but not CurrentChanged or UpdateState.
  FOwnCurrent = item;
  CurrentChanged();
  if (AcceptNotification(item, lnkEntered))
    DataEvent(lnkEntered, item, item ? item->Index() : -1);
  UpdateState();
}

// ---------------------------------------------------------------- table notifications

void TkvDataLink::Notify(int kind, TkvDBItem* item, int index) {
  if (!IsEnabled() || !AcceptNotification(item, kind))
    return;
  if (kind == lnkChanged) {
    // A consumer that modifies the row while handling its event would otherwise be notified again
    // from within its own handler.
    if (item == FNotifiedItem)
      return;
    kv_datalink_impl::NotifiedScope scope(FNotifiedItem, item);
    // A row that was filtered out before and passes now also arrives as lnkChanged, not as
    // lnkAdded.
    if (Passes(item)) {
      DataEvent(lnkChanged, item, index);
    } else {
      // the row leaves this link's view; only the current row has to move away
      if (item && item == GetCurrent())
        SetCurrent(FindNeighbour(item, nullptr));
      DataEvent(lnkDeleted, item, index);
    }
    return;
  }
  // a deleted own current row must go even when the filter now rejects it
  if (kind == lnkDeleted && !FFollowTable && item && item == FOwnCurrent)
    SetOwnCurrent(FindNeighbour(item, nullptr));
  // From here on a filtered-out row causes no event; a notification without an item goes through.
  if (item && !Passes(item))
    return;
  switch (kind) {
    case lnkAdded: {
      kv_datalink_impl::NotifiedScope scope(FNotifiedItem, item);
      DataEvent(lnkAdded, item, index);
      break;
    }
    case lnkDeleted:
      DataEvent(lnkDeleted, item, index);
      break;
    // A link with its own row hears of the table's row only while it has none, and does not adopt
    // it.
    case lnkEntered:
      if (FFollowTable) {
        CurrentChanged();
        DataEvent(lnkEntered, item, index);
      } else if (!FOwnCurrent) {
        DataEvent(lnkEntered, item, index);
      }
      break;
    // A link with its own row reports leaving from SetOwnCurrent instead.
    case lnkLeaving:
      if (FFollowTable) {
        CurrentChanging();
        DataEvent(lnkLeaving, item, index);
      }
      break;
    default:
      DataEvent(kind, item, index);
  }
}

void TkvDataLink::Fill() {
  if (!IsEnabled())
    return;
  // Dropped without a leaving event and without touching the row, which may already be gone.
  FOwnCurrent = nullptr;
  Clear();
  // The handler takes over the whole fill: BeginFill, the choice of a first row and OnFilled are
  // all skipped.
  if (OnFill) {
    OnFill(FTable, this);
    return;
  }
  TkvDBItem* first = nullptr;
  BeginFill();
  try {
    const int count = FTable ? FTable->GetCount() : 0;
    SetCapacity(count);
    for (int i = 0; i < count; ++i) {
      TkvDBItem* item = FTable->GetItem(i);
      kv_datalink_impl::NotifiedScope scope(FNotifiedItem, item);
      if (Passes(item) && AcceptNotification(item, lnkAdded)) {
        DataEvent(lnkAdded, item, i);
        // Only a row that was really handed over can become the first one, so the accept hook
        // counts here, unlike in SelectFirst.
        if (!first)
          first = item;
      }
    }
  } catch (...) {
    // Keeps BeginFill and EndFill paired when a handler raises.
    EndFill();
    throw;
  }
  EndFill();
  // The table's row is announced through Notify, so the accept hook and the filter apply to it
  // too.
  if (FFollowTable) {
    if (TkvDBItem* current = FTable ? FTable->Current() : nullptr)
      Notify(lnkEntered, current, current->Index());
  } else if (first && FSelectsFirst) {
    SetOwnCurrent(first);
  }
  if (OnFilled)
    OnFilled(this);
}

void TkvDataLink::Refresh() {
  if (!GetActive() || !IsEnabled())
    return;
  // Taken before FOwnCurrent is reset. Fill may select the first row, and the remembered one then
  // replaces it if it is still there and passes.
  TkvDBItem* remembered = GetCurrent();
  FOwnCurrent = nullptr;
  Clear();
  Fill();
  // the remembered row may be gone: look for it by address before touching it
  if (remembered && InTable(remembered) && Passes(remembered))
    SetCurrent(remembered);
  if (!GetCurrent() && FSelectsFirst)
    SelectFirst(false);
  UpdateState();
}

void TkvDataLink::TableClosed() {
  FOwnCurrent = nullptr;
  Clear();
  UpdateState();
}

void TkvDataLink::ItemsDeletedNotify(const std::vector<TkvDBItem*>& list) {
  if (list.empty())
    return;
  // The whole list is excluded, so the new current row is not one about to go: with rows A, B, C,
  // D, current B and B and C deleted, D is chosen.
  if (!FFollowTable && FOwnCurrent && std::find(list.begin(), list.end(), FOwnCurrent) != list.end())
    SetOwnCurrent(FindNeighbour(FOwnCurrent, &list));
  ItemsDeleted(list);
}

void TkvDataLink::BeforeRefresh() {
  // The ID is saved rather than the pointer, as the refresh may replace the row objects.
  if (!FFollowTable && FOwnCurrent)
    FSavedID = FOwnCurrent->GetID();
  if (OnBeforeRefresh)
    OnBeforeRefresh(this);
}

void TkvDataLink::AfterRefresh() {
  // A row with an empty ID cannot be found again and counts as no current row.
  const bool hadCurrent = !FFollowTable && !FSavedID.isEmpty();
  if (hadCurrent)
    Locate(FSavedID);
  FSavedID.clear();
  // the current row went with the refresh and none took its place: say so
  if (hadCurrent && !FSelectsFirst && !GetCurrent())
    CurrentChanged();
  if (OnAfterRefresh)
    OnAfterRefresh(this);
}

void TkvDataLink::TableChanged() {
  if (OnTableChanged)
    OnTableChanged(this);
}

void TkvDataLink::UpdateState() {
  if (OnUpdateState)
    OnUpdateState(this);
}

void TkvDataLink::ClientNotification(TkvClientMessage& message) {
  if (OnClientNotification)
    OnClientNotification(FTable, message);
}

// ---------------------------------------------------------------- overridable operations

bool TkvDataLink::AcceptNotification(TkvDBItem* item, int kind) {
  bool accept = true;
  if (OnAcceptNotification)
    OnAcceptNotification(this, item, kind, accept);
  return accept;
}

// Picks the row that takes over from the given one: the nearest usable row after it, else the
// nearest before it. For index 2 of five rows the order is 3, 4, 1, 0; null means none is left.
TkvDBItem* TkvDataLink::FindNeighbour(TkvDBItem* item, const std::vector<TkvDBItem*>* excluded) {
  if (!FTable)
    return nullptr;
  const int count = FTable->GetCount();
  // If the item is not in the table, -1 makes the first loop cover all rows from 0 and the second
  // none.
  int index = -1;
  for (int i = 0; i < count; ++i)
    if (FTable->GetItem(i) == item) {
      index = i;
      break;
    }
  const auto usable = [&](TkvDBItem* candidate) {
    return candidate != item && Passes(candidate) &&
           (!excluded || std::find(excluded->begin(), excluded->end(), candidate) == excluded->end());
  };
  for (int i = index + 1; i < count; ++i)
    if (usable(FTable->GetItem(i)))
      return FTable->GetItem(i);
  for (int i = index - 1; i >= 0; --i)
    if (usable(FTable->GetItem(i)))
      return FTable->GetItem(i);
  return nullptr;
}

void TkvDataLink::Clear() {
  SetCapacity(0);
  if (OnClear)
    OnClear(FTable);
}

void TkvDataLink::DoAdd(TkvDBItem* item, bool& cancel) {
  if (OnAdd)
    OnAdd(FTable, item, cancel);
}

void TkvDataLink::ItemAdded(TkvDBItem* item) {
  if (OnItemAdded)
    OnItemAdded(item, item ? item->Index() : -1);
}

// Without a handler the result is 0 and post keeps the caller's value.
int TkvDataLink::EditItem(TkvDBItem* item, bool& post) {
  int result = 0;
  if (OnEditItem)
    OnEditItem(item, result, post);
  return result;
}

void TkvDataLink::InsertItem(TkvDBItem* item, int index) {
  if (OnInsertItem)
    OnInsertItem(item, index);
}

// Bypasses the checks in Notify and gives -1 as index, so the consumer has to find each row by its
// item.
void TkvDataLink::ItemsDeleted(const std::vector<TkvDBItem*>& list) {
  for (TkvDBItem* item : list)
    DataEvent(lnkDeleted, item, -1);
}

void TkvDataLink::CurrentChanged() {
  if (OnCurrentChanged)
    OnCurrentChanged(this);
}

void TkvDataLink::CurrentChanging() {
  if (OnCurrentChanging)
    OnCurrentChanging(this);
}

void TkvDataLink::Filter(TkvDBItem* item, bool& accept) {
  if (OnFilter)
    OnFilter(this, item, accept);
}

// The three append methods differ only in what they pass to AddItemEx: nothing extra, a source
// row, or a row to copy. Each returns null while the table is not active.
TkvDBItem* TkvDataLink::Append() {
  return GetActive() ? FTable->AddItemEx(true, nullptr, this, nullptr) : nullptr;
}

TkvDBItem* TkvDataLink::AppendChild(TkvDBItem* source) {
  return GetActive() ? FTable->AddItemEx(true, source, this, nullptr) : nullptr;
}

TkvDBItem* TkvDataLink::AppendCopy(TkvDBItem* copyFrom) {
  return GetActive() ? FTable->AddItemEx(true, nullptr, this, copyFrom) : nullptr;
}

bool TkvDataLink::EditCurrent() {
  return EditItem(GetCurrent());
}

bool TkvDataLink::EditItem(TkvDBItem* item) {
  if (!GetActive() || !item)
    return false;
  return FTable->EditItemEx(item, true, true, this);
}
