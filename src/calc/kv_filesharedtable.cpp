// The users a calculation file is shared with.

#include "calc/kv_filesharedtable.h"

#include <QScopedValueRollback>

#include <functional>
#include <memory>

#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "core/kv_question.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"

namespace kv_filesharedtable_impl {

// These codes are searched for inside the server's error message by TranslateShareError, so they
// must match the server's spelling exactly.
const QString UserNotExists = QStringLiteral("USER_NOT_EXISTS");
const QString AlreadyShared = QStringLiteral("SHARED_FILE_ALREADY_EXISTS");
const QString SharedToItself = QStringLiteral("USER_CANNOT_GIVE_ACCESS_TO_ITSELF");
const QString UserNotExistsText = QStringLiteral("Пользователь '%s' не зарегистрирован.");
const QString AlreadySharedText =
    QStringLiteral("Пользователь '%s' уже наделён правами просмотра/копирования выбранного файла.");
const QString SharedToItselfText = QStringLiteral("Нельзя дать права на файл самому себе.");
const QString ConfirmText = QStringLiteral("Вы действительно хотите отменить доступ пользователя '%s' к файлу?");
const QString ConfirmCaption = QStringLiteral("Отмена доступа");

// The hourglass while the main thread waits for the server; workers show none.
class TWaitCursor {
public:
  // The cursor scope lives as long as this object, so the hourglass also goes away when the
  // guarded statement throws. On a worker FScope stays empty.
  TWaitCursor() {
    if (IsMainThread())
      FScope = std::make_unique<TkvCursorScope>();
  }

private:
  // not an optional: GCC 12 takes its destructor's check for an uninitialized read
  std::unique_ptr<TkvCursorScope> FScope;
};

}  // namespace kv_filesharedtable_impl

// ---------------------------------------------------------------- one share

T_kv_FileSharedInfo::T_kv_FileSharedInfo(TCollection* collection) : TkvDBItem(collection) {}

void T_kv_FileSharedInfo::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  Login = dataSet->GetString(QStringLiteral("login"));
  IdUser = dataSet->GetString(QStringLiteral("id_user"));
  SharedFileCount = dataSet->GetInt(QStringLiteral("shared_file_count")).Value();
  CanCopy = dataSet->GetBool(QStringLiteral("can_copy"));
}

void T_kv_FileSharedInfo::WriteFields(TkvDBFields* fields) {
  // The "id" field has two meanings. For a new share it is the file being shared, and the user is
  // named by login; for an existing one it is the share's own id, and the login is left out
  // because only can_copy changes.
  if (HasState(isNew)) {
    fields->SetUUID(QStringLiteral("id"), IdFile);
    SetOperatorFields(fields);
    fields->SetText(QStringLiteral("login"), Login);
  } else {
    SetOperatorFields(fields);
    fields->SetUUID(QStringLiteral("id"), TkvDBItem::GetID());
  }
  fields->SetBoolean(QStringLiteral("can_copy"), CanCopy);
}

// ---------------------------------------------------------------- the shares of a calculation

T_kv_FileSharedTable::T_kv_FileSharedTable(QObject* owner)
    : TkvCalculationTable(owner, DefaultOptions | (1u << toRefreshAlways), &kvMakeDBItem<T_kv_FileSharedInfo>) {
  TTableSQL* sql = GetSQL();
  sql->SetSelect(SelectSQL);
  sql->SetInsert(InsertSQL);
  sql->SetUpdate(UpdateSQL);
  sql->SetDelete(DeleteSQL);
}

// Turns a server code into a message for the user. A server text containing USER_NOT_EXISTS, with
// login "ivanov", becomes "Пользователь 'ivanov' не зарегистрирован." The first code found wins; a
// message with none of them comes back unchanged with handled false, so the caller can try another
// translation.
QString T_kv_FileSharedTable::TranslateShareError(const QString& message, const QString& login, bool& handled) {
  using namespace kv_filesharedtable_impl;
  handled = true;
  if (message.contains(UserNotExists))
    return Format(UserNotExistsText, {login});
  if (message.contains(AlreadyShared))
    return Format(AlreadySharedText, {login});
  if (message.contains(SharedToItself))
    return SharedToItselfText;
  handled = false;
  return message;
}

void T_kv_FileSharedTable::LoadFromQuery(TkvQuery* query) {
  TkvCalculation* calculation = Calculation();
  // A missing calculation is an error, while a calculation without an id simply loads no shares.
  if (!calculation)
    throw Exception(kvsNoCalc);
  if (!query || calculation->ID().isEmpty())
    return;
  kv_filesharedtable_impl::TWaitCursor wait;
  // made here every time: a load on a worker must not see another load's ids
  const QString sql = ReplaceSQLID(ReplaceSQLID(GetSQL()->Select(), sqlvUserID, KvCurrentUserId()),
                                   sqlvItemID, calculation->ID());
  // The query may still hold an earlier statement, so its text is replaced before the base class
  // runs the load.
  query->SQL().clear();
  query->SQL().append(sql);
  TkvCalculationTable::LoadFromQuery(query);
}

// Runs one write or delete and rethrows its failure as text for the user. The sharing codes are
// tried first; what they don't cover goes through the connection's own code table, which was
// switched off for the statement. The rollback object restores MapServerErrors on success and on
// failure alike.
void T_kv_FileSharedTable::ExecShareStatement(TkvQuery* query, const QString& login,
                                              const std::function<void()>& statement) {
  kv_filesharedtable_impl::TWaitCursor wait;
  // the connection's code table would hide the codes the sharing texts are chosen by
  const QScopedValueRollback<bool> serverTexts(query->MapServerErrors, false);
  try {
    statement();
  } catch (const std::exception& e) {
    bool handled = false;
    QString text = TranslateShareError(ExceptionMessage(e), login, handled);
    if (!handled && query->Connection())
      text = query->Connection()->MapErrorText(text);
    throw Exception(text);
  }
}

void T_kv_FileSharedTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  auto* share = dynamic_cast<T_kv_FileSharedInfo*>(item);
  if (!query || !share)
    return;
  // Template 0 is the insert and 1 the update. The statement is built outside ExecShareStatement,
  // so only errors from running it are translated, and an empty statement is not sent.
  const QString sql = BuildSQL(share->HasState(TkvDBItem::isNew) ? 0 : 1, share, fields);
  if (!sql.isEmpty())
    ExecShareStatement(query, share->Login, [&] { query->ExecSQL(sql); });
}

void T_kv_FileSharedTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  using namespace kv_filesharedtable_impl;
  auto* share = dynamic_cast<T_kv_FileSharedInfo*>(item);
  if (!query || !share)
    return;
  TkvDBFields* fields = query->Fields();
  // The field set belongs to the query and may hold values of an earlier statement, so it is
  // emptied before the delete's own values go in.
  fields->Clear();
  // The share to delete is named by the calculation and the user, not by the row's own id.
  fields->SetUUID(QStringLiteral("id"), GetCalcID());
  SetOperatorFields(fields);
  fields->SetUUID(QStringLiteral("id_user"), share->IdUser);
  ExecShareStatement(query, share->Login, [&] { query->ExecValues(GetSQL()->Delete()); });
}

bool T_kv_FileSharedTable::ConfirmDelete(TkvDBItem* item) {
  auto* share = dynamic_cast<T_kv_FileSharedInfo*>(item);
  const QString login = share ? share->Login : item->GetDisplayName();
  return KvAskYesNo(Format(kv_filesharedtable_impl::ConfirmText, {login}), kv_filesharedtable_impl::ConfirmCaption);
}

void T_kv_FileSharedTable::AfterDelete() {
  TkvCalculationTable::AfterDelete();
  // Removing a share that the server refused changes nothing in the calculation, so AddUser sets
  // the flag to keep that removal silent.
  if (!FDroppingFailedAdd)
    ItemsChanged();
}

void T_kv_FileSharedTable::ItemsChanged() {
  if (TkvCalculation* calculation = Calculation())
    calculation->NotifyDataChanged();
}

// Adds the row first and then posts it, so the insert goes through the table's normal write path.
// If the post fails, the row is taken out again and the caller gets the error.
void T_kv_FileSharedTable::AddUser(const QString& login) {
  auto* share = static_cast<T_kv_FileSharedInfo*>(AddItem(false, nullptr));
  if (!share)
    return;
  // WriteFields sends IdFile as the "id" of a new share, so it has to be set before Post.
  share->IdFile = GetCalcID();
  share->Login = login;
  share->Changed();
  try {
    share->Post();
  } catch (const std::exception& e) {
    // The text is saved before the clean-up, which frees the row and may raise an error of its
    // own.
    const QString message = ExceptionMessage(e);
    // a refused share only leaves the table: the server never had it
    FDroppingFailedAdd = true;
    try {
      // The user is not asked to confirm, as this removal is no choice of theirs. An error here is
      // swallowed so that the reason for the refusal is what gets reported, and the flag is reset
      // either way.
      DeleteItemEx(share, dmFree, true, cmNoAsk);
    } catch (...) {
    }
    FDroppingFailedAdd = false;
    throw Exception(message);
  }
  Written();
}

void T_kv_FileSharedTable::SetCanCopy(T_kv_FileSharedInfo* share, bool value) {
  // An unchanged value returns early, which saves a server call. It also means the old value is
  // exactly !value, which the failure path below relies on.
  if (!share || share->CanCopy == value)
    return;
  share->CanCopy = value;
  share->Changed();
  try {
    share->Post();
  } catch (...) {
    // the row keeps showing what the server has
    share->CanCopy = !value;
    share->Changed();
    // The original exception goes on to the caller, and Written is skipped because nothing was
    // saved.
    throw;
  }
  Written();
}

// Runs only after a successful post. Both callers make it their last step and touch no row
// afterwards; keep it so, because a reload can replace the rows they hold pointers to.
void T_kv_FileSharedTable::Written() {
  ItemsChanged();
  RefreshIfOption(toRefreshAfterPost);
}

// ---------------------------------------------------------------- the calculation's table

T_kv_FileSharedTable* TkvCalculation::GetSharedFiles() {
  return OwnedTable<T_kv_FileSharedTable>(FSharedFiles);
}
