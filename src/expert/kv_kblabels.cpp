/*
 * Stores labels, the tree that links them and the labels given to an item, and keeps the labelled
 * tables in step with them. A labelled table works either over all items or in label mode, where
 * closing moves the rows into a cache kept by label and loading takes them back without a query.
 * The two modes are twins that point at each other. Writes, deletes and label changes drop cached
 * lists and close tables that may be out of date. Such a step can free rows and even the calling
 * object, so ids are copied beforehand.
 */
#include "expert/kv_kblabels.h"

#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_labellevels.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "expert/kv_downloadtablesthread.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbrows.h"
#include "expert/kv_knowledgebase.h"

namespace kv_kblabels_impl {

const QString ColFrom = QStringLiteral("id_label_from");
const QString ColTo = QStringLiteral("id_label_to");
const QString ColLabel = QStringLiteral("id_label");
// The fields ending in _old identify the stored link, and the plain ones carry its new values.
const QString FieldLabelOld = QStringLiteral("id_label_old");
const QString FieldObjectOld = QStringLiteral("id_object_old");
const QString FieldFromOld = QStringLiteral("id_label_from_old");
const QString FieldToOld = QStringLiteral("id_label_to_old");
// Stands in the label select for the empty label, which means items without labels.
const QString NoLabelLiteral = QStringLiteral("uuid_nil()::TEXT");

// Runs a step that may free the caller's rows; the flag is put back also on failure.
template <class F>
void WithFlag(bool& flag, F&& step) {
  // The flag ends as false, not at its earlier value, so do not nest two calls on the same flag.
  flag = true;
  try {
    step();
  } catch (...) {
    flag = false;
    throw;
  }
  flag = false;
}

}  // namespace kv_kblabels_impl

using namespace kv_kblabels_impl;
using namespace kbrow;

// ---------------------------------------------------------------- labels

void T_kv_Label::SetName(const QString& name) {
  if (name == Name) return;
  Name = name;
  DoChanged();
}

void T_kv_Label::DoAssign(TkvDBItem* source) {
  if (auto* label = dynamic_cast<T_kv_Label*>(source)) Name = label->Name;
}

void T_kv_Label::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Name = dataSet->GetString(ColName);
}

void T_kv_Label::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(ColName, Name);
}

T_kv_OwnTemplateTable::T_kv_OwnTemplateTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass)
    : TkvTable(owner, options, itemClass) {
  SetConnection(MainConnection());
}

// The isNew state picks the insert or the update template, so it must still be set when this runs.
// The field values replace the values variable of the template.
void T_kv_OwnTemplateTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  if (!query || !item || !fields) return;
  const QString& sqlTemplate = item->HasState(TkvDBItem::isNew) ? InsertSQL : UpdateSQL;
  query->SQL().clear();
  query->SQL() << ReplaceSQLVariable(sqlTemplate, sqlvValues, fields->GetValuesText());
  query->Open();
}

// The keys a delete call needs after the operator fields; the tree overrides this because its rows
// are known by two labels.
void T_kv_OwnTemplateTable::DeleteKeys(TkvDBFields* fields, TkvDBItem* item) {
  fields->SetUUID(sqlFieldID, item->GetID());
}

void T_kv_OwnTemplateTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  if (!query || !item) return;
  TkvDBFields* fields = query->Fields();
  // The query may still hold the fields of an earlier write, and they would become part of this
  // call.
  fields->Clear();
  SetOperatorFields(fields);
  DeleteKeys(fields, item);
  query->ExecValues(DeleteSQL);
}

T_kv_LabelTable::T_kv_LabelTable(QObject* owner)
    : T_kv_OwnTemplateTable(owner, DefaultOptions | (1u << toRefreshAlways), &kvMakeDBItem<T_kv_Label>) {
  GetSQL()->SetSelect(kbsql::SelLabels);
  InsertSQL = kbsql::CallValues(QStringLiteral("fn_kv_sys_labels_i"));
  UpdateSQL = kbsql::CallValues(QStringLiteral("fn_kv_sys_labels_u"));
  DeleteSQL = kbsql::CallValues(QStringLiteral("fn_kv_sys_labels_d"));
}

// ---------------------------------------------------------------- label tree

void T_kv_LabelLink::SetLabelFrom(const QString& id) {
  if (id == FLabelFrom) return;
  LabelFromOld = FLabelFrom;
  // The parent node belonged to the old upper label; loading the tree sets the pointer again.
  Parent = nullptr;
  FLabelFrom = id;
  DoChanged();
}

void T_kv_LabelLink::SetLabelTo(const QString& id) {
  if (id == FLabelTo) return;
  LabelToOld = GetID();
  FLabelTo = id;
  // A node's id is its lower label, so both must change together. Looking up an id in the tree
  // therefore looks up a label.
  SetID(id);
  DoChanged();
}

void T_kv_LabelLink::LoadFromDataSet(TkvDataSet* dataSet) {
  Name = dataSet->GetString(ColName);
  FLabelFrom = dataSet->GetString(ColFrom);
  FLabelTo = dataSet->GetString(ColTo);
  SetID(FLabelTo);
}

// An update names the stored link by its old ends. Moving the link A to B under C sends A and B as
// old ends, then C and B as new ones.
void T_kv_LabelLink::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  if (!HasState(isNew)) {
    // An end that was not changed has no old value yet, so its present label serves as the old
    // one.
    if (LabelFromOld.isEmpty()) LabelFromOld = FLabelFrom;
    if (LabelToOld.isEmpty()) LabelToOld = FLabelTo;
    fields->SetUUID(FieldFromOld, LabelFromOld);
    fields->SetUUID(FieldToOld, LabelToOld);
  }
  fields->SetUUID(ColFrom, FLabelFrom);
  fields->SetUUID(ColTo, FLabelTo);
}

T_kv_LabelLinkTable::T_kv_LabelLinkTable(QObject* owner)
    : T_kv_OwnTemplateTable(owner,
                            DefaultOptions | (1u << toEditAfterAdd) | (1u << toRefreshAlways) | (1u << toModifiedOnly),
                            &kvMakeDBItem<T_kv_LabelLink>) {
  GetSQL()->SetSelect(kbsql::SelLabelTree);
  InsertSQL = kbsql::CallValues(QStringLiteral("fn_kv_sys_label_to_label_i"));
  UpdateSQL = kbsql::CallValues(QStringLiteral("fn_kv_sys_label_for_treeview_u"));
  DeleteSQL = kbsql::CallValues(QStringLiteral("fn_kv_sys_label_for_treeview_d"));
}

namespace kv_kblabels_impl {

// Whether the label is the node's own or one of its ancestors'.
bool OnPath(const T_kv_LabelLink* node, const QString& label) {
  for (; node; node = node->Parent)
    if (KbSameText(node->LabelTo(), label)) return true;
  return false;
}

}  // namespace kv_kblabels_impl

T_kv_LabelLink* T_kv_LabelLinkTable::AddNode(TkvQuery*, T_kv_LabelLink* parent) {
  auto* node = static_cast<T_kv_LabelLink*>(Items()->AddItem());
  node->AfterConstruction();
  // Nodes built from server rows count as stored, so a later save updates the link and does not
  // insert it again.
  node->SetState(TkvDBItem::isNew, false);
  node->Parent = parent;
  return node;
}

// The show-all node and then the no-label node come first, ahead of the server's nodes. Without a
// query the tree consists of these two.
void T_kv_LabelLinkTable::LoadFromQuery(TkvQuery* query) {
  T_kv_LabelTable* labels = KnowledgeBase()->Labels();
  if (!labels->GetActive()) labels->Open(false);
  // the two nodes the client adds itself
  for (const bool all : {true, false}) {
    T_kv_LabelLink* node = AddNode(query, nullptr);
    node->Name = all ? ShowAllName : NoLabelName;
    node->Pseudo = true;
    node->ShowAll = all;
  }
  if (!query) return;
  query->ExecSQL(FillTemplate(GetSQL()->Select()));
  if (!query->Active()) return;

  // All links are read before any node is made, since placing a node needs the whole set. Both
  // lists share the row index.
  std::vector<QString> names;
  std::vector<TkvLabelRow> rows;
  while (!query->Eof()) {
    names.push_back(query->GetString(ColName));
    rows.push_back({query->GetString(ColFrom), query->GetString(ColTo)});
    query->Next();
  }
  std::vector<T_kv_LabelLink*> made;
  // Row points into the rows read, Parent into the nodes made so far, so a parent must come before
  // its children. A place with Row 3 and Parent 0 takes the name and labels of row 3 and hangs
  // under the first node made.
  for (const TkvLabelNode& place : kvBuildLabelLevels(rows, Qt::CaseInsensitive)) {
    const TkvLabelRow& row = rows[static_cast<size_t>(place.Row)];
    T_kv_LabelLink* node = AddNode(query, place.Parent < 0 ? nullptr : made[static_cast<size_t>(place.Parent)]);
    node->Name = names[static_cast<size_t>(place.Row)];
    // A top node gets an empty upper label whatever its row holds.
    node->FLabelFrom = place.Parent < 0 ? QString() : row.From;
    node->FLabelTo = row.To;
    node->SetID(row.To);
    made.push_back(node);
  }
}

void T_kv_LabelLinkTable::DeleteKeys(TkvDBFields* fields, TkvDBItem* item) {
  auto* node = static_cast<T_kv_LabelLink*>(item);
  fields->SetUUID(ColFrom, node->LabelFrom());
  fields->SetUUID(ColTo, node->GetID());
}

void T_kv_LabelLinkTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  // Copied first, because the label is still needed after the delete.
  const QString label = item->GetID();
  T_kv_OwnTemplateTable::DeleteFromDB(query, item);
  // One label can hang under several parents. The knowledge base is told whether this was its last
  // place: with one more node of the label left, others is 1 and the argument is false.
  int others = 0;
  for (int i = 0; i < GetCount(); ++i)
    if (GetItem(i) != item && KbSameText(GetItem(i)->GetID(), label)) ++others;
  KnowledgeBase()->LabelUnlinked(this, label, others == 0);
}

// Tells whether hanging the child label under the parent label would close a cycle. With A above B
// above C, parent C and child A give true, parent A and child C give false. The parent label may
// occur in several places, so its nodes are tried one after another. A closed tree gives false.
bool HasAncestorLabel(T_kv_LabelLinkTable* tree, const QString& parentLabel, const QString& childLabel) {
  if (!tree || parentLabel.isEmpty() || childLabel.isEmpty()) return false;
  for (int i = 0; i < tree->GetCount(); ++i) {
    T_kv_LabelLink* node = tree->Node(i);
    if (node->Pseudo || !KbSameText(node->LabelTo(), parentLabel)) continue;
    if (OnPath(node, childLabel)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- labels of an item

T_kv_LabelOwnedItem* T_kv_OwnerLabel::GetOwnerItem() const {
  auto* table = dynamic_cast<T_kv_OwnerLabelTable*>(GetTable());
  return table ? table->OwnerItem : nullptr;
}

QString T_kv_OwnerLabel::GetOwnerID() const {
  T_kv_LabelOwnedItem* owner = GetOwnerItem();
  return owner ? owner->GetID() : QString();
}

void T_kv_OwnerLabel::SetLabelID(const QString& id) {
  if (id == GetID()) return;
  // Keeps the first old label over repeated changes: after A to B to C it is still A, the label
  // the server has stored.
  if (OldLabelID.isEmpty()) OldLabelID = GetID();
  SetID(id);
  DoChanged();
}

void T_kv_OwnerLabel::LoadFromDataSet(TkvDataSet* dataSet) {
  Name = dataSet->GetString(ColName);
  SetID(dataSet->GetString(ColLabel));
}

void T_kv_OwnerLabel::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  if (!HasState(isNew)) {
    // The old pair finds the stored link. The item itself cannot change here, so its current id
    // serves as the old one.
    fields->SetUUID(FieldLabelOld, OldLabelID.isEmpty() ? GetID() : OldLabelID);
    fields->SetUUID(FieldObjectOld, GetOwnerID());
  }
  fields->SetUUID(ColLabel, GetID());
  fields->SetUUID(sqlFieldID, GetOwnerID());
}

T_kv_OwnerLabelTable::T_kv_OwnerLabelTable(QObject* owner)
    : TkvTable(owner, DefaultOptions, &kvMakeDBItem<T_kv_OwnerLabel>) {
  SetConnection(MainConnection());
}

// Looks at the loaded rows only. An empty id is never free.
bool T_kv_OwnerLabelTable::IsLabelFree(const QString& id) const {
  if (id.isEmpty()) return false;
  for (int i = 0; i < GetCount(); ++i)
    if (KbSameText(GetItem(i)->GetID(), id)) return false;
  return true;
}

void T_kv_OwnerLabelTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  if (!query || !item) return;
  TkvDBFields* fields = query->Fields();
  fields->Clear();
  SetOperatorFields(fields);
  fields->SetUUID(ColLabel, item->GetID());
  fields->SetUUID(sqlFieldID, OwnerItem ? OwnerItem->GetID() : QString());
  query->ExecValues(GetSQL()->Delete());
}

// A new id stores or replaces the label, and an empty one removes it. Returns false when nothing
// was changed, and throws for a null label or one from another table.
bool T_kv_OwnerLabelTable::ChangeLabel(T_kv_OwnerLabel* label, const QString& newID) {
  if (!label || label->GetTable() != this) throw Exception(NotOwnLabel);
  const bool wasNew = label->HasState(TkvDBItem::isNew);
  // A label that was never stored has nothing to remove.
  if (wasNew && newID.isEmpty()) return false;
  // Everything below may free this table with its item (a label-mode table forgetting
  // the shown label closes): only these locals are used after the change.
  auto* itemTable = OwnerItem ? dynamic_cast<T_kv_LabelOwnedTable*>(OwnerItem->GetTable()) : nullptr;
  const QString itemID = OwnerItem ? OwnerItem->GetID() : QString();
  const QString oldID = label->GetID();
  bool done;
  if (!newID.isEmpty()) {
    if (KbSameText(newID, oldID)) return false;
    label->SetLabelID(newID);
    done = label->Post();
  } else {
    done = DeleteItem(label, false);
  }
  if (!done) return false;
  const QString affected = newID.isEmpty() ? oldID : newID;
  // Read now, because the list may be reloaded or gone by the time it is needed.
  const bool labelsEmpty = GetCount() == 0;
  TKnowledgeBase* kb = KnowledgeBase();
  T_kv_LabelLinkTable* tree = kb->LabelLinks();
  // An open tree without a node for the label touched is out of date.
  if (tree->GetActive() && !tree->FindByID(affected)) tree->Refresh();
  if (!itemTable) {
    if (GetActive()) Refresh();
    return true;
  }
  if (itemTable->LabelMode()) {
    T_kv_OwnerLabelTable* twinLabels = nullptr;
    if (T_kv_LabelOwnedTable* all = itemTable->AllItemsTwin)
      if (auto* twinItem = dynamic_cast<T_kv_LabelOwnedItem*>(all->FindByID(itemID)))
        if (twinItem->Labels()->GetActive()) twinLabels = twinItem->Labels();
    // The same item in the all-items table has its own label list, which is reloaded if it is
    // open.
    if (twinLabels) twinLabels->Refresh();
    // Drops the cached lists that contain the item, including the no-label list when the item has
    // just received its first label. The lists it moves into do not contain it yet and are dropped
    // by label below.
    itemTable->ForgetItem(itemID);
    if (!wasNew) itemTable->ForgetLabel(oldID);
    if (!newID.isEmpty()) itemTable->ForgetLabel(newID);
    // With its last label gone, the item now belongs to the no-label list, whose key is the empty
    // string.
    if (labelsEmpty) itemTable->ForgetLabel(QString());
    itemTable->Refresh();
  } else {
    if (T_kv_LabelOwnedTable* twin = itemTable->LabelTwin) {
      if (!wasNew) twin->ForgetLabel(oldID);
      // After a removal newID is empty, so this forgets the list of items without labels.
      twin->ForgetLabel(newID);
    }
    if (GetActive()) Refresh();
  }
  return true;
}

T_kv_LabelOwnedItem::T_kv_LabelOwnedItem(TCollection* collection)
    : TkvDBItem(collection), FLabels(kbrow::OnMainThread(TkvTable::Create<T_kv_OwnerLabelTable>())) {
  FLabels->OwnerItem = this;
}

T_kv_LabelOwnedItem::~T_kv_LabelOwnedItem() {
  // the workspace's loader may be loading the label list right now
  TDownloadTablesThread::ReleaseEverywhere(FLabels.get());
}

// An item created while a label is shown starts with that label. The label row stays new until the
// item is stored and has an id; WriteItemToDB then posts it.
void T_kv_LabelOwnedItem::InitNew() {
  TkvDBItem::InitNew();
  auto* table = dynamic_cast<T_kv_LabelOwnedTable*>(GetTable());
  if (!table || table->CurrentLabel().isEmpty()) return;
  FLabels->Open(true);
  auto* label = static_cast<T_kv_OwnerLabel*>(FLabels->Items()->AddItem());
  label->AfterConstruction();
  label->SetID(table->CurrentLabel());
  if (TkvDBItem* known = KnowledgeBase()->Labels()->FindByID(table->CurrentLabel())) label->Name = known->GetName();
}

// The kind "qu" gives fn_kv_sys_label_to_qu_i for insert, _iud for update and _d for delete. Note
// that the update suffix differs from the _u of the item tables.
void T_kv_LabelOwnedItem::SetLabelKind(const QString& kind, const QString& selectTemplate) {
  const QString prefix = QStringLiteral("fn_kv_sys_label_to_") + kind;
  FLabelSelect = selectTemplate;
  TTableSQL* sql = FLabels->GetSQL();
  sql->SetInsert(kbsql::CallValues(prefix + QStringLiteral("_i")));
  sql->SetUpdate(kbsql::CallValues(prefix + QStringLiteral("_iud")));
  sql->SetDelete(kbsql::CallValues(prefix + QStringLiteral("_d")));
}

// Call this after the id is set. It closes the list, since its rows may belong to another id; they
// load again on the next open.
void T_kv_LabelOwnedItem::BindLabels() {
  FLabels->Close();
  FLabels->GetSQL()->SetSelect(ReplaceSQLID(FLabelSelect, sqlvItemID, GetID()));
}

// ---------------------------------------------------------------- labelled kinds

T_kv_LabelOwnedTable::T_kv_LabelOwnedTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass)
    : TkvTable(owner, options, itemClass) {
  SetConnection(MainConnection());
}

T_kv_LabelOwnedTable::~T_kv_LabelOwnedTable() {
  // Closing hands the rows to ClearingItems; the flag keeps it from filling the cache of a table
  // that is going away.
  FDestroying = true;
  Close();
  ClearCache();
}

// The empty string is a valid key, namely that of the items without labels.
int T_kv_LabelOwnedTable::CacheIndex(const QString& id) const {
  for (size_t i = 0; i < FCache.size(); ++i)
    if (KbSameText(FCache[i].first, id)) return static_cast<int>(i);
  return -1;
}

bool T_kv_LabelOwnedTable::IsLabelCached(const QString& id) const { return CacheIndex(id) >= 0; }

void T_kv_LabelOwnedTable::SetLabelMode(bool on) {
  if (on == FLabelMode) return;
  FLabelMode = on;
  if (!on) ClearCache();
}

// Does nothing outside label mode. A label with a cached list opens at once, while for another one
// the table stays closed until someone opens it.
void T_kv_LabelOwnedTable::SetLabel(const QString& id) {
  if (!FLabelMode || id == FLabel) return;
  // Must come before the new label is set, because closing caches the rows under the current
  // FLabel.
  Close();
  FLabel = id;
  if (IsLabelCached(id)) Open(false);
}

void T_kv_LabelOwnedTable::CloseNoCache() {
  WithFlag(FNoCacheClose, [this] { Close(); });
}

void T_kv_LabelOwnedTable::ClearingItems(T_kv_DBCollection* items) {
  // Rows are not kept outside label mode, on destruction, on a refresh or when the caller knows
  // they are out of date.
  if (!FLabelMode || FDestroying || FNoCacheClose || HasState(tsRefreshing)) return;
  TCachedList list{FLoadedStamp, std::make_unique<T_kv_DBCollection>(this, ItemClass())};
  std::vector<TkvDBItem*> rows;
  rows.reserve(static_cast<size_t>(items->Count()));
  // Moving a row to another collection takes it out of this one and shifts the indexes, so the
  // pointers are gathered first.
  for (int i = 0; i < items->Count(); ++i) rows.push_back(items->GetItem(i));
  for (TkvDBItem* row : rows) row->SetCollection(list.Rows.get());
  // A label has at most one cached list, and the newer one wins.
  const int index = CacheIndex(FLabel);
  if (index >= 0) FCache.erase(FCache.begin() + index);
  FCache.emplace_back(FLabel, std::move(list));
}

// With take false it only tells whether the shown label is cached. With take true the rows move
// back into the table together with the stamp they were loaded under.
bool T_kv_LabelOwnedTable::TakeCachedLabel(bool take) {
  const int index = CacheIndex(FLabel);
  if (index < 0) return false;
  if (take) {
    // Taken out before the entry is erased, or the erase would free the rows.
    std::unique_ptr<T_kv_DBCollection> rows = std::move(FCache[static_cast<size_t>(index)].second.Rows);
    FLoadedStamp = FCache[static_cast<size_t>(index)].second.Stamp;
    FCache.erase(FCache.begin() + index);
    std::vector<TkvDBItem*> list;
    for (int i = 0; i < rows->Count(); ++i) list.push_back(rows->GetItem(i));
    for (TkvDBItem* row : list) row->SetCollection(ItemCollection());
  }
  return true;
}

QString T_kv_LabelOwnedTable::GetModifiedDate(TkvQuery* query, bool raiseOnError) {
  if (FLabelMode) {
    const int index = CacheIndex(FLabel);
    // A cached list answers with its own stamp and does not ask the server. It is therefore not
    // checked for age, and whoever changes an item or its labels must drop the lists concerned.
    if (index >= 0) return FCache[static_cast<size_t>(index)].second.Stamp;
  }
  return TkvTable::GetModifiedDate(query, raiseOnError);
}

void T_kv_LabelOwnedTable::LoadFromQuery(TkvQuery* query) {
  if (FLabelMode) {
    if (TakeCachedLabel(true)) return;
    if (!LabelSelect.isEmpty())
      GetSQL()->SetSelect(QString(LabelSelect).replace(
          sqlvItemID, FLabel.isEmpty() ? NoLabelLiteral : SQLTextLiteral(FLabel) + QStringLiteral("::TEXT")));
  } else {
    GetSQL()->SetSelect(AllSelect);
  }
  FLoadedStamp = ModifiedDate();
  TkvTable::LoadFromQuery(query);
  if (!HasOption(toAskModDate)) return;
  // the other twin reloads when the server table changed since it loaded
  T_kv_LabelOwnedTable* twin = FLabelMode ? AllItemsTwin : LabelTwin;
  // The loading check ends the mutual call: the twin's own load comes back to this table, finds it
  // loading and stops.
  if (twin && twin->GetActive() && !twin->HasState(tsLoading)) twin->RefreshIfChanged(ModifiedDate());
}

void T_kv_LabelOwnedTable::ForgetLabel(const QString& id) {
  if (!FLabelMode) return;
  const int index = CacheIndex(id);
  if (index >= 0) FCache.erase(FCache.begin() + index);
  // If the label is the one shown, its rows are freed here, so callers must not use them
  // afterwards.
  if (KbSameText(id, FLabel)) CloseNoCache();
}

void T_kv_LabelOwnedTable::ForgetItem(const QString& id) {
  // Runs backwards so that an erase does not shift lists still to be visited. A list containing
  // the item goes as a whole, and the inner loop must then end because its rows are freed.
  for (int i = static_cast<int>(FCache.size()) - 1; i >= 0; --i) {
    const T_kv_DBCollection* rows = FCache[static_cast<size_t>(i)].second.Rows.get();
    for (int r = 0; r < rows->Count(); ++r)
      if (KbSameText(rows->GetItem(r)->GetID(), id)) {
        FCache.erase(FCache.begin() + i);
        break;
      }
  }
}

// The table's own shown rows stay. The label twin loses the lists that contain the item, and the
// all-items twin is closed to load afresh on its next open.
void T_kv_LabelOwnedTable::ItemChanged(const QString& id) {
  ForgetItem(id);
  if (LabelTwin) {
    LabelTwin->ForgetItem(id);
    if (LabelTwin->FindByID(id)) LabelTwin->CloseNoCache();
  }
  if (AllItemsTwin) AllItemsTwin->Close();
}

void T_kv_LabelOwnedTable::Reset() {
  // Closing would free the row being edited, so the reset is noted and EndRowEdit carries it out.
  if (FRowEdits > 0) {
    FResetPending = true;
    return;
  }
  FResetPending = false;
  ClearCache();
  // a twin reloading this very moment keeps its rows
  if (!HasState(tsLoading)) CloseNoCache();
}

void T_kv_LabelOwnedTable::ClearCache() { FCache.clear(); }

void T_kv_LabelOwnedTable::EndRowEdit() {
  if (FRowEdits > 0) --FRowEdits;
  // Runs when the last edit ends. With two locks held, a reset in between waits while the count
  // goes from 2 to 1 and runs when it reaches 0.
  if (FRowEdits == 0 && FResetPending) Reset();
}

TkvKbRowEditLock::TkvKbRowEditLock(TkvDBItem* item) {
  if (!item) return;
  // The table is remembered, so the release reaches the same one even if the row has moved or
  // gone. The table must outlive the lock. A null item or another kind of table makes the lock do
  // nothing.
  FTable = dynamic_cast<T_kv_LabelOwnedTable*>(item->GetTable());
  if (FTable) FTable->BeginRowEdit();
}

TkvKbRowEditLock::~TkvKbRowEditLock() {
  if (FTable) FTable->EndRowEdit();
}

void T_kv_LabelOwnedTable::BeforeRefresh() {
  TkvTable::BeforeRefresh();
  ClearCache();
  if (LabelTwin) LabelTwin->Reset();
  // An all-items twin that is loading may itself have caused this refresh, and closing it would
  // take away the rows it is reading.
  if (AllItemsTwin && !AllItemsTwin->HasState(tsLoading)) AllItemsTwin->Close();
}

void T_kv_LabelOwnedTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  // Read before the write, since storing the row can end its new state.
  const bool wasNew = item->HasState(TkvDBItem::isNew);
  TkvTable::WriteItemToDB(query, item, fields);
  if (auto* owned = dynamic_cast<T_kv_LabelOwnedItem*>(item)) {
    // labels given before the row had an id are stored now
    T_kv_OwnerLabelTable* labels = owned->Labels();
    for (int i = 0; i < labels->GetCount(); ++i)
      if (labels->GetItem(i)->HasState(TkvDBItem::isNew)) labels->GetItem(i)->Post();
    // Must follow the posts above: binding closes the label list and would lose labels not yet
    // stored. A stored row keeps its id, so its select is still right.
    if (wasNew) owned->BindLabels();
  }
  if (!wasNew) ItemChanged(item->GetID());
}

void T_kv_LabelOwnedTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  // Copied because the item may no longer exist after the delete.
  const QString id = item->GetID();
  TkvTable::DeleteFromDB(query, item);
  ItemChanged(id);
}
