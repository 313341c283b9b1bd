/*
 * Drives a questionnaire-style calculation on the server and turns what comes back into result
 * pages. SQL templates are filled from the kind's schema, the calculation id and, during editing,
 * the transaction id that BeginEditTransaction stores in FEditTid. That id decides which state is
 * read: LoadData and SetTableSQL pick the committed views or the transaction's views, SaveData
 * commits it and CancelEditOnServer rolls it back. Questions pass through the one FCurrentQuestion
 * object, filled either from the server by FetchNextQuestion or from an answered row by
 * CopyQuestionResult. The document kinds print the result tree recursively with dotted numbers,
 * while the calculations kind prints parameters and plain rows.
 */
#include "expert/kv_expertsystem.h"

#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_knowledgebase.h"
#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/data/kv_htmlhelper.h"

namespace essql {

// The prelude of every read: the server shows the calculation's committed state, or the
// tid's copy inside an edit transaction ("contecst" is the server's spelling).
const QString Prelude = QStringLiteral("SELECT $SCHEME_NAME$.fn_set_contecst('$CALC_ID$',$TID$);");
const QString Begin = QStringLiteral("SELECT * FROM $SCHEME_NAME$.fn_calcs_begin($VALUES$);");
const QString Commit = QStringLiteral("SELECT * FROM $SCHEME_NAME$.fn_calcs_commit($VALUES$);");
const QString Rollback = QStringLiteral("SELECT * FROM $SCHEME_NAME$.fn_calcs_rollback($VALUES$);");
const QString Update = QStringLiteral("SELECT * FROM $SCHEME_NAME$.fn_calcs_u($VALUES$);");
const QString Start = QStringLiteral("SELECT * FROM $SCHEME_NAME$.fn_calcs_start_u($VALUES$);");
// The function sits in a fixed schema, so the text has no $SCHEME_NAME$ and ExportToSystem runs it
// without FillTemplate.
const QString Export = QStringLiteral("SELECT * FROM sh_knowledge_base.fn_kv_export_es($VALUES$) as id;");
const QString FindError =
    QStringLiteral("SET var.oper_id_user='$USER_ID$';SELECT * FROM $SCHEME_NAME$.fn_calcs_find_error('$CALC_ID$');");
// The reads below are joined to Prelude during static initialization, which goes top down within a
// source file, so Prelude has to stay defined above them. The _c and _t views come in pairs for
// FillTemplateTid: committed state and transaction copy.
const QString CalcC = Prelude + QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff='FF_FILES';SELECT * FROM $SCHEME_NAME$.vw_kv_calcs_c;");
const QString CalcT = Prelude + QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff='FF_FILES';SELECT * FROM $SCHEME_NAME$.vw_kv_calcs_t;");
const QString ValuesC = Prelude + QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_values_c;");
const QString ValuesT = Prelude + QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_values_t;");
const QString QuestResultC = Prelude + QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_quest_result_c;");
const QString QuestResultT = Prelude + QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_quest_result_t;");
// Has no _t twin: results are read from the committed state even when the calculation has been
// edited before.
const QString Result = Prelude + QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_result;");

const QString FieldIDCalc = QStringLiteral("id_calc");
const QString FieldIDParent = QStringLiteral("id_parent");

}  // namespace essql

namespace {

const QString sLoading = QStringLiteral("Загрузка данных расчёта");
const QString sSaving = QStringLiteral("Сохранение параметров");
const QString sExportName = QStringLiteral(" (экспорт из %s)");
const QString sNoData = QStringLiteral("Нет данных");
const QString sHeading = QStringLiteral("<H3 align=\"center\" width=\"100%\">");
const QString sIncomplete = QStringLiteral(
    "<p align=\"center\" width=\"100%\" style=\"background-color: Yellow; color: #000000;\"><b>Экспертиза проведена "
    "не полностью. Отчёт об ошибке отправлен в службу технической поддержки Vizedav.</b></p>");

// The model constructors dereference FindEsKind without a check, so each of the four codes must
// keep its row here.
const TkvEsKindInfo Kinds[] = {
    {kvEsFsrCode, QStringLiteral("TF_CALC_ES_FSR"), QStringLiteral("«Vizedav-ЭК» (требования)"),
     QStringLiteral("sh_computing_es_fsr"), QStringLiteral("es_fsr")},
    {kvEsFsdCode, QStringLiteral("TF_CALC_ES_FSD"), QStringLiteral("«Vizedav-ЭК» (декларация)"),
     QStringLiteral("sh_computing_es_fsd"), QStringLiteral("es_fsd")},
    {kvEsFsapCode, QStringLiteral("TF_CALC_ES_FSAP"), QStringLiteral("«Vizedav-ЭК» (мероприятия)"),
     QStringLiteral("sh_computing_es_fsap"), QStringLiteral("es_fsap")},
    {kvEsCalcCode, QStringLiteral("TF_CALC_ES_CALC"), QStringLiteral("«Vizedav-ЭК»  (расчеты)"),
     QStringLiteral("sh_computing_es_calc"), QStringLiteral("es_calc")},
};

// Every line followed by a line break, as the pages are built.
QString LinesText(const QStringList& lines) {
  // The break also follows the last line: "a", "b" becomes "a\r\nb\r\n". An empty list gives an
  // empty text.
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

}  // namespace

// The array is static, so the pointer stays valid for the life of the program and the caller must
// not free it.
const TkvEsKindInfo* EsKinds(int& count) {
  count = static_cast<int>(std::size(Kinds));
  return Kinds;
}

const TkvEsKindInfo* FindEsKind(int code) {
  for (const TkvEsKindInfo& kind : Kinds)
    if (kind.Code == code) return &kind;
  return nullptr;
}

// The comparison is exact and case-sensitive: "es_fsr" is found, "ES_FSR" is not.
const TkvEsKindInfo* FindEsKindBySystem(const QString& systemName) {
  for (const TkvEsKindInfo& kind : Kinds)
    if (kind.SystemName == systemName) return &kind;
  return nullptr;
}

TkvEsReport::TkvEsReport(TCollection* collection) : TkvReport(collection) { AllowDocx = true; }

// ---------------------------------------------------------------- T_kv_ExpertSystem

T_kv_ExpertSystem::T_kv_ExpertSystem(QObject* owner, const TkvEsKindInfo& kind)
    : TkvCalculation(owner), FKind(kind), FCurrentQuestion(std::make_unique<TEsQuestion>()) {
  FHasEditSession = true;
  FHasCancelSession = true;
  // after a save the committed state (status, answers) is read again
  FReloadAfterSave = true;
  // The three tables get this object as owner, so nothing here deletes them. AfterConstruction has
  // to follow each new before the table is used.
  FObjectParams = new TEsObjectParamTable(this);
  FObjectParams->AfterConstruction();
  FQuestionResults = new TEsQuestionResultTable(this);
  FQuestionResults->AfterConstruction();
  // Starts in tree mode. The calculations kind switches that off in its own constructor, which
  // runs after this one and before any load.
  FResults = new TEsResultTable(this);
  FResults->AfterConstruction();
  // the result tree may open these on the load thread: make them here, on the main thread
  KnowledgeBase()->Documents();
  KnowledgeBase()->ReportParts();
}

T_kv_ExpertSystem::~T_kv_ExpertSystem() = default;

// The extension is left empty because the calculation is kept on the server and not in a file of
// its own type.
void T_kv_ExpertSystem::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = FKind.Code;
  info.Key = FKind.TypeKey;
  info.Name = FKind.Caption;
  info.Extension.clear();
}

const QMetaObject* T_kv_ExpertSystem::GetReportClass() { return KvReportClass<TkvEsReport>(); }

// Fills the placeholders shared by the templates and leaves $VALUES$ for FillValuesTemplate. FID
// must already be set for texts that hold $CALC_ID$; for a new calculation that is only after
// BeginEditTransaction.
QString T_kv_ExpertSystem::FillTemplate(const QString& text, bool useTid) const {
  QString sql = ReplaceSQLVariable(text, QStringLiteral("$SCHEME_NAME$"), FKind.SchemaName);
  sql = ReplaceSQLID(sql, QStringLiteral("$USER_ID$"), KvCurrentUserId());
  sql = ReplaceSQLVariable(sql, QStringLiteral("$CLIENT_IP$"), KvCurrentClientIP(), true);
  sql = ReplaceSQLID(sql, QStringLiteral("$CALC_ID$"), FID);
  // With useTid false the id is passed as empty even if a transaction is open, so the committed
  // state is addressed. The prelude puts quotes round $CALC_ID$ but not round $TID$, so this call
  // has to deliver $TID$ ready to stand as an SQL argument.
  return ReplaceSQLVariable(sql, QStringLiteral("$TID$"), useTid ? FEditTid : QString(), true, true);
}

// The values go in last. A name typed by the user that happens to contain "$CALC_ID$" is therefore
// sent as typed, since the other placeholders were replaced before it entered the text.
QString T_kv_ExpertSystem::FillValuesTemplate(const QString& text, const QString& values) const {
  return ReplaceSQLVariable(FillTemplate(text, false), sqlvValues, values);
}

// One flag chooses both the text and the id, so a transaction view is not combined with an empty
// tid by mistake.
QString T_kv_ExpertSystem::FillTemplateTid(const QString& withoutTid, const QString& withTid, bool useTid) const {
  return FillTemplate(useTid ? withTid : withoutTid, useTid);
}

// ---- the edit transaction --------------------------------------------------------------

void T_kv_ExpertSystem::BeginEditTransaction(TkvQuery* query) {
  TkvDBFields* fields = query->Fields();
  fields->Clear();
  SetOperatorFields(fields);
  // A new calculation has no id the server knows, so an empty one is sent and the id the server
  // returns is taken below.
  fields->SetUUID(essql::FieldIDCalc, FIsNew ? QString() : FID);
  fields->SetUUID(essql::FieldIDParent, FParentID);
  query->ExecSQL(FillValuesTemplate(essql::Begin, fields->GetValuesText()));
  // Raised before FEditTid is assigned, so a failed begin leaves the tid empty and
  // CancelEditOnServer then skips the rollback.
  if (!query->Active() || query->Eof()) throw Exception(QStringLiteral("fn_calcs_begin: нет ответа сервера"));
  FEditTid = query->GetString(QStringLiteral("out_tid"));
  // From here on FID is valid for a new calculation too, and the later steps, such as asking the
  // first question, depend on it.
  FID = query->GetString(QStringLiteral("out_id"));
}

void T_kv_ExpertSystem::CommitEditTransaction(TkvQuery* query) {
  TkvDBFields* fields = query->Fields();
  // The field list belongs to the query and outlives a call. SaveData runs UpdateCalc and this
  // step on the same query, so without the clearing the name and description would be passed to
  // fn_calcs_commit as well.
  fields->Clear();
  SetOperatorFields(fields);
  fields->SetUUID(sqlFieldTID, FEditTid);
  query->ExecSQL(FillValuesTemplate(essql::Commit, fields->GetValuesText()));
}

// Leaves FEditTid as it is; the caller clears it once the server has answered.
void T_kv_ExpertSystem::RollbackEditTransaction(TkvQuery* query) {
  TkvDBFields* fields = query->Fields();
  fields->Clear();
  SetOperatorFields(fields);
  fields->SetUUID(sqlFieldTID, FEditTid);
  query->ExecSQL(FillValuesTemplate(essql::Rollback, fields->GetValuesText()));
}

// Writes into the transaction's copy, so it has to run before the commit step. The full set of
// fields is sent, not only the changed ones: a member that was not loaded first would overwrite
// the stored value with whatever it holds.
void T_kv_ExpertSystem::UpdateCalc(TkvQuery* query) {
  TkvDBFields* fields = query->Fields();
  fields->Clear();
  SetOperatorFields(fields);
  fields->SetUUID(sqlFieldID, FID);
  fields->SetText(QStringLiteral("name"), FName);
  fields->SetText(QStringLiteral("after_calc_mode"), FAfterCalcModeText);
  fields->SetText(QStringLiteral("report_format"), FReportFormat);
  fields->SetUUID(essql::FieldIDParent, FParentID);
  fields->SetText(QStringLiteral("description"), FDescription);
  fields->SetUUID(sqlFieldTID, FEditTid);
  query->ExecSQL(FillValuesTemplate(essql::Update, fields->GetValuesText()));
}

void T_kv_ExpertSystem::FindErrors(TkvQuery* query) { query->ExecSQL(FillTemplate(essql::FindError, false)); }

// ---- the framework's operations ------------------------------------------------------------

void T_kv_ExpertSystem::ClearData() {
  FUnavailable = false;
  FHasNextQuestion = false;
  FObjectParams->Close();
  FResults->Close();
}

void T_kv_ExpertSystem::BeginEditOnServer(TkvQuery* query) {
  BeginEditTransaction(query);
  // An existing calculation is read again through the transaction's views, which LoadData selects
  // from the state csBeginEditing. A new one has no saved fields to read, so it goes straight to
  // its tables and first question.
  if (!FIsNew) {
    LoadData(query);
    return;
  }
  SetTableSQL(true);
  FetchNextQuestion(query, true);
}

void T_kv_ExpertSystem::CancelEditOnServer(TkvQuery* query) {
  // a refused begin opened no transaction (the framework cancels after it too)
  if (!FEditTid.isEmpty()) RollbackEditTransaction(query);
  FEditTid.clear();
  // A new calculation has no committed state to return to; an existing one is read again so that
  // abandoned edits disappear from the members.
  if (!FIsNew) LoadData(query);
}

void T_kv_ExpertSystem::LoadData(TkvQuery* query) {
  SetProgressText(sLoading);
  // Reset before anything is read, because the early returns below would otherwise leave the flags
  // of the previous load standing.
  FHasReportParam = false;
  FReportMode.SetNull();
  FUnavailable = false;
  FHasNextQuestion = false;
  // The state, not FEditTid, decides here which views are read.
  const bool inTransaction = State() == csBeginEditing;
  query->ExecSQL(FillTemplateTid(essql::CalcC, essql::CalcT, inTransaction));
  const bool hasRow = query->Active() && !query->Eof();
  // A missing row means "unavailable" only for a committed read. Inside a transaction the load
  // goes on with the field values already held.
  if (!inTransaction && !hasRow) {
    FUnavailable = true;
    return;
  }
  if (hasRow) {
    FReportFormat = query->GetString(QStringLiteral("report_format"));
    FName = query->GetString(QStringLiteral("name"));
    FDescription = query->GetString(QStringLiteral("description"));
    FAfterCalcModeText = query->GetString(QStringLiteral("after_calc_mode"));
    FParentID = query->GetString(essql::FieldIDParent);
    // The status and the lock are taken from the committed view only. During an edit the status
    // read earlier stays in force, and the checks below work with it.
    if (!inTransaction) {
      SetStatus(query->GetInt(QStringLiteral("id_last_status")));
      // The column is optional: without it the calculation counts as available.
      if (query->FieldExists(QStringLiteral("open_transaction"))) {
        FUnavailable = query->GetBool(QStringLiteral("open_transaction"));
        // Stops before a question is requested or a table is touched, since another open
        // transaction holds the row.
        if (FUnavailable) return;
      }
    }
  }
  // Must precede the HasResultPage call below: the calculations kind answers that from
  // FHasNextQuestion, which is set here. For any status other than 0 the server is not asked and
  // the flag stays false.
  if (StatusValue() == 0) FetchNextQuestion(query, inTransaction);
  SetTableSQL(inTransaction);
  if (HasResultPage()) LoadResultTable();
  if (HasResults()) {
    TEsObjectParam* param = FObjectParams->FindParam(kvEsParamReportMode);
    FHasReportParam = param != nullptr;
    int mode = 0;
    // The mode stays null if the parameter is missing, blank or not a whole number, so " 2 " gives
    // 2 and "abc" gives null.
    if (param && !param->Value.trimmed().isEmpty() && TryTextToInt(param->Value.trimmed(), mode)) FReportMode = mode;
  }
}

void T_kv_ExpertSystem::SaveData(TkvQuery* query) {
  SetProgressText(sSaving);
  // This is the database transaction around the save and not the edit transaction named by
  // FEditTid. It ties the field update, the server's commit function and the kind's own follow-up
  // together, so a failure in one undoes them all.
  query->StartTransaction();
  try {
    UpdateCalc(query);
    CommitEditTransaction(query);
    AfterSaveOnServer(query);
    query->Commit();
  } catch (const std::exception& e) {
    // The text is taken before the rollback, which may itself throw; that second failure is
    // swallowed so the user sees the first cause. What is thrown on is a plain Exception with the
    // same message, not the original type.
    const QString message = ExceptionMessage(e);
    try {
      query->Rollback();
    } catch (...) {
    }
    throw Exception(message);
  }
  // Reached only after success. When the save fails the tid is kept, so the edit can be saved
  // again or cancelled with a proper rollback.
  FEditTid.clear();
}

// The error search goes first on the same query and its rows are not read here; the start request
// then builds its own field list.
void T_kv_ExpertSystem::StartOnServer(TkvQuery* query) {
  FindErrors(query);
  TkvDBFields* fields = query->Fields();
  fields->Clear();
  SetOperatorFields(fields);
  fields->SetUUID(essql::FieldIDCalc, FID);
  fields->SetText(sqlFieldNewStatus, CALC_START);
  query->ExecSQL(FillValuesTemplate(essql::Start, fields->GetValuesText()));
}

// Reads the committed row without touching the object's members. If no row comes back it returns
// false and leaves status as the caller set it.
bool T_kv_ExpertSystem::QueryStatus(TkvQuery* query, int& status) {
  query->ExecSQL(FillTemplate(essql::CalcC, false));
  if (!query->Active() || query->Eof()) return false;
  status = query->GetInt(QStringLiteral("id_last_status")).Value();
  return true;
}

// Virtual, and LoadData calls it to decide whether to load results, so an override changes the
// loading as well as the display.
bool T_kv_ExpertSystem::HasResultPage() const {
  const int status = StatusValue();
  return status == 3 || status == 4;
}

// Both tables get the same flag, so parameters and answers are shown from the same state. Refresh
// comes after the new selects are set, as the rows on hand belong to the old ones. The results
// table is left out because it has a committed view only.
void T_kv_ExpertSystem::SetTableSQL(bool useTid) {
  FObjectParams->GetSQL()->SetSelect(FillTemplateTid(essql::ValuesC, essql::ValuesT, useTid));
  FQuestionResults->GetSQL()->SetSelect(FillTemplateTid(essql::QuestResultC, essql::QuestResultT, useTid));
  FObjectParams->Refresh();
  FQuestionResults->Refresh();
}

// Closed first so that Open reads afresh with the new select. In tree mode opening also builds the
// result tree, which needs the knowledge base's tables; the constructor prepares those in advance.
void T_kv_ExpertSystem::LoadResultTable() {
  FResults->Close();
  FResults->SetConnection(FConnection);
  FResults->GetSQL()->SetSelect(FillTemplate(essql::Result, false));
  FResults->Open(false);
}

// ---- questioning ---------------------------------------------------------------------------

bool T_kv_ExpertSystem::FetchNextQuestion(TkvQuery* query, bool useTid) {
  // The knowledge functions run before the question is requested, on the same query.
  ExecKnowledgeFunctions(query, FKind.SystemName, FID, false);
  TkvCalcInfo* info = FCurrentQuestion->CalcInfo();
  info->CalcID = FID;
  info->TID = FEditTid;
  info->SchemaName = FKind.SchemaName;
  info->SystemName = FKind.SystemName;
  info->Calculation = this;
  FCurrentQuestion->Clear();
  // Lowered before the request: if that throws, the flag does not claim a question while the
  // current one has just been cleared.
  FHasNextQuestion = false;
  FHasNextQuestion =
      KnowledgeBase()->GetNextQuestion(nullptr, query, false, useTid ? FEditTid : QString(), FID, FKind.SystemName);
  // The question's row is still on the query, so it must be read before the query is used again.
  // With no question left, the current one stays cleared.
  if (FHasNextQuestion) FCurrentQuestion->LoadFromDataSet(query);
  return FHasNextQuestion;
}

bool T_kv_ExpertSystem::NextQuestion() {
  TkvQuery query(nullptr, FConnection);
  return FetchNextQuestion(&query, FEditing);
}

// Only sends the answer. It neither moves to another question nor refreshes the answered list;
// that is left to the caller. The current question must be the one being answered, as its id is
// sent along.
void T_kv_ExpertSystem::AnswerQuestion(const QString& answer) {
  KnowledgeBase()->SaveAnswer(FKind.SystemName, FID, false, answer, FCurrentQuestion->GetID(), FEditTid);
}

TEsQuestionResult* T_kv_ExpertSystem::FindLastQuestionResult() const { return FQuestionResults->FindLast(); }

TEsQuestionResult* T_kv_ExpertSystem::FindQuestionResult(int number) const {
  return FQuestionResults->FindNumber(number);
}

int T_kv_ExpertSystem::GetQuestionPosition(TEsQuestionResult* result) const {
  // Checked before "last", so when there is a single answered question it counts as the first.
  if (result->Number.Value() == 1) return qpFirst;
  // Compares pointers, so result has to be an item of FQuestionResults and not a copy.
  if (result == FindLastQuestionResult()) return qpLast;
  return qpAnswered;
}

// Replaces the content of the current question, so an unanswered one shown before is lost here and
// has to be requested again with NextQuestion. FHasNextQuestion is not changed.
void T_kv_ExpertSystem::CopyQuestionResult(TEsQuestionResult* result) {
  FCurrentQuestion->Clear();
  FCurrentQuestion->Number = result->Number.Value();
  FCurrentQuestion->SetID(result->GetID());
  FCurrentQuestion->QuestionText = result->QuestionText;
  FCurrentQuestion->AnswerOptions = result->AnswerOptions;
  FCurrentQuestion->QuestionType = result->QuestionType;
  FCurrentQuestion->Answer = result->Answer;
  FCurrentQuestion->PositionState = GetQuestionPosition(result);
}

bool T_kv_ExpertSystem::GotoPreviousQuestion() {
  // A negative number is treated as standing after the answered questions. With five answered,
  // going back from -1 shows number 5, then 4, and so on; from 1 the result is false and the
  // current question stays.
  const int n = FCurrentQuestion->Number;
  // numbers start at 1: there is none before the first
  TEsQuestionResult* target = n < 0 ? FindLastQuestionResult() : n > 1 ? FQuestionResults->FindNumber(n - 1) : nullptr;
  if (!target) return false;
  CopyQuestionResult(target);
  return true;
}

bool T_kv_ExpertSystem::GotoNextQuestion() {
  const int n = FCurrentQuestion->Number;
  // Already past the answered questions, so there is nothing further to show.
  if (n < 0) return false;
  // Stepping on from an answered question looks for the next number in the table first; only past
  // the last one is the server asked. With five answered, 4 leads to the stored 5, and 5 leads to
  // a request.
  if (TEsQuestionResult* next = FQuestionResults->FindNumber(n + 1))
    CopyQuestionResult(next);
  else
    NextQuestion();
  // Also true when the request brought no question, so the caller has to look at HasNextQuestion
  // to tell the end of the chain.
  return true;
}

bool T_kv_ExpertSystem::GotoQuestionResult(const QString& id) {
  TEsQuestionResult* result = FQuestionResults->FindID(id);
  if (result) CopyQuestionResult(result);
  return result != nullptr;
}

QString T_kv_ExpertSystem::BuildAnsweredQuestionsHtml() const {
  QStringList lines;
  for (int i = 0; i < FQuestionResults->GetCount(); ++i) {
    TEsQuestionResult* result = FQuestionResults->Result(i);
    if (i > 0) lines << QStringLiteral("<hr>");
    // The heading counts table rows from 1 and does not use the result's own Number, so it follows
    // the table's order.
    lines << QStringLiteral("<b>Вопрос №%1</b>").arg(i + 1) << QStringLiteral("<p>") + result->QuestionText + QStringLiteral("</p>")
          << QStringLiteral("<b>Ответ: </b>") << result->GetAnswerHtml();
  }
  return lines.isEmpty() ? QString() : LinesText(lines);
}

// ---- export --------------------------------------------------------------------------------

bool T_kv_ExpertSystem::ExportToSystem(const QString& targetSystem) {
  if (targetSystem.isEmpty()) return false;
  const TkvEsKindInfo* own = FindEsKindBySystem(FKind.SystemName);
  // The calculations kind, or a system name not in the list, gives an empty caption.
  const QString caption = own && own->Code != kvEsCalcCode ? own->Caption : QString();
  TkvQuery query(nullptr, FConnection);
  TkvDBFields* fields = query.Fields();
  SetOperatorFields(fields);
  fields->SetUUID(sqlFieldID, FID);
  fields->SetUUID(essql::FieldIDParent, FParentID);
  // The name is joined on outside Format, so a percent sign in it is not read as a placeholder. A
  // calculation "A" of a kind captioned "K" becomes "A (экспорт из K)".
  fields->SetText(QStringLiteral("new_name"), FName + Format(sExportName, {caption}));
  fields->SetText(QStringLiteral("name_systems"), FKind.SystemName);
  fields->SetText(QStringLiteral("to_system_name"), targetSystem);
  query.ExecValues(essql::Export);
  if (!query.Active() || query.Eof()) return false;
  // Announces the id of the copy; this object keeps its own FID and goes on standing for the
  // original.
  NotifyIDChanged(query.GetString(sqlFieldID));
  return true;
}

// ---------------------------------------------------------------- the document kinds

QString T_kv_EsDocumentModel::BuildResultHtml() {
  const int status = StatusValue();
  if (status != 3 && status != 4) return QString();
  QStringList lines;
  lines << sHeading + PageTitle() + QStringLiteral("</H3>");
  // The warning appears for status 4 and also for status 3 when the tree could not place some row,
  // for instance one citing an unknown clause.
  if (status == 4 || FResults->Incomplete()) lines << sIncomplete;
  // If the table is not open the page still has its heading, and the warning if due, but no items.
  if (FResults->GetActive()) {
    for (int i = 0; i < FResults->GetCount(); ++i) {
      lines << QStringLiteral("<p>");
      AddResultLines(lines, FResults->Result(i), QString::number(i + 1));
      lines << QStringLiteral("</p>");
    }
  }
  return LinesText(lines);
}

TkvEsResultRows T_kv_EsDocumentModel::BuildResultRows() {
  TkvEsResultRows rows;
  const int status = StatusValue();
  // Returns before the captions are added, so a missing page gives a completely empty table and
  // not one with a header alone.
  if ((status != 3 && status != 4) || !FResults->GetActive()) return rows;
  rows.Captions << QStringLiteral("№") << QStringLiteral("Текст");
  for (int i = 0; i < FResults->GetCount(); ++i) AddResultRows(rows, FResults->Result(i), QString::number(i + 1));
  return rows;
}

// Adds the item first, then its children by recursion, then its clauses, the same order as
// AddResultLines. Numbers grow by one part per level: the second root is "2", its first child
// "2.1" and that child's third clause "2.1.3".
void T_kv_EsDocumentModel::AddResultRows(TkvEsResultRows& rows, TEsResult* result, const QString& number) const {
  rows.Rows << QStringList{number, result->Title};
  // The IfAny getters return null for a table that was never made, whereas Children() would create
  // an empty one just by being asked.
  if (TEsResultTable* children = result->ChildrenIfAny())
    for (int j = 0; j < children->GetCount(); ++j)
      AddResultRows(rows, children->Result(j), number + QLatin1Char('.') + QString::number(j + 1));
  if (T_kv_FSRStructurePartTable* parts = result->RequirementPartsIfAny())
    for (int k = 0; k < parts->GetCount(); ++k) {
      QStringList lines;
      AddPartLines(lines, parts->Part(k));
      // The pieces are joined with nothing between them, so the spaces that AddPartLines puts
      // inside its strings are what separates paragraph, text and document. Only the outer ones
      // are trimmed.
      rows.Rows << QStringList{number + QLatin1Char('.') + QString::number(k + 1), lines.join(QString()).trimmed()};
    }
}

// The page's counterpart of AddResultRows. Keep the numbering and the order of the two the same,
// or the exported table will no longer match the page.
void T_kv_EsDocumentModel::AddResultLines(QStringList& lines, TEsResult* result, const QString& number) const {
  lines << QStringLiteral("<B>") + number + QStringLiteral("</B> ") + result->Title;
  if (TEsResultTable* children = result->ChildrenIfAny()) {
    for (int j = 0; j < children->GetCount(); ++j) {
      lines << QStringLiteral("<br>");
      AddResultLines(lines, children->Result(j), number + QLatin1Char('.') + QString::number(j + 1));
    }
  }
  if (T_kv_FSRStructurePartTable* parts = result->RequirementPartsIfAny()) {
    for (int k = 0; k < parts->GetCount(); ++k) {
      lines << QStringLiteral("<br>")
            << QStringLiteral("<B>") + number + QLatin1Char('.') + QString::number(k + 1) + QStringLiteral("</B> ");
      AddPartLines(lines, parts->Part(k));
      lines << QStringLiteral("<br>");
    }
  }
}

namespace {

// Gives an empty text for a clause without a document, so callers need no check of their own.
QString ShortNameOf(T_kv_FSRStructurePart* part) {
  T_kv_FSRStructure* document = part->GetDocument();
  return document ? document->ShortName : QString();
}

// Declaration and measures: the text, then " (" paragraph and the document ")".
void AddCitedLines(QStringList& lines, const QString& text, T_kv_FSRStructurePart* part) {
  // For text "T", paragraph "5.2" and document "D" the joined pieces read "T (5.2  D)"; a browser
  // shows the double space as one.
  lines << text << QStringLiteral(" (") + part->Paragraph + QLatin1Char(' ');
  if (part->GetDocument()) lines << QLatin1Char(' ') + ShortNameOf(part) + QLatin1Char(')');
}

}  // namespace

T_kv_EsFsrModel::T_kv_EsFsrModel(QObject* owner) : T_kv_EsDocumentModel(owner, *FindEsKind(kvEsFsrCode)) {}

QString T_kv_EsFsrModel::PageTitle() const { return QStringLiteral("Требования пожарной безопасности"); }

// Requirements lead with the paragraph, so paragraph "5.2", body "T" and document "D" give " 5.2 T
// (D)". Without a document the bracket is left out.
void T_kv_EsFsrModel::AddPartLines(QStringList& lines, T_kv_FSRStructurePart* part) const {
  lines << QLatin1Char(' ') + part->Paragraph + QLatin1Char(' ') << part->Body;
  if (part->GetDocument()) lines << QStringLiteral(" (") + ShortNameOf(part) + QLatin1Char(')');
}

T_kv_EsFsdModel::T_kv_EsFsdModel(QObject* owner) : T_kv_EsDocumentModel(owner, *FindEsKind(kvEsFsdCode)) {}

QString T_kv_EsFsdModel::PageTitle() const { return QStringLiteral("Декларация пожарной безопасности"); }

void T_kv_EsFsdModel::AddPartLines(QStringList& lines, T_kv_FSRStructurePart* part) const {
  AddCitedLines(lines, part->Body, part);
}

T_kv_EsFsapModel::T_kv_EsFsapModel(QObject* owner) : T_kv_EsDocumentModel(owner, *FindEsKind(kvEsFsapCode)) {}

QString T_kv_EsFsapModel::PageTitle() const { return QStringLiteral("Мероприятия по обеспечению пожарной безопасности"); }

// Uses MefsBody where the declaration uses Body, so the same clause may read differently in the
// two kinds.
void T_kv_EsFsapModel::AddPartLines(QStringList& lines, T_kv_FSRStructurePart* part) const {
  AddCitedLines(lines, part->MefsBody, part);
}

// ---------------------------------------------------------------- the calculations kind

TkvEsCalcModel::TkvEsCalcModel(QObject* owner) : T_kv_ExpertSystem(owner, *FindEsKind(kvEsCalcCode)) {
  // Has to be set before the first load; in tree mode the table would look for clause references
  // in the rows instead of keeping their text.
  FResults->SetTreeMode(false);
}

void TkvEsCalcModel::AfterSaveOnServer(TkvQuery* query) {
  // Runs inside the database transaction of SaveData, so if it raises an exception the save is
  // undone with it.
  query->ExecSQL(ExpertiseSQL(FKind.SystemName, FID, false));
}

bool TkvEsCalcModel::HasResultPage() const {
  // nothing read yet: no question was asked, which is not the same as none being left
  if (FUnavailable || FEditing || State() == csEmpty) return false;
  const int status = StatusValue();
  // Besides the finished statuses, having no question left is enough for a page, whatever the
  // status is.
  return status == 3 || status == 4 || !FHasNextQuestion;
}

void TkvEsCalcModel::FillReportRequest(TkvReport* report) {
  // The base fills the request first, so the values set below take precedence.
  T_kv_ExpertSystem::FillReportRequest(report);
  report->AllowDocx = true;
  report->SectionNumber = QStringLiteral("6");
  report->NameObject = FName;
}

QString TkvEsCalcModel::FixedParamValue(const QString& id) {
  // Opens the parameters on demand. Both page builders call this method before they loop over
  // FObjectParams and so rely on it to have the rows ready.
  if (!FObjectParams->GetActive()) FObjectParams->Open(false);
  TEsObjectParam* param = FObjectParams->FindParam(id);
  // "Нет данных" is for a parameter that does not exist; one that exists with an empty value gives
  // an empty text.
  return param ? TextToHTML(param->Value) : sNoData;
}

TkvEsResultRows TkvEsCalcModel::BuildResultRows() {
  TkvEsResultRows rows;
  if (!HasResultPage()) return rows;
  rows.Captions << QStringLiteral("Наименование") << QStringLiteral("Значение");
  rows.Rows << QStringList{QStringLiteral("Вид расчёта"), FixedParamValue(kvEsParamCalcKind)}
            << QStringList{QStringLiteral("Название нормативного документа, на основании которого проводился расчёт"),
                           FixedParamValue(kvEsParamNormDocument)};
  for (int i = 0; i < FObjectParams->GetCount(); ++i) {
    TEsObjectParam* param = FObjectParams->Param(i);
    const QString id = param->GetID();
    // The two fixed parameters already have rows of their own above. Ids are compared without
    // regard to case, so a different spelling does not list them twice.
    if (!param->UserVisible || id.compare(kvEsParamCalcKind, Qt::CaseInsensitive) == 0 ||
        id.compare(kvEsParamNormDocument, Qt::CaseInsensitive) == 0)
      continue;
    rows.Rows << QStringList{TextToHTML(param->Description), TextToHTML(param->Value)};
  }
  const int count = FResults->GetActive() ? FResults->GetCount() : 0;
  // A single result is labelled without a number, two become "Результат 1" and "Результат 2".
  // ResultText is passed on unconverted, unlike the parameters, so markup in it takes effect.
  for (int i = 0; i < count; ++i)
    rows.Rows << QStringList{count > 1 ? QStringLiteral("Результат %1").arg(i + 1) : QStringLiteral("Результат"),
                             FResults->Result(i)->ResultText};
  return rows;
}

QString TkvEsCalcModel::BuildResultHtml() {
  if (!HasResultPage()) return QString();
  QStringList lines;
  // These headings also open the parameter table through FixedParamValue, so they must be built
  // before the loop below.
  lines << sHeading + QStringLiteral("Вид расчёта: ") + FixedParamValue(kvEsParamCalcKind) + QStringLiteral("</H3>")
        << sHeading + QStringLiteral("Название нормативного документа, на основании которого проводился расчёт: ") +
               FixedParamValue(kvEsParamNormDocument) + QStringLiteral("</H3>")
        << QStringLiteral("<p>") << QStringLiteral("<b>Параметры объекта:</b><br>");
  for (int i = 0; i < FObjectParams->GetCount(); ++i) {
    TEsObjectParam* param = FObjectParams->Param(i);
    if (!param->UserVisible) continue;
    const QString id = param->GetID();
    if (id.compare(kvEsParamCalcKind, Qt::CaseInsensitive) == 0 ||
        id.compare(kvEsParamNormDocument, Qt::CaseInsensitive) == 0)
      continue;
    lines << TextToHTML(param->Description) + QStringLiteral(": ") + TextToHTML(param->Value) << QStringLiteral("<br>");
  }
  lines << QStringLiteral("</p>") << QStringLiteral("<b>Результаты:</b><br>");
  // A table that is not open counts as having no results, and the heading above then stands alone.
  const int count = FResults->GetActive() ? FResults->GetCount() : 0;
  for (int i = 0; i < count; ++i) {
    if (count > 1) lines << QStringLiteral("<B>%1</B> ").arg(i + 1);
    lines << FResults->Result(i)->ResultText << QStringLiteral("<br>");
  }
  return LinesText(lines);
}

// ---------------------------------------------------------------- making and the value store

T_kv_ExpertSystem* MakeEsCalculation(int code, QObject* owner) {
  // The new object is handed to the given owner; with a null owner the caller has to delete it.
  switch (code) {
    case kvEsFsrCode: return new T_kv_EsFsrModel(owner);
    case kvEsFsdCode: return new T_kv_EsFsdModel(owner);
    case kvEsFsapCode: return new T_kv_EsFsapModel(owner);
    case kvEsCalcCode: return new TkvEsCalcModel(owner);
    default: return nullptr;
  }
}

void SaveCalculatorConfig(const QString& calcId, const QString& tid, const QString& systemName,
                          const QStringList* namesToDelete, const TkvDynArray& values) {
  // The configuration statement goes first, ahead of the deletes and sets that are meant for this
  // calculation.
  QString sql = KnowledgeConfigSQL(calcId, tid, systemName);
  if (namesToDelete)
    for (const QString& name : *namesToDelete)
      if (!name.isEmpty()) sql += DeleteValueSQL(name);
  // Sets follow the deletes, so a name found in both lists ends up with its new value; the other
  // order would remove it.
  for (int i = 0; i < values.Count(); ++i) {
    const TkvDynValue* item = values[i];
    sql += SetValueSQL(item->Name(), item->Value());
  }
  // There is no calculation object here to lend its connection, so the application's is used. The
  // collected statements go out in a single call.
  TkvQuery query(nullptr, KvApplication()->Connection());
  query.ExecSQL(sql);
}
