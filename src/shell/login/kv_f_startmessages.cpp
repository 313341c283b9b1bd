/*
 * Carries start-up messages through three steps: load them for a user, show each one, then store
 * which were ticked as not to be shown again. The collection links the steps: loading sets UserId
 * and Items, showing fills MarkRead, and marking needs all three. Database errors are swallowed,
 * so they do not break a login.
 */
#include "shell/login/kv_f_startmessages.h"

#include "db/kv_connection.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "shell/login/kv_f_login.h"
#include "ui/kv_dialoghelpers.h"

QString KvStartMessagesReadSql(const QString& userId) {
  return ReplaceSQLID(sqlPreludeOperUser, sqlvOperUserID, userId) +
         QStringLiteral("SELECT * FROM sh_messages.vw_kv_msg_on_start;");
}

// Puts one call per ticked message into a single string: two ticked out of three give two SELECTs.
QString KvStartMessagesMarkSql(const TkvUserMessageCollection& messages) {
  QString sql;
  for (const TkvUserMessage& message : messages.Items)
    if (message.MarkRead)
      sql += QStringLiteral("SELECT sh_messages.fn_kv_msg_set_reader(") + QuoteSQLString(messages.UserId) +
             QStringLiteral("::uuid,") + QuoteSQLString(message.Id) + QStringLiteral("::uuid);\r\n");
  return sql;
}

// A failure midway drops the rows already read, so the result is a full list or none. Clear leaves
// UserId in place.
bool Tf_login::LoadStartMessages(TkvUserMessageCollection* messages, TkvConnection* connection, const QString& userId) {
  if (!messages || userId.isEmpty()) return false;
  messages->Clear();
  messages->UserId = userId;
  try {
    TkvQuery query(nullptr, connection);
    if (query.ExecSQL(KvStartMessagesReadSql(userId))) {
      while (!query.Eof()) {
        TkvUserMessage message;
        message.Id = query.GetString(QStringLiteral("id"));
        message.Body = query.GetString(QStringLiteral("body"));
        messages->Items.push_back(message);
        query.Next();
      }
    } else {
      messages->Clear();
    }
  } catch (...) {
    messages->Clear();
  }
  return messages->Count() > 0;
}

void Tf_login::ShowStartMessages(TkvUserMessageCollection* messages) {
  if (!messages) return;
  for (TkvUserMessage& message : messages->Items) {
    if (OnShowStartMessage) {
      message.MarkRead = OnShowStartMessage(message.Body);
    } else {
      bool dontShowAgain = false;
      ShowHtmlMessage(message.Body, &dontShowAgain);
      message.MarkRead = dontShowAgain;
    }
  }
}

// The list is emptied even when saving fails, so a second call does nothing.
void Tf_login::MarkStartMessagesRead(TkvUserMessageCollection* messages, TkvConnection* connection) {
  if (!messages || messages->UserId.isEmpty() || messages->Count() == 0) return;
  try {
    const QString sql = KvStartMessagesMarkSql(*messages);
    if (!sql.isEmpty()) {
      TkvQuery query(nullptr, connection);
      query.ExecSQL(sql);
    }
  } catch (...) {
  }
  messages->Clear();
}
