// The combustible-load catalogue and its base materials.

#include "calc/kv_cat_combustiblesubstances.h"

#include <atomic>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"

namespace kv_cat_combustiblesubstances_impl {

const QString FieldID = QStringLiteral("id");
const QString FieldName = QStringLiteral("name");
const QString FieldDescription = QStringLiteral("description");
const QString FieldBaseMaterial = QStringLiteral("id_base_mat_cs");
const QString FieldTSt = QStringLiteral("t_st");

// The numbers of a load with their columns, in the order the insert/update call takes them.
struct TNumberColumn {
  // A pointer to member lets one loop read, write, copy or check the same numbers on whichever
  // load it is applied to.
  kvDouble TkvCombustibleSubstance::*Value;
  const char16_t* Column;
  const char16_t* Caption;  // for validation messages
};
// A number left out here would be skipped by reading, writing, copying and validation alike. TSt
// stays outside: it is read with a default because its column may be missing, and it gets no range
// check.
constexpr TNumberColumn NumberColumns[] = {
    {&TkvCombustibleSubstance::Q, u"q", u"Низшая теплота сгорания материала (Q)"},
    {&TkvCombustibleSubstance::LinSpeed, u"lin_speed", u"Линейная скорость распространения пламени (V)"},
    {&TkvCombustibleSubstance::PsiUd, u"psi_ud", u"Удельная массовая скорость выгорания (Ψ)"},
    {&TkvCombustibleSubstance::Dm, u"dm", u"Дымообразующая способность (Dm)"},
    {&TkvCombustibleSubstance::LO2, u"l_o2", u"Количество поглощающегося O2"},
    {&TkvCombustibleSubstance::LCo, u"l_co", u"Количество выделяющегося CO"},
    {&TkvCombustibleSubstance::LCo2, u"l_co2", u"Количество выделяющегося CO2"},
    {&TkvCombustibleSubstance::LHcl, u"l_hcl", u"Количество выделяющегося HCl"},
};

// Process-wide, so that a generation never names two loads of any material tables.
std::atomic<uint64_t> GMaterialGeneration{0};
// Increments before returning, so the first number handed out is 1 and 0 stays free to mean that
// no material is cached.
uint64_t NextMaterialGeneration() { return ++GMaterialGeneration; }

// The application-wide catalogue; cleared by its destructor.
TkvCombustibleSubstanceTable* GCatalogue = nullptr;

// Stores a changed text of the row and signals the change; false when it was the same.
bool StoreChanged(TkvDBItem* row, QString& field, const QString& value) {
  if (value == field)
    return false;
  field = value;
  row->DoChanged();
  return true;
}

QString CacheFolderOfApplication() {
  const TkvApplication* app = KvApplicationIfExists();
  // An empty result leaves both tables without a cache file name.
  return app ? app->WorkRoot() : QString();
}

}  // namespace kv_cat_combustiblesubstances_impl

namespace kvcs = kv_cat_combustiblesubstances_impl;

// ---------------------------------------------------------------- base material

TkvCombustibleMaterial::TkvCombustibleMaterial(TCollection* collection) : TkvDBItem(collection) {
  SetState(isAutoID, true);
}

void TkvCombustibleMaterial::SetName(const QString& name) { kvcs::StoreChanged(this, FName, name); }

void TkvCombustibleMaterial::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(kvcs::FieldID));
  FName = dataSet->GetString(kvcs::FieldName);
  A = dataSet->GetDouble(QStringLiteral("a"));
  Mf = dataSet->GetDouble(QStringLiteral("mf"));
}

void TkvCombustibleMaterial::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(kvcs::FieldID, GetID());
  fields->SetText(kvcs::FieldName, FName);
  fields->SetDouble(QStringLiteral("a"), A);
  fields->SetDouble(QStringLiteral("mf"), Mf);
}

void TkvCombustibleMaterial::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvCombustibleMaterial*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  // Stored directly, not through SetName, which would signal the change before A and Mf are
  // copied.
  FName = other->FName;
  A = other->A;
  Mf = other->Mf;
  DoChanged();
}

// ---------------------------------------------------------------- catalogue entry

TkvCombustibleSubstance::TkvCombustibleSubstance(TCollection* collection) : TkvDBItem(collection) {
  SetState(isAutoID, true);
}

void TkvCombustibleSubstance::SetName(const QString& name) { kvcs::StoreChanged(this, FName, name); }

void TkvCombustibleSubstance::SetBaseMaterialID(const QString& id) {
  // An equal id leaves the cached material in place.
  if (id == FBaseMaterialID)
    return;
  // forgotten before the change is told: a listener may ask for the material
  FMaterial = nullptr;
  FMaterialGeneration = 0;
  kvcs::StoreChanged(this, FBaseMaterialID, id);
}

TkvCombustibleSubstanceTable* TkvCombustibleSubstance::GetCatalogue() const {
  return dynamic_cast<TkvCombustibleSubstanceTable*>(GetTable());
}

TkvCombustibleMaterialTable* TkvCombustibleSubstance::GetMaterialTable() const {
  TkvCombustibleSubstanceTable* catalogue = GetCatalogue();
  if (!catalogue)
    return nullptr;
  // a working copy of the catalogue reads no materials of its own
  if (catalogue->HasOption(TkvTable::toCopyTable) && kvcs::GCatalogue && kvcs::GCatalogue != catalogue)
    return kvcs::GCatalogue->MaterialTable();
  // Reached by the shared catalogue itself, by tables that are not copies, and by a copy while no
  // shared catalogue exists.
  return catalogue->MaterialTable();
}

TkvCombustibleMaterial* TkvCombustibleSubstance::GetMaterial() {
  // An empty id needs no table, so it takes the same way out as a row outside a catalogue, and the
  // cached pointer is dropped.
  TkvCombustibleMaterialTable* materials = FBaseMaterialID.isEmpty() ? nullptr : GetMaterialTable();
  if (!materials) {
    FMaterial = nullptr;
    return nullptr;
  }
  // a material read before the table's last load (or in another table) is gone
  if (FMaterial && FMaterialGeneration == materials->LoadGeneration())
    return FMaterial;
  // Looked up by id, without touching the old pointer. If the material was cached at generation 5
  // and the table has since moved to 8, the numbers differ and the search runs again; a row moved
  // to another catalogue is caught the same way.
  FMaterial = materials->FindMaterial(FBaseMaterialID);
  // A miss is not remembered: FMaterial stays null, so the next call searches again and can find a
  // material loaded in the meantime.
  FMaterialGeneration = FMaterial ? materials->LoadGeneration() : 0;
  return FMaterial;
}

void TkvCombustibleSubstance::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(kvcs::FieldID));
  Description = dataSet->GetString(kvcs::FieldDescription);
  FName = dataSet->GetString(kvcs::FieldName);
  for (const kvcs::TNumberColumn& column : kvcs::NumberColumns)
    this->*column.Value = dataSet->GetDouble(QString::fromUtf16(column.Column));
  // an older view has neither column
  FBaseMaterialID = dataSet->GetStringDef(kvcs::FieldBaseMaterial, QString());
  // The id was stored directly, bypassing SetBaseMaterialID, so the cached material of the former
  // id has to be dropped here.
  FMaterial = nullptr;
  FMaterialGeneration = 0;
  TSt = dataSet->GetDoubleDef(kvcs::FieldTSt, kvDouble());
}

void TkvCombustibleSubstance::WriteFields(TkvDBFields* fields) {
  // the cache files go out with updates: no user id or address of whoever wrote them
  auto* table = dynamic_cast<TkvTable*>(GetTable());
  // A row outside a table is treated like one bound for the server and gets the operator fields
  // too, ahead of its own values.
  if (!table || !table->HasState(TkvTable::tsWritingXML))
    SetOperatorFields(fields);
  // From here on the calls follow the parameter order of the insert/update function; moving one
  // would put values into the wrong parameters.
  fields->SetUUID(kvcs::FieldID, GetID());
  fields->SetText(kvcs::FieldName, FName);
  for (const kvcs::TNumberColumn& column : kvcs::NumberColumns)
    fields->SetDouble(QString::fromUtf16(column.Column), this->*column.Value);
  fields->SetUUID(kvcs::FieldBaseMaterial, FBaseMaterialID);
  fields->SetDouble(kvcs::FieldTSt, TSt);
  fields->SetText(kvcs::FieldDescription, Description);
}

void TkvCombustibleSubstance::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvCombustibleSubstance*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  FName = other->FName;
  Description = other->Description;
  for (const kvcs::TNumberColumn& column : kvcs::NumberColumns)
    this->*column.Value = other->*column.Value;
  // a liquid's stabilisation time is part of the load: a copy without it loses it
  TSt = other->TSt;
  // Goes through the setter so that a different id also drops the cached material. The source's
  // pointer is not copied, because the source may belong to a catalogue with other material rows.
  SetBaseMaterialID(other->FBaseMaterialID);
  DoChanged();
}

// ---------------------------------------------------------------- load of a model object

TkvCombustibleInstance::TkvCombustibleInstance(TCollection* collection) : TkvCombustibleSubstance(collection) {
  TSt = 0.0;
  LinearSpeedHalved = false;
  // Zero is an inclusive lower bound and there is no upper one, so 0 passes and -0.1 fails. The -1
  // of a liquid's LinSpeed would fail as well, which is why RangeApplies exempts it.
  for (const kvcs::TNumberColumn& column : kvcs::NumberColumns) {
    TDoubleLimits* limits = (this->*column.Value).GetLimits(true);
    limits->Check = true;
    limits->SetLower(0.0);
    limits->LowerInclusive = true;
    limits->ClearUpper();
    limits->MessageText.clear();
  }
}

bool TkvCombustibleInstance::RangeApplies(const kvDouble& value) const {
  if (!value.RangeCheck())
    return false;
  // LinSpeed is recognised by its address, not its value, so pass the instance's own member: a
  // copy holding -1 would be taken for an ordinary number and checked.
  return !(&value == &LinSpeed && IsLiquid());
}

bool TkvCombustibleInstance::Validate(TkvErrorList* errorList) const {
  bool valid = true;
  // Goes through all the numbers instead of stopping at the first error, so the list gets one
  // message for each bad value. A LinSpeed of -1 is skipped as liquid, while a null LinSpeed
  // counts as solid and is reported as missing.
  for (const kvcs::TNumberColumn& column : kvcs::NumberColumns) {
    const kvDouble& value = this->*column.Value;
    if (!RangeApplies(value))
      continue;
    QString message;
    // Null is handled before the range, since there is no value to compare with the limits.
    if (value.IsNull())
      message = kvsRequiredValueEmpty;
    else if (value.Limits() && !value.Limits()->Contains(value.Value()))
      message = value.Limits()->ErrorText();
    if (message.isEmpty())
      continue;
    // Set before the list is looked at, so a call without a list still returns false for a bad
    // value.
    valid = false;
    if (errorList)
      errorList->AddSectionError(QString::fromUtf16(column.Caption), message, nullptr, 4);
  }
  return valid;
}

void TkvCombustibleInstance::DoAssign(TkvDBItem* source) {
  TkvCombustibleSubstance::DoAssign(source);
  // A plain catalogue entry as source leaves SourceID and LinearSpeedHalved unchanged, so code
  // that fills an instance from an entry has to set SourceID itself.
  if (auto* other = dynamic_cast<TkvCombustibleInstance*>(source)) {
    SourceID = other->SourceID;
    LinearSpeedHalved = other->LinearSpeedHalved;
  }
}

// ---------------------------------------------------------------- base material table

TkvCombustibleMaterialTable::TkvCombustibleMaterialTable(QObject* owner)
    : TkvTableTyped<TkvCombustibleMaterial>(
          owner, DefaultOptions | (1u << toCache) | (1u << toEditAfterAdd) | (1u << toRefreshAlways) |
                     (1u << toCacheFile)),
      FLoadGeneration(kvcs::NextMaterialGeneration()) {
  SetTableName(DBTableName);
  GetSQL()->SetSelect(SelectSQL);
  const QString folder = kvcs::CacheFolderOfApplication();
  SetCacheFileName(folder.isEmpty() ? QString() : folder + CacheName);
}

TkvCombustibleMaterial* TkvCombustibleMaterialTable::GetMaterial(int index) const {
  return static_cast<TkvCombustibleMaterial*>(GetItem(index));
}

TkvCombustibleMaterial* TkvCombustibleMaterialTable::FindMaterial(const QString& id) const {
  return id.isEmpty() ? nullptr : dynamic_cast<TkvCombustibleMaterial*>(FindByID(id));
}

void TkvCombustibleMaterialTable::ClearingItems(T_kv_DBCollection* items) {
  TkvTableTyped<TkvCombustibleMaterial>::ClearingItems(items);
  // Row pointers cached before the clearing are no longer usable. The new number makes each load
  // that holds one search again in GetMaterial, without the table having to know those loads.
  FLoadGeneration = kvcs::NextMaterialGeneration();
}

// ---------------------------------------------------------------- catalogue table

TkvCombustibleSubstanceTable::TkvCombustibleSubstanceTable(QObject* owner)
    : TkvTableTyped<TkvCombustibleSubstance>(
          owner, DefaultOptions | (1u << toCache) | (1u << toEditAfterAdd) | (1u << toRefreshAlways) |
                     (1u << toCacheFile)),
      FMaterialTable(new TkvCombustibleMaterialTable(this)) {
  SetTableName(DBTableName);
  // The select template is not set here; LoadFromQuery fills it in when it is still empty.
  TTableSQL* sql = GetSQL();
  sql->SetInsert(InsertSQL);
  // One server function both inserts and updates, so the two operations share a template.
  sql->SetUpdate(InsertSQL);
  sql->SetDelete(DeleteSQL);
  SetCacheFolder(kvcs::CacheFolderOfApplication());
}

TkvCombustibleSubstanceTable::~TkvCombustibleSubstanceTable() {
  // Other catalogues, such as working copies, must not reset the shared pointer. Once the shared
  // one is gone, the next GetCombustibleSubstances call makes a new one.
  if (kvcs::GCatalogue == this)
    kvcs::GCatalogue = nullptr;
}

TkvCombustibleSubstance* TkvCombustibleSubstanceTable::GetSubstance(int index) const {
  return static_cast<TkvCombustibleSubstance*>(GetItem(index));
}

TkvCombustibleSubstance* TkvCombustibleSubstanceTable::FindSubstance(const QString& id) const {
  return id.isEmpty() ? nullptr : dynamic_cast<TkvCombustibleSubstance*>(FindByID(id));
}

void TkvCombustibleSubstanceTable::SetCacheFolder(const QString& folder) {
  // The names are simply joined, hence the closing slash: "data/" gives "data/SubstCat.kvc", while
  // "data" would give "dataSubstCat.kvc".
  SetCacheFileName(folder.isEmpty() ? QString() : folder + CacheName);
  FMaterialTable->SetCacheFileName(folder.isEmpty() ? QString() : folder + TkvCombustibleMaterialTable::CacheName);
}

void TkvCombustibleSubstanceTable::LoadFromQuery(TkvQuery* query) {
  // Filled only when empty, so the update view that ReloadForUpdate puts there is not overwritten.
  if (GetSQL()->Select().isEmpty())
    GetSQL()->SetSelect(SelectSQL);
  if (query) {
    // the user of this load, not of the first one
    query->SQL().clear();
    // The id is put into the query's text only. The template keeps its $USER_ID$ marker, so the
    // next load can insert another user.
    query->SQL().append(ReplaceSQLID(GetSQL()->Select(), sqlvUserID, KvCurrentUserId()));
  }
  TkvTableTyped<TkvCombustibleSubstance>::LoadFromQuery(query);
}

void TkvCombustibleSubstanceTable::AfterLoad() {
  TkvTableTyped<TkvCombustibleSubstance>::AfterLoad();
  // Set ahead of the branches below, so that a load of the materials uses the same connection as
  // the substances.
  FMaterialTable->SetConnection(GetConnection());
  // This branch is how ReloadForUpdate, which refreshes only the substances itself, reaches the
  // materials too.
  if (HasState(tsRefreshing))
    FMaterialTable->Refresh();
  else if (!FMaterialTable->IsActive()) {
    // rows read from a file or stream (no connection) take the materials' file as well
    if (HasState(tsFromCache) || !GetConnection()) {
      // Without a file name nothing is loaded; the materials stay inactive, so a later load of the
      // substances tries again.
      if (!FMaterialTable->CacheFileName().isEmpty())
        FMaterialTable->LoadFromCache();
    } else {
      FMaterialTable->Open(false);
    }
  }
}

void TkvCombustibleSubstanceTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  // a working copy deletes on the server only through its merge
  if (IsMemoryOnly() || !query || !item)
    return;
  // the acting user and address of this delete, whatever the connection holds
  QString sql = ReplaceSQLID(GetSQL()->Delete(), sqlvUserID, KvCurrentUserId());
  // Only the local text changes, so the delete template keeps its markers for the next row.
  sql = ReplaceSQLID(sql, sqlvClientIP, KvCurrentClientIP());
  sql = ReplaceSQLID(sql, sqlvItemID, item->GetID());
  query->ExecSQL(sql);
}

void TkvCombustibleSubstanceTable::ReloadForUpdate() {
  // Kept because LoadFromQuery accepts a filled template as it is: without putting this back,
  // later loads would go on reading the update view.
  const QString select = GetSQL()->Select();
  const uint32_t options = Options();
  SetOptions(options | (1u << toNoModDate));
  GetSQL()->SetSelect(UpdateSelectSQL);
  const auto restore = [&] {
    SetOptions(Options() & ~(1u << toNoModDate));
    GetSQL()->SetSelect(select);
  };
  try {
    Refresh();
  } catch (...) {
    // Runs before the rethrow, so the caller gets the error with the table's own select already
    // back.
    restore();
    throw;
  }
  restore();
}

// ---------------------------------------------------------------- accessor

TkvCombustibleSubstanceTable* GetCombustibleSubstances(bool load) {
  TkvApplication* app = KvApplication();
  if (!kvcs::GCatalogue) {
    auto table = TkvTable::Create<TkvCombustibleSubstanceTable>();
    // Connection and folder have to be in place before the load below, which reads from one or the
    // other.
    table->SetConnection(app->Connection());
    table->SetCacheFolder(app->WorkRoot());
    // Ownership passes from the smart pointer to the application; GCatalogue only observes, and
    // the table's destructor clears it.
    kvcs::GCatalogue = app->Adopt(table.release());
  }
  TkvCombustibleSubstanceTable* table = kvcs::GCatalogue;
  // An active table is returned without a reload. With load false the caller may get a table that
  // has no rows yet.
  if (load && !table->IsActive()) {
    // Either way the materials follow through AfterLoad, so they need no call here.
    if (app->Online())
      table->Open(false);
    else
      table->LoadFromCache();
  }
  return table;
}
