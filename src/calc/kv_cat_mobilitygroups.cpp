/*
 * Reads mobility groups from the server or a local cache into one application-wide table and
 * writes edited rows back. Loading and saving share one set of column names, with ForEachFlag
 * pairing the six pass columns with their members. A row has two ids: the number GroupID, which
 * can be edited, and the text id, which keeps the loaded value until WriteItemToDB has updated the
 * server. The table also keeps its first group and id range: ScanGroups rebuilds them after loads
 * and deletions, and ClearingItems drops them with the rows.
 */
#include "calc/kv_cat_mobilitygroups.h"

#include <QPointer>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbwriters.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"

namespace kv_cat_mobilitygroups_impl {

// The three numbers are filled in order: the rejected id, then the lowest and the highest valid
// one. Id 40 gives "... 40 (Допустимые значения от 1 до 32)."
const QString BadGroupID =
    QStringLiteral("Ошибочный идентификатор группы мобильности %d (Допустимые значения от %d до %d).");

// Columns in the order the rows are written.
const QString ColID = QStringLiteral("id");
const QString ColShortName = QStringLiteral("short_name");
const QString ColDescription = QStringLiteral("description");
const QString ColFDef = QStringLiteral("f_def");
const QString ColSort = QStringLiteral("sort");
const QString ColHorizontal = QStringLiteral("horisontal");
const QString ColDoorway = QStringLiteral("embrasure");
const QString ColStairsDown = QStringLiteral("ladder_down");
const QString ColStairsUp = QStringLiteral("ladder_up");
const QString ColRampDown = QStringLiteral("ramp_down");
const QString ColRampUp = QStringLiteral("ramp_up");

// A QPointer turns null when its object is destroyed, so a table freed with its application is
// made anew on the next request instead of being reached through a dangling pointer.
QPointer<TkvMobilityGroupTable> Instance;

// A null column stays a null flag instead of becoming false, so WriteBool can store it as null
// again.
kvBool ReadBool(TkvDataSet* dataSet, const QString& name) {
  return dataSet->IsNull(name) ? kvBool() : kvBool(dataSet->GetBool(name));
}

void WriteBool(TkvDBFields* fields, const QString& name, const kvBool& value) {
  if (value.IsNull())
    fields->AddTyped(name, kvftBoolean);  // a fresh field is null
  else
    fields->SetBoolean(name, value.Value());
}

// The six pass flags in column order.
template <class Group, class Fn>
void ForEachFlag(Group& group, Fn fn) {
  // Both ReadFields and WriteFields go through this list, so a flag added here is loaded and saved
  // together. Ramp down comes before ramp up here, while the plot type codes have them the other
  // way round.
  fn(ColHorizontal, group.PassHorizontal);
  fn(ColDoorway, group.PassDoorway);
  fn(ColStairsDown, group.PassStairsDown);
  fn(ColStairsUp, group.PassStairsUp);
  fn(ColRampDown, group.PassRampDown);
  fn(ColRampUp, group.PassRampUp);
}

}  // namespace kv_cat_mobilitygroups_impl

int32_t ValidateGroupID(int32_t id) {
  if (id >= kvMobilityGroupMinID && id <= kvMobilityGroupMaxID)
    return id;
  throw Exception(
      Format(kv_cat_mobilitygroups_impl::BadGroupID, {id, kvMobilityGroupMinID, kvMobilityGroupMaxID}));
}

// ---------------------------------------------------------------- one group

TkvMobilityGroup::TkvMobilityGroup(TCollection* collection) : TkvDBItem(collection) {
  // Starting from true matters because CanUsePlotType reads a null flag as false: a new group left
  // with null flags could pass nothing.
  kv_cat_mobilitygroups_impl::ForEachFlag(*this, [](const QString&, kvBool& flag) { flag = true; });
}

void TkvMobilityGroup::SetGroupID(int32_t id) {
  if (id == GroupID)
    return;
  // The check runs before the assignment, so an invalid id raises with GroupID unchanged and no
  // change reported.
  GroupID = ValidateGroupID(id);
  DoChanged();
}

bool TkvMobilityGroup::CanUsePlotType(int32_t type, const TkvMobilityGroup* group) {
  if (!group || type == kvPlotTypeNone)
    return false;
  // The codes are those of PlotTypeList, where 4 is ramp up and 5 is ramp down, so the last two
  // cases must not be reordered to match the column order.
  switch (type) {
    case 0: return group->PassHorizontal.Value();
    case 1: return group->PassDoorway.Value();
    case 2: return group->PassStairsDown.Value();
    case 3: return group->PassStairsUp.Value();
    case 4: return group->PassRampUp.Value();
    case 5: return group->PassRampDown.Value();
    // Codes outside the list restrict nobody: 6 gives true for every group, whatever its flags.
    // Only -1 was already answered with false above.
    default: return true;
  }
}

bool TkvMobilityGroup::CanUsePlotType(const PlotTypeRec& type, const TkvMobilityGroup* group) {
  return CanUsePlotType(type.Code, group);
}

QString TkvMobilityGroup::GetDisplayName() const {
  return Description.isEmpty() ? ShortName : ShortName + QStringLiteral(" - ") + Description;
}

void TkvMobilityGroup::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_cat_mobilitygroups_impl;
  GroupID = dataSet->GetInt(ColID).Value();
  ShortName = dataSet->GetString(ColShortName);
  Description = dataSet->GetString(ColDescription);
  FDef = dataSet->GetDouble(ColFDef);
  Sort = dataSet->GetInt(ColSort).Value();
  ForEachFlag(*this, [dataSet](const QString& name, kvBool& flag) { flag = ReadBool(dataSet, name); });
  // The text id is derived from the number, so a row read with id 7 gets "7". From here on
  // SetGroupID changes only the number, and the text keeps pointing at the server's row.
  SetID(QString::number(GroupID));
  // Server and cache data are held to the same 1 to 32 range as edits; a row outside it raises
  // here.
  ValidateGroupID(GroupID);
}

void TkvMobilityGroup::WriteFields(TkvDBFields* fields) {
  using namespace kv_cat_mobilitygroups_impl;
  // The number is always handed over, but only the insert takes it from these fields. The update's
  // value list leaves "id" out, so WriteItemToDB adds it to the template itself.
  fields->SetInteger(ColID, kvInt(GroupID));
  fields->SetText(ColShortName, ShortName);
  fields->SetText(ColDescription, Description);
  fields->SetDouble(ColFDef, FDef);
  fields->SetInteger(ColSort, kvInt(Sort));
  ForEachFlag(*this, [fields](const QString& name, kvBool& flag) { WriteBool(fields, name, flag); });
}

void TkvMobilityGroup::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvMobilityGroup*>(source);
  // Another item type is left to the base class. For a group the values are copied directly,
  // without validation or a change notice, and the text id is not touched here.
  if (!other)
    return TkvDBItem::DoAssign(source);
  GroupID = other->GroupID;
  ShortName = other->ShortName;
  Description = other->Description;
  FDef = other->FDef;
  PassHorizontal = other->PassHorizontal;
  PassDoorway = other->PassDoorway;
  PassStairsDown = other->PassStairsDown;
  PassStairsUp = other->PassStairsUp;
  PassRampDown = other->PassRampDown;
  PassRampUp = other->PassRampUp;
  Sort = other->Sort;
}

// ---------------------------------------------------------------- the table

TkvMobilityGroupTable::TkvMobilityGroupTable(QObject* owner)
    : TkvTable(owner, DefaultOptions | (1u << toCache) | (1u << toCacheFile) | (1u << toRefreshAlways),
               &kvMakeDBItem<TkvMobilityGroup>) {
  SetTableName(DBTableName);
  TTableSQL* sql = GetSQL();
  sql->SetSelect(SelectSQL);
  sql->SetInsert(InsertSQL);
  sql->SetUpdate(UpdateSQL);
  sql->SetDelete(DeleteSQL);
  // A table can also be made while no application object exists; it then gets no cache file name
  // here.
  if (TkvApplication* app = KvApplicationIfExists())
    SetCacheFileName(app->WorkRoot() + CacheName);
}

TkvMobilityGroup* TkvMobilityGroupTable::FindByID(int32_t groupID) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetItem(i)->GroupID == groupID)
      return GetItem(i);
  return nullptr;
}

QString TkvMobilityGroupTable::GetShortName(int32_t groupID) const {
  const TkvMobilityGroup* group = FindByID(groupID);
  return group ? group->ShortName : QString();
}

bool TkvMobilityGroupTable::IsValidID(int32_t groupID) const { return FMinID <= groupID && groupID <= FMaxID; }

// Only the range is checked, not the existence of the group. With groups 2, 5 and 9, the value 7
// is kept although no group has it, while 12 becomes 2. The result is -1 for a value out of range
// while the table is empty.
void TkvMobilityGroupTable::CorrectID(kvInt& groupID) const {
  if (!IsValidID(groupID.Value()))
    groupID = FMinID;
}

// Finds the smallest and largest id in one pass, without relying on row order. For ids 4, 2, 9 it
// starts with 4 as both ends, then 2 becomes the first group and the minimum, and 9 the maximum.
void TkvMobilityGroupTable::ScanGroups() {
  FFirstGroup = nullptr;
  FMinID = FMaxID = -1;
  if (GetCount() == 0)
    return;
  FFirstGroup = GetItem(0);
  FMinID = FMaxID = FFirstGroup->GroupID;
  for (int i = 1; i < GetCount(); ++i) {
    TkvMobilityGroup* group = GetItem(i);
    // The strict comparison keeps the earlier row as first group when two rows share the smallest
    // id.
    if (group->GroupID < FMinID) {
      FFirstGroup = group;
      FMinID = group->GroupID;
    } else if (group->GroupID > FMaxID) {
      FMaxID = group->GroupID;
    }
  }
}

void TkvMobilityGroupTable::AfterLoad() {
  TkvTable::AfterLoad();
  ScanGroups();
}

void TkvMobilityGroupTable::AfterDelete() {
  TkvTable::AfterDelete();
  // a row freed without a reload must not stay the first group
  ScanGroups();
}

// FFirstGroup points into the rows being cleared, so it is dropped with them and the range goes
// back to the empty state until AfterLoad scans again.
void TkvMobilityGroupTable::ClearingItems(T_kv_DBCollection* items) {
  TkvTable::ClearingItems(items);
  FFirstGroup = nullptr;
  FMinID = FMaxID = -1;
}

void TkvMobilityGroupTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  auto* group = dynamic_cast<TkvMobilityGroup*>(item);
  if (!query || !group || !fields)
    return TkvTable::WriteItemToDB(query, item, fields);
  QString sql;
  // A new row has no server row to find, so the plain insert template is enough. An existing row
  // may have been renumbered and needs both its ids in one statement.
  if (group->HasState(TkvDBItem::isNew)) {
    sql = BuildSQL(0, group, fields);
  } else {
    // found by the id it was loaded with, given the edited one; the number is the
    // template's own text, so no value can reach the template's variables
    const QString update = ReplaceSQLVariable(GetSQL()->Update(), sqlvNValues,
                                              QStringLiteral("id=%1,").arg(group->GroupID) + sqlvNValues);
    // For a group loaded as 3 and edited to 7, the statement sets id=7 along with the other values
    // and still selects the row by id=3. Without a connection the template is filled with an empty
    // variable list.
    sql = FillRowTemplate(update, TableName(), group, fields,
                          GetConnection() ? GetConnection()->Variables() : QStringList());
  }
  if (sql.isEmpty())
    return;
  // The text id may follow only after the statement has run. If ExecSQL throws, the row keeps its
  // old text id and a later attempt still finds the server's row.
  query->ExecSQL(sql);
  // the server's row now has this number: a reload finds the row by it
  group->SetID(QString::number(group->GroupID));
}

TkvMobilityGroupTable* GetMobilityGroups(bool load) {
  using namespace kv_cat_mobilitygroups_impl;
  TkvMobilityGroupTable* table = KvApplicationTable(Instance, [] {
    auto* made = new TkvMobilityGroupTable();
    made->SetConnection(KvApplication()->Connection());
    return made;
  });
  // An active table is returned as it is, so asking with load set does not refresh data that is
  // already there.
  if (load && !table->IsActive()) {
    if (KvApplication()->Online())
      table->Open(false);
    else
      table->LoadFromCache();
  }
  return table;
}
