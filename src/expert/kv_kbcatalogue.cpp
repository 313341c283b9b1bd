/*
 * Builds SQL texts for the sh_knowledge_base schema and runs some of them on the application's
 * connection. Values enter a statement either as a query's field set that fills $VALUES$, or as
 * quoted literals joined into the text here. The builders keep no state and return plain text, so
 * a refused id raises before anything is sent. ExecKnowledgeFunctions leaves its rows in the
 * caller's query, while EvaluateSQLText and ReadKnowledgeValue open a local query and hand back
 * one string.
 */
#include "expert/kv_kbcatalogue.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>

#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "core/kv_guid.h"
#include "core/kv_mainthread.h"
#include "core/kv_question.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_dataset.h"
#include "expert/kv_kbrows.h"
#include "platform/sysutils.h"

namespace kv_kbcatalogue_impl {

// Schema ends at the dot and takes a function name; the call prefixes after it end with an open
// parenthesis, so their users must append the arguments and the closing ");".
const QString Schema = QStringLiteral("SELECT * FROM sh_knowledge_base.");
const QString Expertise = QStringLiteral("SELECT * FROM sh_knowledge_base.fn_expertise_s(");
const QString SetValue = QStringLiteral("SELECT sh_knowledge_base.set_value_by_id(");
const QString DeleteValue = QStringLiteral("SELECT sh_knowledge_base.fn_del_value_by_id(");
const QString Config = QStringLiteral("SELECT sh_knowledge_base.fn_config_iu(");
const QString GetValue = QStringLiteral("SELECT * FROM sh_knowledge_base.get_value_by_id(");
const QString ConfirmCaption = QStringLiteral("Подтверждение");

// An id that enters the text must be a GUID (or nothing): anything else is refused
// before a statement is built.
const QString& CheckedGUID(const QString& id) {
  // An empty id passes, so a caller that needs one must test for it first. The result is the
  // argument's own reference: use it within the same expression when the argument is a temporary.
  if (!id.isEmpty() && !IsGUIDText(id)) throw Exception(Format(kbsql::NoGUID, {id}));
  return id;
}

}  // namespace kv_kbcatalogue_impl

QString KbReplaceText(const QString& text, const QString& pattern, const QString& replacement) {
  return QString(text).replace(pattern, replacement, Qt::CaseInsensitive);
}

bool KbSameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

namespace kbrow {

kvDouble ReadSort(TkvDataSet* dataSet) {
  kvDouble sort;
  // A null sort stays null instead of turning into 0, so the row can be written back as it was
  // read.
  if (dataSet->IsNull(ColSort))
    sort.SetNull(true);
  else
    sort = dataSet->GetDouble(ColSort);
  return sort;
}

bool ReadFlag(TkvDataSet* dataSet, const QString& name) { return !dataSet->IsNull(name) && dataSet->GetBool(name); }

TkvConnection* MainConnection() { return KvApplication()->Connection(); }


}  // namespace kbrow

namespace kbsql {

QString CallValues(const QString& function) {
  return kv_kbcatalogue_impl::Schema + function + QStringLiteral("($VALUES$);");
}

// With blank set, a space parts the name from the parenthesis: "f" gives "f ($VALUES$) AS id;"
// instead of "f($VALUES$) AS id;".
QString InsertAsID(const QString& function, bool blank) {
  return kv_kbcatalogue_impl::Schema + function + (blank ? QStringLiteral(" ") : QString()) +
         QStringLiteral("($VALUES$) AS id;");
}

QString DeleteByID(const QString& function) {
  return kv_kbcatalogue_impl::Schema + function + QStringLiteral("('$USER_ID$', '$CLIENT_IP$', '$ITEM_ID$');");
}

}  // namespace kbsql

void ExecKnowledgeFunctions(TkvQuery* query, const QString& systemName, const QString& calcId, bool showError) {
  TkvDBFields* fields = query->Fields();
  // Drops fields left from an earlier use of the same query, which would otherwise join the
  // arguments of this call.
  fields->Clear();
  fields->SetUUID(kbsql::FieldIDCalc, calcId);
  fields->SetText(kbsql::FieldSystemName, systemName);
  fields->SetUUID(sqlFieldOperIDUser, KvCurrentUserId());
  fields->SetBoolean(kbsql::FieldShowError, showError);
  query->ExecValues(kbsql::FunctionExec);
}

// text is both input and output. It is assigned after a successful open, so an exception leaves it
// as it was; an answer without rows also leaves it, but returns true.
bool EvaluateSQLText(QString& text, QString& errorText) {
  errorText.clear();
  if (text.isEmpty()) return true;
  try {
    TkvQuery query(nullptr, kbrow::MainConnection());
    query.SQL() << ReplaceSQLVariable(kbsql::EvaluateText, sqlvValue, SQLTextLiteral(text));
    query.Open();
    if (query.Active() && !query.Eof()) text = query.GetString(QStringLiteral("result"));
  } catch (const Exception& e) {
    errorText = e.Message();
    return false;
  } catch (const std::exception& e) {
    errorText = QString::fromUtf8(e.what());
    return false;
  }
  return true;
}

// The literals read as the server's old texts did ('id', 'text'), but a value with a
// quote or backslash becomes one E'' literal instead of breaking the statement.
QString ExpertiseSQL(const QString& systemName, const QString& calcId, bool flag) {
  using namespace kv_kbcatalogue_impl;
  return Expertise + SQLTextLiteral(CheckedGUID(calcId)) + QStringLiteral(", ") + SQLTextLiteral(systemName) +
         QStringLiteral(",") + SQLTextLiteral(CheckedGUID(KvCurrentUserId())) + QStringLiteral(", ") +
         (flag ? sqlTrue : sqlFalse) + QStringLiteral(");");
}

QString SetValueSQL(const QString& valueId, const QString& value) {
  return kv_kbcatalogue_impl::SetValue + SQLTextLiteral(valueId) + QStringLiteral(", ") + SQLTextLiteral(value) +
         QStringLiteral(");");
}

QString DeleteValueSQL(const QString& valueId) {
  return kv_kbcatalogue_impl::DeleteValue + SQLTextLiteral(valueId) + QStringLiteral(");");
}

QString KnowledgeConfigSQL(const QString& calcId, const QString& tid, const QString& systemName) {
  using namespace kv_kbcatalogue_impl;
  // Tested here because CheckedGUID lets an empty id through.
  if (calcId.isEmpty()) throw Exception(kbsql::NoCalcID);
  // An empty tid or system name goes to the server as SQL NULL, not as an empty string.
  const auto orNull = [](const QString& text) { return text.isEmpty() ? sqlNull : QuoteSQLString(text); };
  return Config + SQLTextLiteral(CheckedGUID(calcId)) + QStringLiteral(", ") +
         SQLTextLiteral(CheckedGUID(KvCurrentUserId())) + QStringLiteral(", 'FF_FILES', ") + orNull(CheckedGUID(tid)) +
         QStringLiteral(", ") + orNull(systemName) + QStringLiteral(");");
}

void ReadKnowledgeValue(const QString& calcId, const QString& tid, const QString& systemName, QString& result,
                        const QString& valueId) {
  using namespace kv_kbcatalogue_impl;
  TkvQuery query(nullptr, kbrow::MainConnection());
  // Two statements travel in one text, and their order matters: the configuration is stored first,
  // then the value is read. The "result" column belongs to the second one. If building the text
  // raises, result keeps its old content.
  query.SQL() << KnowledgeConfigSQL(calcId, tid, systemName)
              << GetValue + SQLTextLiteral(valueId) + QStringLiteral(") as result;");
  query.Open();
  if (query.Active() && !query.Eof()) result = query.GetString(QStringLiteral("result"));
}

bool ConfirmDeployedChange() { return KvAskYesNo(kbsql::DeployedChange, kv_kbcatalogue_impl::ConfirmCaption); }
