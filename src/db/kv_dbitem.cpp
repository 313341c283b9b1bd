/*
 * Keeps a row's identity, state bits and change signalling. A data change enters at DoChanged,
 * which waits while a load or update bracket is open; otherwise it takes a new change tick and
 * passes through MarkModified to the row's own hook and the table. Closing the outermost bracket
 * releases what was held back. Brackets nest by counters, so each Begin needs its End on the error
 * path too.
 */
#include "db/kv_dbitem.h"

#include "db/kv_dbcollection.h"
#include "db/kv_dbhistory.h"

#include <atomic>
#include <cmath>
#include <typeinfo>

#include "core/kv_classfactory.h"
#include "core/kv_crc32.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_streamio.h"
#include "db/kv_dbitemcollection.h"
#include "db/kv_dbitemtable.h"
#include "db/kv_dbfieldtext.h"
#include "platform/sysutils.h"

namespace kv_dbitem_impl {

const QString TooManyLevels = QStringLiteral("Слишком много включений счётчика");
const QString AssignNotImplemented = QStringLiteral("Метод копирования элемента '%s' не реализован.");
const QString BadItemData = QStringLiteral("Ошибочные данные элемента.");

// Millisecond ticks cannot tell two changes within one millisecond apart; a counter can.
std::atomic<uint64_t> LastChangeTick{0};

}  // namespace kv_dbitem_impl

uint64_t TkvDBItem::NextChangeTick() {
  // The increment comes before the value is returned, so the first tick is 1 and 0 stays free for
  // rows that never changed.
  return ++kv_dbitem_impl::LastChangeTick;
}

TkvDBItem::TkvDBItem(TCollection* collection) : TCollectionItem(collection) {
  FState = (1u << isConstructing) | (1u << isNew);
}

TkvDBItem::~TkvDBItem() {
  // Set before the row leaves its collection: from here on DoChanged and NotifyChanged return at
  // once.
  SetState(isDestroying, true);
  // Leave while still a whole row, so the table sees a row go, not a bare item.
  TCollectionItem::SetCollection(nullptr);
}

void TkvDBItem::AfterConstruction() {
  SetState(isConstructing, false);
}

TkvHistoryItem* TkvDBItem::CreateHistoryItem(TkvEditHistory* history, int kind) {
  switch (kind) {
    case hkAdd: return new TkvDBHistoryAddItem(history, this);
    case hkEdit: return new TkvDBHistoryEditItem(history, this);
    case hkDelete: return new TkvDBHistoryDeleteItem(history, this);
    default: return nullptr;
  }
}

void TkvDBItem::MarkModified() {
  SetState(isModified, true);
  // Passing false keeps ItemChanged out of this path; the table hears of the change through
  // ItemModified below.
  NotifyChanged(false);
  if (IkvDBItemTable* table = GetTable())
    table->ItemModified(this);
}

void TkvDBItem::RestoreFrom(TkvDBItem* source) {
  AssignItem(source);
}

void TkvDBItem::DoAssign(TkvDBItem* source) {
  throw Exception(Format(kv_dbitem_impl::AssignNotImplemented, {ClassNameOf(this)}));
}

void TkvDBItem::UndoFrom(TkvDBItem* source) {
  AssignItem(source);
}

void TkvDBItem::ReadFields(TkvDataSet* dataSet) {
  if (IkvDBItemTable* table = GetTable())
    table->ReadItemFields(this, dataSet);
}

QString TkvDBItem::GetID() {
  // The GUID is made on the first request and then kept, so later calls return the same id.
  if (FItemID.isEmpty() && HasState(isAutoID)) {
    FItemID = NewGUIDText();
    FIDHash = 0;
  }
  return FItemID;
}

void TkvDBItem::SetID(const QString& id) {
  FItemID = id;
  FIDHash = 0;
}

void TkvDBItem::DoChanged() {
  if (HasState(isDestroying) || HasState(isDeleting) || HasState(isDeleted))
    return;
  // Tested before the update bracket: a change while loading leaves only a notification behind, so
  // filling a row neither marks it modified nor moves its tick.
  if (IsLoading()) {
    SetState(isNotifyPending, true);
    return;
  }
  if (IsUpdating()) {
    SetState(isChangePending, true);
    return;
  }
  SetState(isChangePending, false);
  FChangeTick = NextChangeTick();
  MarkModified();
}

void TkvDBItem::AssignItem(TkvDBItem* source) {
  BeginUpdate();
  try {
    DoAssign(source);
  } catch (...) {
    // The bracket closes on failure too; a change signalled before the error is still delivered.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvDBItem::ClearID() {
  FIDHash = 0;
  SetID(QString());
}

// The order must match LoadFromStream. The 32-bit tag fits a double exactly, and GetID may create
// the id of an isAutoID row here.
void TkvDBItem::SaveToStream(QIODevice* stream) {
  TkvStreamIO io(stream);
  io.WriteDouble(static_cast<double>(StreamTag));
  io.WriteBool(HasState(isReadOnly));
  io.WriteText(GetID());
}

void TkvDBItem::LoadFromDataSet(TkvDataSet* dataSet) {
  ReadFields(dataSet);
}

void TkvDBItem::LoadFromStream(QIODevice* stream) {
  TkvStreamIO io(stream);
  // Compared as doubles: a damaged tag may be NaN or far outside any integer.
  const double tag = io.ReadDouble();
  // NaN equals nothing, so the negated test refuses it. A fraction is dropped first: the tag plus
  // 0.5 still passes.
  if (!(std::trunc(tag) == static_cast<double>(StreamTag)))
    throw Exception(kv_dbitem_impl::BadItemData);
  SetState(isReadOnly, io.ReadBool());
  SetID(io.ReadText());
}

QString TkvDBItem::GetDisplayName() const {
  const QString name = GetName();
  return name.isEmpty() ? ClassNameOf(this) : name;
}

IkvDBItemTable* TkvDBItem::GetTable() const {
  TCollection* collection = Collection();
  if (!collection)
    return nullptr;
  // a table's own collection, asked per row in every bulk step: no cross cast for it
  if (typeid(*collection) == typeid(T_kv_DBCollection))
    return static_cast<T_kv_DBCollection*>(collection)->ItemTable();
  // The typeid test above matches the exact class only; descendants come here. A collection
  // without the interface means the row has no table.
  auto* items = dynamic_cast<IkvDBItemCollection*>(collection);
  return items ? items->ItemTable() : nullptr;
}

void TkvDBItem::SetTable(IkvDBItemTable* table) {
  if (table == GetTable())
    return;
  if (!table) {
    SetCollection(nullptr);
    return;
  }
  if (!table->IsActive())
    table->Open(false);
  SetCollection(table->ItemCollection());
}

void TkvDBItem::SetCollection(TCollection* collection) {
  if (collection == Collection())
    return;
  TCollectionItem::SetCollection(collection);
  // Called after the move, so an override that asks GetTable sees the new table.
  TableChanged();
}

TkvEditHistory* TkvDBItem::GetHistory() const {
  if (HasState(isConstructing) || HasState(isAdding) || HasState(isDestroying))
    return nullptr;
  IkvDBItemTable* table = GetTable();
  return table ? table->GetHistory() : nullptr;
}

bool TkvDBItem::CanEdit() const {
  if (HasState(isReadOnly))
    return false;
  IkvDBItemTable* table = GetTable();
  return !table || !table->IsReadOnly();
}

void TkvDBItem::AssignTo(TCollectionItem* dest) {
  auto* row = CheckObjectClass<TkvDBItem>(dest);
  // AssignItem opens its own bracket inside this one, so a change signalled during the copy goes
  // out once, at the EndUpdate here.
  row->BeginUpdate();
  try {
    row->AssignItem(this);
  } catch (...) {
    row->EndUpdate();
    throw;
  }
  row->EndUpdate();
}

void TkvDBItem::SetState(int bit, bool on) {
  if (bit < 0 || bit > 15)
    return;
  const auto mask = static_cast<uint16_t>(1u << bit);
  // Clearing isModified (bit 10, mask 0x0400) turns 0x0402 into 0x0002. The casts bring the int
  // results back to 16 bits.
  FState = on ? static_cast<uint16_t>(FState | mask) : static_cast<uint16_t>(FState & ~mask);
}

bool TkvDBItem::HasState(int bit) const {
  return bit >= 0 && bit <= 15 && (FState & (1u << bit)) != 0;
}

uint32_t TkvDBItem::GetIDHash() {
  // Zero means not computed yet. An empty id keeps it at zero, and an id whose CRC is zero is
  // simply computed again on each call.
  if (FIDHash == 0) {
    const QString id = GetID();
    if (!id.isEmpty())
      FIDHash = StringCRC32(id);
  }
  return FIDHash;
}

void TkvDBItem::BeginLoad() {
  if (FLoadLevel == 255)
    throw Exception(kv_dbitem_impl::TooManyLevels);
  if (++FLoadLevel == 1) {
    SetState(isLoading, true);
    LoadStateChanged(true);
  }
}

void TkvDBItem::EndLoad() {
  // An unpaired EndLoad raises, while an unpaired EndUpdate is ignored.
  if (!HasState(isLoading))
    throw Exception(kvsItemNotLoading);
  if (FLoadLevel > 0)
    --FLoadLevel;
  if (FLoadLevel == 0) {
    SetState(isLoading, false);
    LoadStateChanged(false);
    // If an update bracket is still open, NotifyChanged sets the bit again and the last EndUpdate
    // delivers it.
    if (HasState(isNotifyPending))
      NotifyChanged(true);
  }
}

void TkvDBItem::BeginUpdate() {
  if (FUpdateLevel == 255)
    throw Exception(kv_dbitem_impl::TooManyLevels);  // the 8-bit counter must not wrap
  if (++FUpdateLevel == 1)
    UpdateStateChanged(true);
}

void TkvDBItem::EndUpdate() {
  if (FUpdateLevel == 0)
    return;
  if (--FUpdateLevel > 0)
    return;
  try {
    // The change goes first: its own notification clears isNotifyPending, so with both bits set
    // the row's hook runs once, not twice.
    if (HasState(isChangePending))
      DoChanged();
    if (HasState(isNotifyPending))
      NotifyChanged(true);
  } catch (...) {
    // The level is already 0, so the hook must hear of the leaving even when a notification
    // raised.
    UpdateStateChanged(false);
    throw;
  }
  UpdateStateChanged(false);
}

void TkvDBItem::NotifyChanged(bool notifyTable) {
  if (HasState(isDestroying))
    return;
  if (IsUpdating() || IsLoading()) {
    SetState(isNotifyPending, true);
    return;
  }
  // Cleared before the hook and the table run, so a request they hold back is not wiped out
  // afterwards.
  SetState(isNotifyPending, false);
  DoItemChanged();
  if (notifyTable) {
    if (IkvDBItemTable* table = GetTable())
      table->ItemChanged(this);
  }
}

void TkvDBItem::InLoad(const std::function<void()>& load) {
  BeginLoad();
  try {
    load();
  } catch (...) {
    // Without this a failed load would leave the row loading, and its later notifications would be
    // held back for good.
    EndLoad();
    throw;
  }
  EndLoad();
}

void TkvDBItem::LoadFrom(TkvDataSet* dataSet) {
  InLoad([&] { LoadFromDataSet(dataSet); });
  // Reached only when the load succeeded; after an error the row keeps its new and modified bits.
  SetState(isNew, false);
  SetState(isModified, false);
}

void TkvDBItem::LoadFromXML(TkvDataSet* dataSet) {
  // Calls ReadFields directly, so a descendant's LoadFromDataSet does not take part.
  InLoad([&] { ReadFields(dataSet); });
  SetState(isNew, false);
  SetState(isModified, false);
}

bool TkvDBItem::Post() {
  IkvDBItemTable* table = GetTable();
  if (!table)
    throw Exception(kvsItemNotInTable);
  if (table->IsMemoryOnly())
    return true;
  if (!CanSave())
    return false;
  // This holds for new rows as well: one not marked modified is not written by such a table.
  if (!HasState(isModified) && table->WritesModifiedOnly())
    return false;
  table->WriteItem(this);
  return true;
}

bool TkvDBItem::Delete(bool confirm) {
  if (IkvDBItemTable* table = GetTable())
    return table->DeleteItem(this, confirm);
  DoDeleting();
  // The row must have been made with new, and the caller must not touch it after this call.
  delete this;
  return false;
}

void TkvDBItem::CopyFrom(TkvDBItem* master) {
  if (!master)
    return;
  // Inside the load bracket a DoChanged from the copying sets neither the modified bit nor the
  // tick; both are taken from the master below.
  InLoad([&] { RestoreFrom(master); });
  SetID(master->GetID());
  SetState(isModified, master->HasState(isModified));
  FMaster = master;
  SetState(isCopy, true);
  FChangeTick = master->FChangeTick;
}

void TkvDBItem::UpdateFrom(TkvDBItem* copy) {
  BeginUpdate();
  try {
    UndoFrom(copy);
    // DoChanged only sets isChangePending here, so changes from the copying and this one go out
    // together at EndUpdate. An unmodified copy adds no change of its own.
    if (copy->HasState(isModified))
      DoChanged();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvDBItem::SetReference(TkvDBItem* item) {
  if (item == this || item == GetReference())
    return;
  DoSetReference(item);
  // Signalled once the new reference is in place, so hooks and the table can already read it.
  DoChanged();
}
