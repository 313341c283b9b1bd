/*
 * Moves user accounts and their creation types between database rows and items in memory. A load
 * of the user table puts the current user's id into its select text, fills each user through
 * ReadFields, and then brings the child catalogue of creation types up to date. A user reaches its
 * creation type through the table that holds it and keeps the found pointer until the type id
 * changes or the row is read again. One shared user table is made on demand and parented to the
 * application object.
 */
#include "admin/kv_users.h"

#include "core/kv_application.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "ui/data/kv_useroptiontable.h"

namespace kv_users_impl {

const QString FieldID = QStringLiteral("id");
const QString FieldName = QStringLiteral("name");
const QString FieldDescription = QStringLiteral("description");
const QString FieldLogin = QStringLiteral("login");
const QString FieldPassword = QStringLiteral("password");
const QString FieldActive = QStringLiteral("active");
const QString FieldTypeCreate = QStringLiteral("type_create");
const QString FieldEmail = QStringLiteral("email");
const QString FieldActivationCode = QStringLiteral("activation_code");

// Does not own the table: its parent deletes it, and its destructor empties this slot.
TkvUserTable* GUserTable = nullptr;

}  // namespace kv_users_impl

// ---------------------------------------------------------------- creation types

void TkvTypeCreateUser::ReadFields(TkvDataSet* dataSet) {
  const kvInt id = dataSet->GetInt(kv_users_impl::FieldID);
  // A null id becomes 0. The identity text must be the plain decimal form, since GetTypeCreateItem
  // looks it up that way: type 3 is found as "3".
  TypeId = id.IsNull() ? 0 : id.Value();
  SetID(QString::number(TypeId));
  Name = dataSet->GetString(kv_users_impl::FieldName);
  Description = dataSet->GetString(kv_users_impl::FieldDescription);
}

void TkvTypeCreateUser::WriteFields(TkvDBFields* fields) {
  fields->SetInteger(kv_users_impl::FieldID, kvInt(TypeId));
  fields->SetText(kv_users_impl::FieldName, GetName());
  fields->SetText(kv_users_impl::FieldDescription, Description);
}

void TkvTypeCreateUser::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvTypeCreateUser*>(source);
  if (!other) return TkvDBItem::DoAssign(source);
  TypeId = other->TypeId;
  Name = other->Name;
  Description = other->Description;
}

TkvTypeCreateUserTable::TkvTypeCreateUserTable(QObject* owner)
    : TkvTableTyped<TkvTypeCreateUser>(owner, DefaultOptions | (1u << toEditAfterAdd) | (1u << toRefreshAlways) |
                                                  (1u << toCacheFile)) {
  SetTableName(kvusers::TypeTableName);
  if (TkvApplication* app = KvApplicationIfExists(); app && !app->DataFolder().isEmpty())
    SetCacheFileName(app->DataFolder() + kvusers::TypeCacheName);
}

// ---------------------------------------------------------------- users

TkvUser::TkvUser(TCollection* collection) : TkvDBItem(collection) { SetState(isAutoID, true); }

// Defined here because the header only forward-declares TkvUserOptionTable, and the unique_ptr
// needs the complete type to delete it.
TkvUser::~TkvUser() = default;

void TkvUser::SetTypeCreate(int value) {
  // Setting the same value keeps the found item and reports no change.
  if (value == FTypeCreate) return;
  FTypeCreate = value;
  FTypeCreateItem = nullptr;
  Changed();
}

TkvTypeCreateUserTable* TkvUser::GetTypeCreateTable() const {
  auto* table = dynamic_cast<TkvUserTable*>(GetTable());
  return table ? table->TypeCreateTable() : nullptr;
}

// Only a hit is kept. While the catalogue lacks the type, the result is null and the next call
// searches again. The item belongs to the catalogue, not to the user.
TkvTypeCreateUser* TkvUser::GetTypeCreateItem() {
  if (FTypeCreateItem) return FTypeCreateItem;
  if (TkvTypeCreateUserTable* types = GetTypeCreateTable())
    FTypeCreateItem = static_cast<TkvTypeCreateUser*>(types->FindByID(QString::number(FTypeCreate)));
  return FTypeCreateItem;
}

TkvUserOptionTable* TkvUser::GetOptions() {
  if (!FOptions) {
    FOptions = std::make_unique<TkvUserOptionTable>();
    FOptions->SetUserId(GetID());
  }
  return FOptions.get();
}

void TkvUser::SetID(const QString& id) {
  TkvDBItem::SetID(id);
  // An options table made earlier must follow the new id; one not made yet takes the current id in
  // GetOptions.
  if (FOptions) FOptions->SetUserId(id);
}

void TkvUser::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(kv_users_impl::FieldID));
  const kvInt type = dataSet->GetInt(kv_users_impl::FieldTypeCreate);
  FTypeCreate = type.IsNull() ? 0 : type.Value();
  // The field is set directly, without SetTypeCreate and its Changed(), so the kept item has to be
  // dropped here.
  FTypeCreateItem = nullptr;
  Login = dataSet->GetString(kv_users_impl::FieldLogin);
  Description = dataSet->GetString(kv_users_impl::FieldDescription);
  Active = dataSet->GetBoolDef(kv_users_impl::FieldActive, kvBool());
  Email = dataSet->GetString(kv_users_impl::FieldEmail);
  ActivationCode = dataSet->GetString(kv_users_impl::FieldActivationCode);
  // A reread drops whatever was typed, so a later WriteFields does not send it again.
  Password.clear();
}

// These values stand for $VALUES$ in the server function call of WriteSQL, where arguments go by
// position, so their order must match the function's.
void TkvUser::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(kv_users_impl::FieldID, GetID());
  fields->SetText(kv_users_impl::FieldLogin, Login);
  fields->SetBoundText(kv_users_impl::FieldPassword, Password);
  fields->SetText(kv_users_impl::FieldDescription, Description);
  // A null flag is written as false.
  fields->SetBoolean(kv_users_impl::FieldActive, !Active.IsNull() && Active.Value());
  fields->SetInteger(kv_users_impl::FieldTypeCreate, kvInt(FTypeCreate));
  fields->SetText(kv_users_impl::FieldEmail, Email);
  fields->SetBoundText(kv_users_impl::FieldActivationCode, ActivationCode);
}

void TkvUser::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvUser*>(source);
  if (!other) return TkvDBItem::DoAssign(source);
  Login = other->Login;
  Description = other->Description;
  Password = other->Password;
  Active = other->Active;
  Email = other->Email;
  ActivationCode = other->ActivationCode;
  // The kept item is dropped only if the type differs; the source's own pointer is never taken
  // over.
  if (FTypeCreate != other->FTypeCreate) {
    FTypeCreate = other->FTypeCreate;
    FTypeCreateItem = nullptr;
  }
}

TkvUserTable::TkvUserTable(QObject* owner)
    : TkvTableTyped<TkvUser>(owner, DefaultOptions | (1u << toEditAfterAdd) | (1u << toRefreshAlways)),
      FTypeCreateTable(new TkvTypeCreateUserTable(this)) {
  SetTableName(QStringLiteral("sh_admin.vw_user_c"));
  if (KvApplicationIfExists()) SetConnection(KvApplication()->Connection());
  TTableSQL* sql = GetSQL();
  sql->SetSelect(kvusers::SelectSQL);
  sql->SetInsert(kvusers::WriteSQL);
  sql->SetUpdate(kvusers::WriteSQL);
  sql->SetDelete(kvusers::DeleteSQL);
}

TkvUserTable::~TkvUserTable() {
  // Another instance may be destroyed without touching the shared one.
  if (kv_users_impl::GUserTable == this) kv_users_impl::GUserTable = nullptr;
}

void TkvUserTable::LoadFromQuery(TkvQuery* query) {
  if (query) {
    // the user of this load, not of the first one
    query->SQL().clear();
    query->SQL().append(ReplaceSQLID(GetSQL()->Select(), sqlvUserID, KvCurrentUserId()));
  }
  TkvTableTyped<TkvUser>::LoadFromQuery(query);
}

void TkvUserTable::AfterLoad() {
  TkvTableTyped<TkvUser>::AfterLoad();
  // The catalogue gets no connection when it is made, so it takes this table's on each load,
  // before it is refreshed or opened.
  FTypeCreateTable->SetConnection(GetConnection());
  if (HasState(tsRefreshing)) {
    FTypeCreateTable->Refresh();
  } else if (!FTypeCreateTable->IsActive()) {
    TkvApplication* app = KvApplicationIfExists();
    // Having no application object counts as online. Offline or without a connection, the
    // catalogue comes from its cache file, if it has a name for one.
    if ((!app || app->Online()) && GetConnection())
      FTypeCreateTable->Open(false);
    else if (!FTypeCreateTable->CacheFileName().isEmpty())
      FTypeCreateTable->LoadFromCache();
  }
}

TkvUserTable* KvUserTable(bool open) {
  if (!kv_users_impl::GUserTable) kv_users_impl::GUserTable = new TkvUserTable(KvApplication());
  // With `open` false the caller may get a table that is not loaded yet.
  if (open && !kv_users_impl::GUserTable->IsActive()) kv_users_impl::GUserTable->Open(false);
  return kv_users_impl::GUserTable;
}
