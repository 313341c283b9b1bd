/*
 * Fills, copies and writes the rows of the labelled kinds: variables, functions, questions and
 * solutions, plus the rows a function run returns. An item constructor sets the label kind, and
 * its table constructor passes both selects and one name part to SetupLabelled, which derives the
 * write calls. Loading sets the id first and binds the label list last, because the label select
 * carries that id. WriteFields sends the id just for stored rows. Saving a variable whose name or
 * type changed also resets the tables whose algorithms may mention it.
 */
#include "expert/kv_kbitems.h"

#include <QStringList>

#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbrows.h"
#include "expert/kv_knowledgebase.h"

namespace kv_kbitems_impl {

const QString ColDescription = QStringLiteral("description");
const QString ColDataType = QStringLiteral("data_type");
const QString ColDefault = QStringLiteral("default_value");
const QString ColUserVisible = QStringLiteral("user_visible");
const QString ColAlgIn = QStringLiteral("alg_in");
const QString ColAlgExec = QStringLiteral("alg_exec");
const QString ColAlgOut = QStringLiteral("alg_out");
const QString ColAlgShow = QStringLiteral("alg_show");
const QString ColAlgAnswers = QStringLiteral("alg_answers");
const QString ColQuestionType = QStringLiteral("question_type");
// Read on load but not written by the WriteFields methods here, so a change to InUse stays on the
// client.
const QString ColIsUsed = QStringLiteral("is_used");

// Keeps both selects on the table, because LoadFromQuery puts one or the other into the SQL
// depending on label mode. The write calls come from one name part: the kind "questions" gives
// fn_kv_questions_i, fn_kv_questions_u and fn_kv_questions_d.
void SetupLabelled(T_kv_LabelOwnedTable* table, const QString& tableName, const QString& all, const QString& byLabel,
                   const QString& kind) {
  // An empty name leaves the table name as it was.
  if (!tableName.isEmpty()) table->SetTableName(tableName);
  table->AllSelect = all;
  table->LabelSelect = byLabel;
  // Starts with the unfiltered select; a label-mode load replaces it with the label's own.
  table->GetSQL()->SetSelect(all);
  const QString fn = QStringLiteral("fn_kv_") + kind;
  table->GetSQL()->SetInsert(kbsql::InsertAsID(fn + QStringLiteral("_i")));
  table->GetSQL()->SetUpdate(kbsql::CallValues(fn + QStringLiteral("_u")));
  table->GetSQL()->SetDelete(kbsql::DeleteByID(fn + QStringLiteral("_d")));
}

}  // namespace kv_kbitems_impl

using namespace kv_kbitems_impl;
using namespace kbrow;

// ---------------------------------------------------------------- data types and snippets

const TkvKBDataType KBDataTypes[KBDataTypeCount] = {
    {u"BOOLEAN", u"fn_get_bool('$VAR_NAME$')", u"fn_set_bool('$VAR_NAME$', <значение>)"},
    {u"INTEGER", u"fn_get_int('$VAR_NAME$')", u"fn_set_int('$VAR_NAME$', <значение>)"},
    {u"FLOAT", u"fn_get_float('$VAR_NAME$')", u"fn_set_float('$VAR_NAME$', <значение>)"},
    {u"DATE", u"fn_get_date('$VAR_NAME$')", u"fn_set_date('$VAR_NAME$', '<значение>')"},
    {u"TEXT", u"fn_get_text('$VAR_NAME$')", u"fn_set_text('$VAR_NAME$', '<значение>')"},
};

// Appends without clearing, so entries already in the caller's list stay in front.
void FillDataTypes(QStringList* list) {
  if (!list) return;
  for (const TkvKBDataType& type : KBDataTypes) list->append(QString::fromUtf16(type.Name));
}

// Cuts at the first bracket: "fn_get_int('$VAR_NAME$')" gives "fn_get_int". A text without a
// bracket comes back whole.
QString SnippetFunctionName(const QString& snippet) {
  const qsizetype bracket = snippet.indexOf(QLatin1Char('('));
  return bracket < 0 ? snippet : snippet.left(bracket);
}

// Collects the full snippets first and shortens them in the last loop, so both forms have the same
// order and a position in one list means the same snippet in the other. Like FillDataTypes it
// appends to what the list holds.
void FillFunctionSnippets(QStringList* list, bool withArguments) {
  if (!list) return;
  QStringList snippets;
  for (const TkvKBDataType& type : KBDataTypes)
    snippets << QString::fromUtf16(type.Getter) << QString::fromUtf16(type.Setter);
  snippets << KBIsDefinedSnippet << KBDocPartSnippet;
  for (const QString& snippet : snippets) list->append(withArguments ? snippet : SnippetFunctionName(snippet));
}

// ---------------------------------------------------------------- variables

T_kv_Variable::T_kv_Variable(TCollection* collection) : T_kv_LabelOwnedItem(collection) {
  // Set at construction, so that the label list has its SQL before the first load or the first new
  // row needs it.
  SetLabelKind(QStringLiteral("ev"), kbsql::SelVariableLabels);
}

// The comparison is exact, so a mere change of letter case also counts as a retyped variable and
// leads to the resets in WriteItemToDB.
void T_kv_Variable::SetDataType(const QString& type) {
  if (type == FDataType) return;
  FDataType = type;
  // The flag outlives the edit: the table reads it after the row is stored and clears it then.
  FIdentityChanged = true;
  DoChanged();
}

void T_kv_Variable::SetName(const QString& name) {
  if (name == FName) return;
  FName = name;
  FIdentityChanged = true;
  DoChanged();
}

// Gives a pointer into the constant type table, which the caller must not free. An empty or
// unknown type gives null, and the getter and setter snippets are then empty strings.
const TkvKBDataType* T_kv_Variable::GetDataTypeEntry() const {
  if (FDataType.isEmpty()) return nullptr;
  for (const TkvKBDataType& type : KBDataTypes)
    if (KbSameText(QString::fromUtf16(type.Name), FDataType)) return &type;
  return nullptr;
}

// For a variable named age, "fn_get_int('$VAR_NAME$')" becomes "fn_get_int('age')". Angle-bracket
// placeholders in a snippet are left for the user to fill in.
QString T_kv_Variable::FormatSnippet(const QString& snippet) const { return KbReplaceText(snippet, KBVarName, FName); }

QString T_kv_Variable::GetterSnippet() const {
  const TkvKBDataType* type = GetDataTypeEntry();
  return type ? FormatSnippet(QString::fromUtf16(type->Getter)) : QString();
}

QString T_kv_Variable::SetterSnippet() const {
  const TkvKBDataType* type = GetDataTypeEntry();
  return type ? FormatSnippet(QString::fromUtf16(type->Setter)) : QString();
}

// Type and name go through their setters, so a copy that changes either one marks the identity as
// changed just as an edit does. The two usage flags are not copied. A source of another kind is
// ignored.
void T_kv_Variable::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_Variable*>(source);
  if (!other) return;
  SetDataType(other->FDataType);
  DefaultValue = other->DefaultValue;
  SetName(other->FName);
  Description = other->Description;
  Sort = other->Sort;
  UserVisible = other->UserVisible;
}

void T_kv_Variable::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  // Type and name are stored directly, not through the setters, because a load is no edit and must
  // not announce a change.
  FDataType = dataSet->GetString(ColDataType);
  DefaultValue = dataSet->GetString(ColDefault);
  // An empty default is shown as the NULL marker. WriteFields turns the marker back into an empty
  // text, so a load followed by a save keeps the stored value.
  if (DefaultValue.isEmpty()) DefaultValue = KBNullValue;
  FName = dataSet->GetString(ColName);
  Description = dataSet->GetString(ColDescription);
  Sort = ReadSort(dataSet);
  UsedInQuestions = ReadFlag(dataSet, QStringLiteral("is_qu_used"));
  UsedInSolutions = ReadFlag(dataSet, QStringLiteral("is_kn_used"));
  UserVisible = dataSet->IsNull(ColUserVisible) ? kvBool() : kvBool(dataSet->GetBool(ColUserVisible));
  // Drops a mark left by an edit that this load has overwritten; otherwise the next save would
  // reset the dependent tables for nothing.
  FIdentityChanged = false;
  BindLabels();
}

void T_kv_Variable::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  // A new row has no stored id to send. Keep the order of the fields as the header lists it when
  // adding one.
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(ColName, FName);
  fields->SetText(ColDescription, Description);
  fields->SetText(ColDataType, FDataType);
  fields->SetText(ColDefault, DefaultValue == KBNullValue ? QString() : DefaultValue);
  fields->SetDouble(ColSort, Sort);
  // A visibility that is null is stored as true, so a variable is hidden just when this was set
  // explicitly.
  fields->SetBoolean(ColUserVisible, UserVisible.IsNull() || UserVisible.Value());
}

T_kv_VariableTable::T_kv_VariableTable(QObject* owner)
    : T_kv_LabelOwnedTable(owner, Stamped, &kvMakeDBItem<T_kv_Variable>) {
  SetupLabelled(this, kbsql::TableVariables, kbsql::SelVariables, kbsql::SelLabelVariables,
                QStringLiteral("environment_variables"));
}

// Never opens the table. While it is closed the list is left untouched, so old names stay in it;
// an open table without rows gives an empty list.
void T_kv_VariableTable::GetNames(QStringList* list) const {
  if (!list || !GetActive()) return;
  list->clear();
  for (int i = 0; i < GetCount(); ++i) list->append(GetItem(i)->GetName());
}

void T_kv_VariableTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  // The row is stored first. If that throws, nothing is reset and the identity mark stays for the
  // next attempt.
  T_kv_LabelOwnedTable::WriteItemToDB(query, item, fields);
  auto* variable = static_cast<T_kv_Variable*>(item);
  if (variable->IdentityChanged()) {
    TKnowledgeBase* kb = KnowledgeBase();
    // Applies to the knowledge base's own two variable tables; a separate table instance leaves
    // the others alone. Reset puts itself off while a row of the table concerned is being edited,
    // so an open editor keeps its row.
    if (this == kb->Variables() || this == kb->LabelVariables()) {
      // their algorithms name variables: they reload on their next use
      kb->Questions()->Reset();
      kb->LabelQuestions()->Reset();
      kb->ExpertSolutions()->Reset();
      kb->LabelExpertSolutions()->Reset();
      kb->Functions()->Reset();
      kb->LabelFunctions()->Reset();
    }
  }
  variable->ClearIdentityChanged();
}

// ---------------------------------------------------------------- functions

TkvFunction::TkvFunction(TCollection* collection) : T_kv_LabelOwnedItem(collection) {
  SetLabelKind(QStringLiteral("func"), kbsql::SelFunctionLabels);
}

// Unlike a variable, a function keeps no identity mark, so renaming it does not reset other
// tables.
void TkvFunction::SetName(const QString& name) {
  if (name == Name) return;
  Name = name;
  DoChanged();
}

// Copies the name and texts directly, without a change notice from here. The verified flags and
// InUse stay as they are in the target.
void TkvFunction::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvFunction*>(source);
  if (!other) return;
  Name = other->Name;
  Description = other->Description;
  AlgIn = other->AlgIn;
  AlgExec = other->AlgExec;
}

void TkvFunction::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Name = dataSet->GetString(ColName);
  Description = dataSet->GetString(ColDescription);
  AlgIn = dataSet->GetString(ColAlgIn);
  AlgExec = dataSet->GetString(ColAlgExec);
  AlgInVerified = ReadFlag(dataSet, QStringLiteral("alg_in_verified"));
  AlgExecVerified = ReadFlag(dataSet, QStringLiteral("alg_exec_verified"));
  InUse = ReadFlag(dataSet, ColIsUsed);
  BindLabels();
}

void TkvFunction::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  fields->SetText(ColName, Name);
  fields->SetText(ColDescription, Description);
  fields->SetText(ColAlgIn, AlgIn);
  fields->SetText(ColAlgExec, AlgExec);
  // The id goes last here, whereas the other labelled kinds send it right after the operator
  // fields.
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
}

TkvFunctionTable::TkvFunctionTable(QObject* owner)
    : T_kv_LabelOwnedTable(owner, Reloading, &kvMakeDBItem<TkvFunction>) {
  SetupLabelled(this, kbsql::TableFunctions, kbsql::SelFunctions, kbsql::SelLabelFunctions, QStringLiteral("functions"));
}

// Searches the loaded rows in order and gives the first match. It does not open the table, so a
// closed one gives null.
TkvFunction* TkvFunctionTable::FindFunction(const QString& name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (KbSameText(GetItem(i)->GetName(), name)) return static_cast<TkvFunction*>(GetItem(i));
  return nullptr;
}

// Opens the function table when needed. The function belongs to that table and is freed when the
// table resets, so look it up again instead of keeping the pointer. An empty or unknown id gives
// null.
TkvFunction* TkvFunctionResult::GetFunction() const {
  if (FunctionID.isEmpty()) return nullptr;
  TkvFunctionTable* functions = KnowledgeBase()->Functions();
  if (!functions->GetActive()) functions->Open(false);
  return static_cast<TkvFunction*>(functions->FindByID(FunctionID));
}

void TkvFunctionResult::LoadFromDataSet(TkvDataSet* dataSet) {
  // The id column names the function the result is about. It goes to FunctionID, and the row's own
  // id is not set.
  FunctionID = dataSet->GetString(sqlFieldID);
  IsAlgIn = ReadFlag(dataSet, QStringLiteral("is_alg_in"));
  ErrorCode = dataSet->GetString(QStringLiteral("errocode"));
  DoChanged();
}

TkvFunctionResultTable::TkvFunctionResultTable(QObject* owner)
    : TkvTable(owner, DefaultOptions | (1u << toVirtual), &kvMakeDBItem<TkvFunctionResult>) {}

// Reads from the data set's current position and leaves it at the end. A null data set leaves the
// table open and empty.
void TkvFunctionResultTable::LoadRows(TkvDataSet* dataSet) {
  Clear();
  Open(false);
  BeginUpdate();
  // EndUpdate must match BeginUpdate even when a row fails to load, or the table would stay in its
  // updating state. Rows read before the failure remain.
  try {
    while (dataSet && !dataSet->Eof()) {
      TkvDBItem* row = Items()->AddItem();
      row->AfterConstruction();
      row->LoadFrom(dataSet);
      dataSet->Next();
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---------------------------------------------------------------- questions

const TkvQuestionType QuestionTypes[QuestionTypeCount + 1] = {
    {u"EDIT", u"Окно ввода"},
    {u"EDIT_INT", u"Окно ввода целого числа"},
    {u"EDIT_INT: <0", u"Окно ввода целого числа (меньше нуля)"},
    {u"EDIT_INT: <=0", u"Окно ввода целого числа (меньше или равно нулю)"},
    {u"EDIT_INT: >0", u"Окно ввода целого числа (больше нуля)"},
    {u"EDIT_INT: >=0", u"Окно ввода целого числа (больше или равно нулю)"},
    {u"EDIT_FLOAT", u"Окно ввода вещественного числа"},
    {u"EDIT_FLOAT: <0", u"Окно ввода вещественного числа (меньше нуля)"},
    {u"EDIT_FLOAT: <=0", u"Окно ввода вещественного числа (меньше или равно нулю)"},
    {u"EDIT_FLOAT: >0", u"Окно ввода вещественного числа (больше нуля)"},
    {u"EDIT_FLOAT: >=0", u"Окно ввода вещественного числа (больше или равно нулю)"},
    {u"RADIO_GROUP", u"Один из многих"},
    {u"CHECK_GROUP", u"Многие из многих"},
    {u"EDIT_DATE", u"Окно ввода даты"},
    {u"DYNAMIC_FORM", u"Сложная форма"},
    {u"", u""},
};

// Stops at the closing entry, whose code begins with the zero character. That entry must stay
// last, since QuestionTypeCaption relies on it too.
void FillQuestionTypes(QStringList* list) {
  if (!list) return;
  for (const TkvQuestionType* type = QuestionTypes; type->Code[0]; ++type) list->append(QString::fromUtf16(type->Caption));
}

// Looks up the full code with its condition, so "EDIT_INT: >0" and "EDIT_INT" have different
// captions. Unknown codes give an empty string.
QString QuestionTypeCaption(const QString& code) {
  if (code.isEmpty()) return QString();
  for (const TkvQuestionType* type = QuestionTypes; type->Code[0]; ++type)
    if (KbSameText(QString::fromUtf16(type->Code), code)) return QString::fromUtf16(type->Caption);
  return QString();
}

// Splits a code at its first colon together with QuestionTypeCondition. In "EDIT_INT: >=0" the
// colon is at position 8, so the base is "EDIT_INT" and the condition ">=0". Without a colon the
// base is the whole code and the condition is empty.
QString QuestionTypeBase(const QString& code) {
  const qsizetype colon = code.indexOf(QLatin1Char(':'));
  return colon < 0 ? code : code.left(colon).trimmed();
}

QString QuestionTypeCondition(const QString& code) {
  const qsizetype colon = code.indexOf(QLatin1Char(':'));
  return colon < 0 ? QString() : code.mid(colon + 1).trimmed();
}

T_kv_KBQuestion::T_kv_KBQuestion(TCollection* collection) : T_kv_LabelOwnedItem(collection) {
  SetLabelKind(QStringLiteral("qu"), kbsql::SelQuestionLabels);
}

// Leaves the type empty, not at the "EDIT" a newly made question starts with. The id, TextShow and
// InUse are not touched.
void T_kv_KBQuestion::Clear() {
  AlgShow.clear();
  QuestionType.clear();
  AlgAnswers.clear();
  Answer.clear();
  AlgOut.clear();
  AlgIn.clear();
  Sort = kvDouble();
  Sort.SetNull(true);
  ErrorText.clear();
  ShowVerified = AnswersVerified = InVerified = OutVerified = true;
}

// Sets the id and three texts and leaves the other fields alone, so an object used again keeps its
// old answer and error unless Clear ran before. IsEmpty goes by AlgShow, so an empty out_alg_show
// means there is no question.
void T_kv_KBQuestion::ReadNextQuestion(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("out_id_question")));
  AlgShow = dataSet->GetString(QStringLiteral("out_alg_show"));
  AlgAnswers = dataSet->GetString(QStringLiteral("out_alg_answers"));
  QuestionType = dataSet->GetString(QStringLiteral("out_question_type"));
}

// Takes the answer along with the algorithms, but not ErrorText or InUse.
void T_kv_KBQuestion::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_KBQuestion*>(source);
  if (!other) return;
  AlgShow = other->AlgShow;
  QuestionType = other->QuestionType;
  AlgAnswers = other->AlgAnswers;
  Answer = other->Answer;
  AlgOut = other->AlgOut;
  AlgIn = other->AlgIn;
  Sort = other->Sort;
  TextShow = other->TextShow;
  ShowVerified = other->ShowVerified;
  AnswersVerified = other->AnswersVerified;
  InVerified = other->InVerified;
  OutVerified = other->OutVerified;
}

void T_kv_KBQuestion::LoadFromDataSet(TkvDataSet* dataSet) {
  // Answer and ErrorText are not read from the row, so without this they would survive from the
  // object's earlier content.
  Clear();
  SetID(dataSet->GetString(sqlFieldID));
  AlgShow = dataSet->GetString(ColAlgShow);
  QuestionType = dataSet->GetString(ColQuestionType);
  AlgAnswers = dataSet->GetString(ColAlgAnswers);
  AlgOut = dataSet->GetString(ColAlgOut);
  AlgIn = dataSet->GetString(ColAlgIn);
  Sort = ReadSort(dataSet);
  TextShow = dataSet->GetString(QStringLiteral("text_show"));
  ShowVerified = ReadFlag(dataSet, QStringLiteral("alg_show_verified"));
  AnswersVerified = ReadFlag(dataSet, QStringLiteral("alg_answers_verified"));
  InVerified = ReadFlag(dataSet, QStringLiteral("alg_in_verified"));
  OutVerified = ReadFlag(dataSet, QStringLiteral("alg_out_verified"));
  InUse = ReadFlag(dataSet, ColIsUsed);
  BindLabels();
}

// TextShow, the answer and the verified flags are not sent.
void T_kv_KBQuestion::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(ColAlgIn, AlgIn);
  fields->SetText(ColAlgShow, AlgShow);
  fields->SetDouble(ColSort, Sort);
  fields->SetText(ColQuestionType, QuestionType);
  fields->SetText(ColAlgAnswers, AlgAnswers);
  fields->SetText(ColAlgOut, AlgOut);
}

T_kv_KBQuestionTable::T_kv_KBQuestionTable(QObject* owner)
    : T_kv_LabelOwnedTable(owner, Stamped, &kvMakeDBItem<T_kv_KBQuestion>) {
  SetupLabelled(this, kbsql::TableQuestions, kbsql::SelQuestions, kbsql::SelLabelQuestions, QStringLiteral("questions"));
}

// ---------------------------------------------------------------- expert solutions

T_kv_ExpertSolution::T_kv_ExpertSolution(TCollection* collection) : T_kv_LabelOwnedItem(collection) {
  // The label functions use "kn" while the row functions use "knowledge", so the two names must be
  // kept apart.
  SetLabelKind(QStringLiteral("kn"), kbsql::SelSolutionLabels);
}

void T_kv_ExpertSolution::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_ExpertSolution*>(source);
  if (!other) return;
  Description = other->Description;
  AlgOut = other->AlgOut;
  AlgIn = other->AlgIn;
  AlgExec = other->AlgExec;
  InVerified = other->InVerified;
  OutVerified = other->OutVerified;
}

void T_kv_ExpertSolution::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Description = dataSet->GetString(ColDescription);
  AlgIn = dataSet->GetString(ColAlgIn);
  AlgExec = dataSet->GetString(ColAlgExec);
  AlgOut = dataSet->GetString(ColAlgOut);
  InVerified = ReadFlag(dataSet, QStringLiteral("alg_in_verified"));
  OutVerified = ReadFlag(dataSet, QStringLiteral("alg_out_verified"));
  ExecVerified = ReadFlag(dataSet, QStringLiteral("alg_exec_verified"));
  InUse = ReadFlag(dataSet, ColIsUsed);
  BindLabels();
}

void T_kv_ExpertSolution::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(ColDescription, Description);
  fields->SetText(ColAlgIn, AlgIn);
  // alg_out goes before alg_exec here, though the load reads them the other way round; the header
  // lists this order.
  fields->SetText(ColAlgOut, AlgOut);
  fields->SetText(ColAlgExec, AlgExec);
}

T_kv_ExpertSolutionTable::T_kv_ExpertSolutionTable(QObject* owner)
    : T_kv_LabelOwnedTable(owner, Stamped, &kvMakeDBItem<T_kv_ExpertSolution>) {
  SetupLabelled(this, kbsql::TableSolutions, kbsql::SelSolutions, kbsql::SelLabelSolutions, QStringLiteral("knowledge"));
}
