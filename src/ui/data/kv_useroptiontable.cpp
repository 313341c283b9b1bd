/*
 * Builds the statement that reads one user's options and answers lookups by key over the rows
 * already loaded. The ids and the mode are only stored by their setters and become SQL text when a
 * load with a query begins. The getters by key share FindByKey and fall back to an empty value
 * when it finds nothing.
 */
#include "ui/data/kv_useroptiontable.h"

#include "core/kv_application.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "ui/data/kv_useroption.h"

namespace kv_useroptiontable_impl {
const QString KeyAdmin = QStringLiteral("FF_ADMIN");
const QString KeyUserOptions = QStringLiteral("FF_USER_OPTIONS");
const QString SelectOptions = QStringLiteral("SELECT * FROM sh_systems.vw_kv_user_option_by_kvn;");
}  // namespace kv_useroptiontable_impl

TkvUserOptionTable::TkvUserOptionTable(QObject* owner, uint32_t options)
    : TkvTable(owner, options, &kvMakeDBItem<TkvUserOption>) {}

void TkvUserOptionTable::SetUserId(const QString& id) {
  // Setting the same id again keeps the loaded rows.
  if (id == FUserId)
    return;
  FUserId = id;
  Close();
}

QString TkvUserOptionTable::OperUserId() const {
  if (!FOperUserId.isEmpty())
    return FOperUserId;
  return KvCurrentUserId();
}

QString TkvUserOptionTable::ClientIP() const {
  if (!FClientIP.isEmpty())
    return FClientIP;
  return KvCurrentClientIP();
}

TkvConnection* TkvUserOptionTable::OperConnection() const {
  if (Connection())
    return Connection();
  // The result is null when neither the table nor an application has a connection.
  TkvApplication* app = KvApplicationIfExists();
  return app ? app->Connection() : nullptr;
}

TkvUserOption* TkvUserOptionTable::Option(int index) const { return static_cast<TkvUserOption*>(GetItem(index)); }

TkvUserOption* TkvUserOptionTable::FindByKey(const QString& key) const {
  if (key.isEmpty())
    return nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    TkvUserOption* option = Option(i);
    if (option->Key().compare(key, Qt::CaseInsensitive) == 0)
      return option;
  }
  return nullptr;
}

QString TkvUserOptionTable::GetDescriptionByKey(const QString& key) const {
  const TkvUserOption* option = FindByKey(key);
  // An unknown key and an option with an empty description both give an empty string.
  return option ? option->Description() : QString();
}

QString TkvUserOptionTable::GetDisplayValueByKey(const QString& key) const {
  const TkvUserOption* option = FindByKey(key);
  return option ? option->GetDisplayValue() : QString();
}

kvInt TkvUserOptionTable::GetIntByKey(const QString& key) const {
  TkvUserOption* option = FindByKey(key);
  return option ? option->GetIntValue() : kvInt();
}

QString TkvUserOptionTable::BuildSelectSQL() const {
  using namespace kv_useroptiontable_impl;
  const QString operUserId = OperUserId();
  CheckUserOptionUuid(FUserId);
  CheckUserOptionUuid(operUserId);
  // The preludes come before the select, each with its own placeholder replaced; the key is
  // FF_ADMIN in admin mode and FF_USER_OPTIONS otherwise.
  return ReplaceSQLID(sqlPreludeUser, sqlvUserID, FUserId) + ReplaceSQLID(sqlPreludeOperUser, sqlvOperUserID, operUserId) +
         ReplaceSQLVariable(sqlPreludeOperKeyFF, sqlvOperKeyFF, FAdminMode ? KeyAdmin : KeyUserOptions) +
         SelectOptions;
}

void TkvUserOptionTable::LoadFromQuery(TkvQuery* query) {
  // The text is rebuilt before the base class loads, so a changed id or mode takes effect. Without
  // a query no statement is built and the ids are not checked.
  if (query)
    GetSQL()->SetSelect(BuildSelectSQL());
  TkvTable::LoadFromQuery(query);
}
