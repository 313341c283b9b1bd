/*
 * Builds the writes of a file share and runs a sharing statement on a connection opened for it
 * alone. The builders fill a template with the caller's values plus id_user and ip;
 * RunSharingStatement executes the text and gives back either the rows or an error text, and
 * SharingErrorText turns that text into the message the user reads. No connection or result is
 * kept here between calls.
 */
#include "shell/plugin/kv_sharingstatements.h"

#include "db/kv_sqltemplate.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"

namespace kv_sharingstatements_impl {

const QString sqlvShareLogin = QStringLiteral("$LOGIN$");
const QString sqlvShareGrantee = QStringLiteral("$GRANTEE$");
const QString sqlvShareCanCopy = QStringLiteral("$CAN_COPY$");

const QString sqlGrant =
    QStringLiteral("SELECT sh_computing.fn_shared_files_i('$ITEM_ID$','$USER_ID$','$CLIENT_IP$','$LOGIN$',TRUE)");
const QString sqlRevoke =
    QStringLiteral("SELECT sh_computing.fn_shared_files_d('$ITEM_ID$','$USER_ID$','$CLIENT_IP$','$GRANTEE$')");
// $CAN_COPY$ stands without quotes, unlike the other values, because it is filled with sqlTrue or
// sqlFalse.
const QString sqlCanCopy =
    QStringLiteral("SELECT sh_computing.fn_shared_files_u('$USER_ID$','$CLIENT_IP$','$ITEM_ID$',$CAN_COPY$)");

const QString msgNoConnection = QStringLiteral("Нет подключения к серверу.");

}  // namespace kv_sharingstatements_impl

TkvSharedRows RunSharingStatement(const QString& sql, QString& error) {
  error.clear();
  if (!pg_db) {
    error = kv_sharingstatements_impl::msgNoConnection;
    return nullptr;
  }
  PGconn* handle = pg_db->connect();
  TkvSharedRows rows(pg_db->execute_query_from_Connect(handle, sql));
  // An answer with zero rows still has this status, so a holder that is set means the statement
  // succeeded, not that it found something.
  if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK) {
    // The text is taken from the handle, so it must be read before disconnect.
    error = Tj_pg_db::error_message(handle).trimmed();
    // A statement that succeeds without a row set leaves no message; the status name, such as
    // PGRES_COMMAND_OK, then keeps the error from being empty.
    if (error.isEmpty()) error = QString::fromUtf8(PQresStatus(PQresultStatus(rows.get())));
    rows.reset();
  }
  pg_db->disconnect(handle);
  return rows;
}

QString SharingErrorText(const QString& error, const QString& login, const TkvSharingMessages& messages) {
  // The code is searched for anywhere in the text, as the server's message may hold more than the
  // code.
  if (error.contains(QLatin1String("USER_NOT_EXISTS")))
    return QStringLiteral("Ошибка! Пользователь '") + login + QStringLiteral("' не зарегистрирован.");
  if (!messages.AlreadyShared.isEmpty() && error.contains(QLatin1String("SHARED_FILE_ALREADY_EXISTS")))
    return messages.AlreadyShared;
  if (!messages.SelfShare.isEmpty() && error.contains(QLatin1String("USER_CANNOT_GIVE_ACCESS_TO_ITSELF")))
    return messages.SelfShare;
  return error;
}

QString ShareGrantSQL(const QString& fileId, const QString& login) {
  using namespace kv_sharingstatements_impl;
  return FillSQLLiterals(sqlGrant,
                         {{sqlvItemID, fileId}, {sqlvUserID, id_user}, {sqlvClientIP, ip}, {sqlvShareLogin, login}});
}

QString ShareRevokeSQL(const QString& fileId, const QString& grantee) {
  using namespace kv_sharingstatements_impl;
  return FillSQLLiterals(
      sqlRevoke, {{sqlvItemID, fileId}, {sqlvUserID, id_user}, {sqlvClientIP, ip}, {sqlvShareGrantee, grantee}});
}

QString ShareCanCopySQL(const QString& shareId, bool canCopy) {
  using namespace kv_sharingstatements_impl;
  // the operator is the owner making the change, not the user who holds the
  // share
  return FillSQLLiterals(sqlCanCopy, {{sqlvUserID, id_user},
                                      {sqlvClientIP, ip},
                                      {sqlvItemID, shareId},
                                      {sqlvShareCanCopy, canCopy ? sqlTrue : sqlFalse}});
}
