/*
 * Connects mail administration with the database: builds the SQL for templates, their files, the
 * journal and sending, and maps result rows to items. The kvadminmail functions turn arguments
 * into SQL text, replacing $...$ markers with checked ids or literals; the tables and the two free
 * functions run that text. TkvAdminEMailSending carries one sending through: Prepare stores
 * subject and recipients, then Confirm saves the template and queues the mailing once.
 */
#include "admin/kv_adminemail.h"

#include <QDateTime>

#include "core/kv_application.h"
#include "core/kv_guid.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"

namespace kvadminmail {

namespace {

const QString FieldID = QStringLiteral("id");
const QString FieldName = QStringLiteral("name");
// The select returns the text as template_text, while the write statement takes it as templ_text.
const QString FieldTemplateText = QStringLiteral("template_text");
const QString FieldTemplText = QStringLiteral("templ_text");
const QString FieldImportance = QStringLiteral("importance");
const QString FieldFileCount = QStringLiteral("file_count");
const QString FieldLogin = QStringLiteral("login");
const QString FieldEmail = QStringLiteral("email");
const QString NullText = QStringLiteral("NULL");

// Gives the id in lower case or throws, so callers may put the result between quotes by hand.
QString CheckedGUID(const QString& id) {
  if (!IsGUIDText(id)) throw Exception(sBadId.arg(id));
  return id.toLower();
}

// begin, end, userTo and templateId must already be SQL expressions, such as a quoted literal or
// NULL, as nothing is quoted here.
QString FillLogSQL(const QString& userId, const QString& begin, const QString& end, const QString& userTo,
                   const QString& templateId) {
  QString sql = ReplaceSQLVariable(LogSQL, QStringLiteral("$SEND_DATE_BEGIN$"), begin);
  sql = ReplaceSQLVariable(sql, QStringLiteral("$SEND_DATE_END$"), end);
  sql = ReplaceSQLVariable(sql, QStringLiteral("$USER_TO$"), userTo);
  sql = ReplaceSQLVariable(sql, QStringLiteral("$TEMPL_ID$"), templateId);
  return WithUser(sql, userId);
}

}  // namespace

QString WithUser(const QString& sql, const QString& userId) { return ReplaceSQLID(sql, sqlvUserID, userId); }

QString FilesOfTemplateSQL(const QString& templateId, const QString& userId) {
  return WithUser(ReplaceSQLID(FilesSQL, QStringLiteral("$TEMPL_ID$"), CheckedGUID(templateId)), userId);
}

QString LogInitialSQL(const QString& userId) {
  // ISO, not the desktop's regional date format the server may not read
  const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return FillLogSQL(userId, SQLTextLiteral(now), NullText, NullText, NullText);
}

QString LogFilterSQL(int type, const QString& value, const QString& userId) {
  switch (type) {
    case lfByDate: {
      const QString day = SQLTextLiteral(value);
      // For 2026-12-14 the bounds are that day's midnight and midnight of the 15th; the server
      // adds the day, so the text needs no date arithmetic here.
      return FillLogSQL(userId, day + QStringLiteral("::DATE"), day + QStringLiteral("::DATE+'1 DAY'::INTERVAL"),
                        NullText, NullText);
    }
    case lfByUser:
      return FillLogSQL(userId, NullText, NullText, QLatin1Char('\'') + CheckedGUID(value) + QLatin1Char('\''),
                        NullText);
    case lfByTemplate:
      return FillLogSQL(userId, NullText, NullText, NullText,
                        QLatin1Char('\'') + CheckedGUID(value) + QLatin1Char('\''));
    default:
      // An unknown type gives an empty text, which SetLogFilter takes as "keep the present
      // filter".
      return QString();
  }
}

QString SendTemplateSQL(const QString& userId, const QString& clientIP, const QStringList& ids,
                        const QString& templateId, const QString& subject) {
  QStringList checked;
  checked.reserve(ids.size());
  // One malformed id throws here, before any statement runs, so a mailing never goes out to just
  // the well-formed part of the list. An empty list would give {}, but Confirm does not send one.
  for (const QString& id : ids) checked << CheckedGUID(id);
  const QString array = QLatin1Char('{') + checked.join(QLatin1Char(',')) + QLatin1Char('}');
  // no address known (a program without login): NULL rather than a text inet refuses
  const QString sql =
      clientIP.isEmpty() ? ReplaceSQLVariable(SendSQL, QStringLiteral("'$CLIENT_IP$'"), NullText) : SendSQL;
  // For an unknown address the marker was replaced together with its quotes, since 'NULL' in
  // quotes would be plain text.
  return FillSQLLiterals(sql, {{QStringLiteral("$USER_ID$"), userId},
                                   {QStringLiteral("$CLIENT_IP$"), clientIP},
                                   {QStringLiteral("$UUIDS$"), array},
                                   {QStringLiteral("$TEMPL_ID$"), CheckedGUID(templateId)},
                                   {QStringLiteral("$THEME_NAME$"), subject}});
}

}  // namespace kvadminmail

// ---------------------------------------------------------------- templates

TkvAdminEMailItem::TkvAdminEMailItem(TCollection* collection) : TkvDBItem(collection) { SetState(isAutoID, true); }

void TkvAdminEMailItem::SetName(const QString& name) {
  if (name == FName) return;
  FName = name;
  Changed();
}

void TkvAdminEMailItem::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(kvadminmail::FieldID));
  // FName is set directly, not through SetName, so that loading a row does not call Changed() from
  // here.
  FName = dataSet->GetString(kvadminmail::FieldName);
  TemplateText = dataSet->GetString(kvadminmail::FieldTemplateText);
  const kvInt importance = dataSet->GetInt(kvadminmail::FieldImportance);
  Importance = importance.IsNull() ? 0 : importance.Value();
  const kvInt files = dataSet->GetIntDef(kvadminmail::FieldFileCount, kvInt());
  FileCount = files.IsNull() ? 0 : files.Value();
}

void TkvAdminEMailItem::WriteFields(TkvDBFields* fields) {
  fields->SetText(kvadminmail::FieldName, FName);
  fields->SetText(kvadminmail::FieldTemplText, TemplateText);
  fields->SetSmallInt(kvadminmail::FieldImportance, kvInt(Importance));
}

void TkvAdminEMailItem::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvAdminEMailItem*>(source);
  // A source of another class, or null, fails the cast and goes to the base. For a matching one
  // the base is not called, and the id is not copied here.
  if (!other) return TkvDBItem::DoAssign(source);
  FName = other->FName;
  TemplateText = other->TemplateText;
  Importance = other->Importance;
  FileCount = other->FileCount;
  Subject = other->Subject;
  UserIds = other->UserIds;
  UserCaptions = other->UserCaptions;
}

TkvAdminEMailTemplTable::TkvAdminEMailTemplTable(QObject* owner)
    : TkvTableTyped<TkvAdminEMailItem>(owner, DefaultOptions | (1u << toEditAfterAdd) | (1u << toRefreshAlways)) {
  SetTableName(QStringLiteral("sh_systems.vw_kv_email_template"));
  if (KvApplicationIfExists()) SetConnection(KvApplication()->Connection());
  TTableSQL* sql = GetSQL();
  sql->SetSelect(kvadminmail::TemplSelectSQL);
  sql->SetInsert(kvadminmail::TemplWriteSQL);
  sql->SetUpdate(kvadminmail::TemplWriteSQL);
  sql->SetDelete(kvadminmail::TemplDeleteSQL);
}

void TkvAdminEMailTemplTable::LoadFromQuery(TkvQuery* query) {
  // The stored select keeps its user marker, which is filled in anew on each load with a query, so
  // a changed current user takes effect at the next one.
  if (query) {
    query->SQL().clear();
    query->SQL().append(kvadminmail::WithUser(GetSQL()->Select(), KvCurrentUserId()));
  }
  TkvTableTyped<TkvAdminEMailItem>::LoadFromQuery(query);
}

// ---------------------------------------------------------------- journal

// The server's stamp ("2026-12-14 07:21:59.002713") as the program shows date-times.
static QString ShownDateTime(const QString& serverText) {
  TDateTime value = 0;
  return TryParseDBDateTime(serverText, value) ? DateTimeToText(value) : serverText;
}

void TkvAdminEMailLogItem::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  SendDatePlan = ShownDateTime(dataSet->GetString(QStringLiteral("send_date_in_plan")));
  SendDateFact = ShownDateTime(dataSet->GetString(QStringLiteral("send_date_in_fact")));
  UserTo = dataSet->GetString(QStringLiteral("name_user_to"));
  UserFrom = dataSet->GetString(QStringLiteral("name_user_from"));
  Subject = dataSet->GetString(QStringLiteral("subject"));
  TemplateName = dataSet->GetString(QStringLiteral("template_name"));
  MailText = dataSet->GetString(QStringLiteral("mail_text"));
  TemplateId = dataSet->GetString(QStringLiteral("id_template"));
}

void TkvAdminEMailLogItem::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvAdminEMailLogItem*>(source);
  if (!other) return TkvDBItem::DoAssign(source);
  SendDatePlan = other->SendDatePlan;
  SendDateFact = other->SendDateFact;
  UserTo = other->UserTo;
  UserFrom = other->UserFrom;
  Subject = other->Subject;
  TemplateName = other->TemplateName;
  MailText = other->MailText;
  TemplateId = other->TemplateId;
}

TkvAdminEMailLogTable::TkvAdminEMailLogTable(QObject* owner) : TkvTableTyped<TkvAdminEMailLogItem>(owner) {
  if (KvApplicationIfExists()) SetConnection(KvApplication()->Connection());
  SetReadOnly(true);
  // Unlike in the template table, the select is stored with the user id already filled in, so that
  // id stays until SetLogFilter builds a new text.
  GetSQL()->SetSelect(kvadminmail::LogInitialSQL(KvCurrentUserId()));
}

void TkvAdminEMailLogTable::SetLogFilter(int type, const QString& value) {
  // A bad id throws here, before the select is touched, so the previous filter remains. Filters do
  // not combine: the whole select is replaced, with NULL for the conditions not chosen.
  const QString sql = kvadminmail::LogFilterSQL(type, value, KvCurrentUserId());
  if (sql.isEmpty()) return;
  GetSQL()->SetSelect(sql);
  Refresh();
}

// ---------------------------------------------------------------- users and sending

void LoadUsers(TkvConnection* connection, QStringList& ids, QStringList& captions) {
  // The lists run in parallel: ids[i] belongs to captions[i], which reads "login (email)".
  ids.clear();
  captions.clear();
  try {
    TkvQuery query(nullptr, connection);
    query.ExecSQL(kvadminmail::WithUser(kvadminmail::ActiveUsersSQL, KvCurrentUserId()));
    while (!query.Eof()) {
      ids << query.GetString(kvadminmail::FieldID);
      captions << query.GetString(kvadminmail::FieldLogin) + QStringLiteral(" (") +
                      query.GetString(kvadminmail::FieldEmail) + QLatin1Char(')');
      query.Next();
    }
  } catch (const std::exception& e) {
    // Rows read before the failure are dropped, so the caller gets either the full list or two
    // empty ones.
    ids.clear();
    captions.clear();
    throw Exception(QStringLiteral("LoadUsers(): ") + ExceptionMessage(e));
  }
}

QString SendTemplate(TkvConnection* connection, const QString& subject, const QString& templateId,
                     const QStringList& ids) {
  try {
    TkvQuery query(nullptr, connection);
    // The SQL is built inside the try, so a malformed id is reported with the SendTemplate()
    // prefix as well.
    query.ExecSQL(
        kvadminmail::SendTemplateSQL(KvCurrentUserId(), KvCurrentClientIP(), ids, templateId, subject));
    if (query.Eof()) return QString();
    return query.GetString(kvadminmail::FieldID);
  } catch (const std::exception& e) {
    throw Exception(QStringLiteral("SendTemplate(): ") + ExceptionMessage(e));
  }
}

// ---------------------------------------------------------------- one send dialog

bool TkvAdminEMailSending::Prepare(const QString& subject, const QStringList& ids) {
  FSubject = subject;
  FIds = ids;
  if (FTemplate) FTemplate->Subject = subject;
  // False tells the caller that nobody was chosen; Confirm checks the list again by itself.
  // FQueued is not reset here, so another Prepare after a queued mailing does not lead to a second
  // one.
  return !ids.isEmpty();
}

QString TkvAdminEMailSending::Confirm() {
  if (!FTemplate) return QString();
  // The template is saved first because SendTemplate passes only its id, not its text. This
  // happens at each Confirm, even once the mailing is queued.
  if (auto* table = dynamic_cast<TkvTable*>(FTemplate->GetTable())) table->WriteItem(FTemplate);
  if (FQueued || FIds.isEmpty()) return FMailingId;
  FMailingId = SendTemplate(FConnection, FSubject, FTemplate->GetID(), FIds);
  // Set only after SendTemplate has returned: if that throws, the flag stays false and Confirm can
  // be tried again, while a repeat after success returns the stored id.
  FQueued = true;
  return FMailingId;
}
