/*
 * Loads, stores and steps through test runs of the knowledge base. Loading a run row gives its
 * results and values tables a select built from the run's id and leaves both closed. When the
 * results load, the knowledge functions are executed first; when the values load, the next
 * question is then requested. Saving an answer therefore only has to refresh both tables, results
 * before values, to move the run on. Results hold just a solution id, resolved through the shared
 * solutions table, which the run table opens before its own rows.
 */
#include "expert/kv_kbtestruns.h"

#include "core/kv_application.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbrows.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_knowledgebase.h"

using namespace kbrow;

// ---------------------------------------------------------------- values

QString T_kv_Value::GetCalcID() const {
  // Gives an empty id when the row stands in no table or in one of another kind.
  auto* table = dynamic_cast<T_kv_ValuesTable*>(GetTable());
  return table ? table->CalcID : QString();
}

void T_kv_Value::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Name = dataSet->GetString(QStringLiteral("name"));
  DataType = dataSet->GetString(QStringLiteral("data_type"));
  Value = dataSet->GetString(QStringLiteral("value"));
  VariableID = dataSet->GetString(QStringLiteral("id_variable"));
}

void T_kv_Value::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  // The calculation id comes from the table, not the row, so CalcID must be set there before a row
  // is saved.
  fields->SetUUID(sqlFieldIDCalc, GetCalcID());
  fields->SetUUID(QStringLiteral("id_variable"), VariableID);
  fields->SetText(QStringLiteral("value"), Value);
}

T_kv_ValuesTable::T_kv_ValuesTable(QObject* owner) : TkvTable(owner, Reloading, &kvMakeDBItem<T_kv_Value>) {
  SetConnection(MainConnection());
  GetSQL()->SetInsert(kbsql::InsertAsID(QStringLiteral("fn_kv_values_i"), true));
  GetSQL()->SetUpdate(kbsql::CallValues(QStringLiteral("fn_kv_values_u")));
  GetSQL()->SetDelete(kbsql::DeleteByID(QStringLiteral("fn_kv_values_d")));
}

TTEValuesTable::TTEValuesTable(QObject* owner) : T_kv_ValuesTable(owner) {}

void TTEValuesTable::LoadFromQuery(TkvQuery* query) {
  T_kv_ValuesTable::LoadFromQuery(query);
  // Without an owning run the table is a plain values list and no question is asked.
  if (!TestExpert || !query) return;
  // A failure to get the question must not fail the load of the values, which is already done.
  try {
    KnowledgeBase()->GetNextQuestion(TestExpert->CurrentQuestion(), query, true, QString(), TestExpert->GetID(),
                                     kbsql::SystemTest);
  } catch (const std::exception&) {
    // the message stays in the question; the values are loaded
  }
}

// ---------------------------------------------------------------- expertise

T_kv_ExpertSolution* T_kv_ExpertSolutionResult::GetSolution() const {
  // Looked up afresh on each call, so no pointer is kept that a reload of the solutions could
  // leave dangling.
  return static_cast<T_kv_ExpertSolution*>(KnowledgeBase()->ExpertSolutions()->FindByID(SolutionID));
}

void T_kv_ExpertSolutionResult::LoadFromDataSet(TkvDataSet* dataSet) {
  SolutionID = dataSet->GetString(QStringLiteral("id_knowledge"));
  ResultData = dataSet->GetString(QStringLiteral("result_data"));
}

T_kv_ExpertSolutionResultTable::T_kv_ExpertSolutionResultTable(QObject* owner)
    : TkvTable(owner, DefaultOptions, &kvMakeDBItem<T_kv_ExpertSolutionResult>) {
  SetConnection(MainConnection());
  SetReadOnly(true);
}

void T_kv_ExpertSolutionResultTable::LoadFromQuery(TkvQuery* query) {
  // Must precede the base load: the functions run on the same query object, and their results are
  // loaded before the solution rows.
  if (TestExpert && query) TestExpert->LoadFunctionResults(query);
  // Drops whatever fields the function calls left on the shared query, so they don't reach the
  // base load.
  if (query) query->Fields()->Clear();
  TkvTable::LoadFromQuery(query);
}

// ---------------------------------------------------------------- test runs

T_kv_TestExpert::T_kv_TestExpert(TCollection* collection)
    : TkvDBItem(collection),
      FResults(kbrow::OnMainThread(TkvTable::Create<T_kv_ExpertSolutionResultTable>())),
      FFunctionResults(kbrow::OnMainThread(TkvTable::Create<TkvFunctionResultTable>())),
      FValues(kbrow::OnMainThread(TkvTable::Create<TTEValuesTable>())),
      FQuestion(std::make_unique<T_kv_KBQuestion>(nullptr)) {
  FQuestion->AfterConstruction();
  // Both tables are owned by this run, so they can hold a plain pointer back to it; without it
  // they would skip the functions and the question.
  FResults->TestExpert = this;
  FValues->TestExpert = this;
}

T_kv_TestExpert::~T_kv_TestExpert() = default;

void T_kv_TestExpert::LoadFunctionResults(TkvQuery* query) {
  ExecKnowledgeFunctions(query, kbsql::SystemTest, GetID(), true);
  FFunctionResults->LoadRows(query);
}

void T_kv_TestExpert::SaveAnswer(const QString& answer) {
  // Sent first, while FQuestion still holds the answered question; the reload of the values may
  // replace it.
  KnowledgeBase()->SaveAnswer(kbsql::SystemTest, GetID(), true, answer, FQuestion->GetID(), QString());
  FResults->Refresh();
  FValues->Refresh();
}

void T_kv_TestExpert::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_TestExpert*>(source);
  if (!other) return;
  // Only the texts are copied; the id, question and tables of this run stay its own.
  Name = other->Name;
  Description = other->Description;
}

void T_kv_TestExpert::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Name = dataSet->GetString(QStringLiteral("name"));
  Description = dataSet->GetString(QStringLiteral("description"));
  // Rows of the previous select are dropped before the new one is set; SetID has to come earlier,
  // as both selects embed the id.
  FResults->Close();
  FResults->GetSQL()->SetSelect(ExpertiseSQL(kbsql::SystemTest, GetID(), true));
  FValues->Close();
  FValues->GetSQL()->SetSelect(ReplaceSQLID(kbsql::SelValues, sqlvCalcID, GetID()));
  // New or edited values are written with this id as their calculation.
  FValues->CalcID = GetID();
}

void T_kv_TestExpert::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(QStringLiteral("description"), Description);
  fields->SetText(QStringLiteral("name"), Name);
}

T_kv_TestExpertTable::T_kv_TestExpertTable(QObject* owner)
    : TkvTable(owner, Reloading, &kvMakeDBItem<T_kv_TestExpert>) {
  SetConnection(MainConnection());
  GetSQL()->SetSelect(kbsql::SelTestRuns);
  GetSQL()->SetInsert(kbsql::InsertAsID(QStringLiteral("fn_kv_file_values_i"), true));
  GetSQL()->SetUpdate(kbsql::CallValues(QStringLiteral("fn_kv_file_values_u")));
  GetSQL()->SetDelete(kbsql::DeleteByID(QStringLiteral("fn_kv_file_values_d")));
}

void T_kv_TestExpertTable::LoadFromQuery(TkvQuery* query) {
  TKnowledgeBase* kb = KnowledgeBase();
  // Opened only when inactive, so lists already loaded are not read again for each load of the
  // runs.
  if (!kb->Variables()->GetActive()) kb->Variables()->Open(false);
  if (!kb->ExpertSolutions()->GetActive()) kb->ExpertSolutions()->Open(false);
  TkvTable::LoadFromQuery(query);
}
