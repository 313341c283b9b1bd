#pragma once
// The administrator's mass mail: e-mail templates, the journal of queued mails with its
// filters and summaries, the active users, and the call that queues a mailing. The
// server fills the macros and sends; the client only queues and reads.

#include <QString>
#include <QStringList>

#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

class TkvConnection;

namespace kvadminmail {

inline const QString TemplSelectSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';SELECT * FROM sh_systems.vw_kv_email_template;");
inline const QString TemplWriteSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_ip = '$CLIENT_IP$';"
    "SELECT sh_systems.fn_kv_email_template_iu('$ITEM_ID$', $VALUES$);");
inline const QString TemplDeleteSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_ip = '$CLIENT_IP$';"
    "SELECT sh_systems.fn_kv_email_template_d('$ITEM_ID$');");
inline const QString LogSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';SET var.is_full_text = 'TRUE'; "
    "SELECT * FROM sh_systems.fn_kv_email_log_s($SEND_DATE_BEGIN$,$SEND_DATE_END$,$USER_TO$,$TEMPL_ID$);");
inline const QString LogByDateSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';SELECT * FROM sh_systems.vw_kv_email_log_by_date;");
inline const QString LogByUserSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';SELECT * FROM sh_systems.vw_kv_email_log_by_user;");
inline const QString LogByTemplateSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';"
    "SELECT * FROM sh_systems.vw_kv_email_log_by_template;");
// The server checks the administrator also here: the user goes with the query.
inline const QString MacrosSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';SELECT * FROM  sh_systems.vw_kv_macros");
inline const QString FilesSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';SET var.id_template='$TEMPL_ID$';"
    "SELECT * FROM sh_systems.vw_kv_email_template_files;");
inline const QString ActiveUsersSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';SELECT * FROM sh_admin.vw_user_c WHERE active;");
inline const QString SendSQL = QStringLiteral(
    "SELECT id FROM sh_systems.fn_kv_email_log_i_ls('$USER_ID$','$CLIENT_IP$','$UUIDS$','$TEMPL_ID$','$THEME_NAME$') "
    "AS id;");

inline const QString sNotSent = QStringLiteral("Не удалось разослать письма.");
inline const QString sBadId = QStringLiteral("Идентификатор '%1' не является GUID.");

// Filter kinds of the journal.
enum : int { lfByDate = 0, lfByUser = 1, lfByTemplate = 2 };

// The journal's select for one filter (value: the summary row's key), with the user id.
// The date goes in as a literal, the ids only as checked GUIDs (anything else raises).
// An unknown type gives the empty text.
QString LogFilterSQL(int type, const QString& value, const QString& userId);
// The journal's first select: from now (local time, ISO) on, nothing else fixed.
QString LogInitialSQL(const QString& userId);
// The statement that queues one mailing; every id must be a GUID (raises otherwise),
// the subject goes in whole as one literal.
QString SendTemplateSQL(const QString& userId, const QString& clientIP, const QStringList& ids,
                        const QString& templateId, const QString& subject);
// A statement of the texts above with "$USER_ID$" (and "$TEMPL_ID$", a checked GUID) filled.
QString WithUser(const QString& sql, const QString& userId);
QString FilesOfTemplateSQL(const QString& templateId, const QString& userId);

}  // namespace kvadminmail

// One e-mail template. A new one makes its GUID on first use, so the server function
// receives the client's id on insert and on every later update.
class TkvAdminEMailItem : public TkvDBItem {
public:
  explicit TkvAdminEMailItem(TCollection* collection = nullptr);

  const QString& Name() const { return FName; }
  void SetName(const QString& name) override;
  QString GetName() const override { return FName; }
  QString TemplateText;
  int Importance = 0;
  int FileCount = 0;
  QString Subject;
  QStringList UserIds;
  QStringList UserCaptions;

  void ReadFields(TkvDataSet* dataSet) override;
  // name, templ_text, importance: the order of the server function after the id.
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;

private:
  QString FName;
};

class TkvAdminEMailTemplTable : public TkvTableTyped<TkvAdminEMailItem> {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvAdminEMailTemplTable(QObject* owner = nullptr);
  TkvAdminEMailItem* GetTemplate(int index) const { return static_cast<TkvAdminEMailItem*>(GetItem(index)); }

protected:
  // The acting user of this load.
  void LoadFromQuery(TkvQuery* query) override;
};

// One mail of the journal, read only.
class TkvAdminEMailLogItem : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;

  QString SendDatePlan;
  QString SendDateFact;
  QString UserTo;
  QString UserFrom;
  QString Subject;
  QString TemplateName;
  QString MailText;
  QString TemplateId;

  void ReadFields(TkvDataSet* dataSet) override;
  void DoAssign(TkvDBItem* source) override;
};

class TkvAdminEMailLogTable : public TkvTableTyped<TkvAdminEMailLogItem> {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvAdminEMailLogTable(QObject* owner = nullptr);
  TkvAdminEMailLogItem* GetMail(int index) const { return static_cast<TkvAdminEMailLogItem*>(GetItem(index)); }
  // Sets the select of one filter and reloads; an unknown type changes nothing.
  void SetLogFilter(int type, const QString& value);
};

// The active users: ids and "login (email)" captions. Errors come back as
// "LoadUsers(): " + the message.
void LoadUsers(TkvConnection* connection, QStringList& ids, QStringList& captions);
// Queues one mailing; the server's id, empty when it answers none. Errors come back as
// "SendTemplate(): " + the message; nothing is queued then.
QString SendTemplate(TkvConnection* connection, const QString& subject, const QString& templateId,
                     const QStringList& ids);

// One send dialog. The frame's save only records the subject and the checked users; the
// dialog's OK writes the template and then queues the mailing, once per dialog however
// often OK is pressed after a failure.
class TkvAdminEMailSending {
public:
  TkvAdminEMailSending(TkvConnection* connection, TkvAdminEMailItem* templ)
      : FConnection(connection), FTemplate(templ) {}

  // False when no user is checked: the template is written, nobody mailed.
  bool Prepare(const QString& subject, const QStringList& ids);
  // Writes the template through its table, then queues unless done already; the
  // server's id of the mailing (empty when none). Errors of either step raise, and a
  // failed write queues nothing.
  QString Confirm();
  bool Queued() const { return FQueued; }
  // One letter to each checked user.
  int LetterCount() const { return FIds.size(); }

private:
  TkvConnection* FConnection;
  TkvAdminEMailItem* FTemplate;
  QString FSubject;
  QStringList FIds;
  QString FMailingId;
  bool FQueued = false;
};
