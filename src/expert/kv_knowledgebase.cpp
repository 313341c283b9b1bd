/*
 * Hands out the knowledge base's tables, each built when first asked for and then cached, and
 * carries a run's questions and answers to and from the server. Variables, functions, questions
 * and solutions come as twins: one table of all items and one in label mode, each holding a
 * pointer to the other. A run is identified by its calculation id together with its system name,
 * so fetching a question and saving its answer must pass the same pair. Creation is moved to the
 * main thread, while the queries run on the calling thread.
 */
#include "expert/kv_knowledgebase.h"

#include <QPointer>

#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "core/kv_mainthread.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbdocuments.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kblabels.h"
#include "expert/kv_kbtestruns.h"

namespace kv_knowledgebase_impl {

// A guarded pointer, because the application object may delete the base as its child: the pointer
// then turns null by itself instead of dangling.
QPointer<TKnowledgeBase> GKnowledgeBase;

// What `make` returns, made on the main thread: the knowledge base and its tables are
// the program's, also when a calculation's load thread asks for them first.
template <class F>
auto MadeOnMain(F make) {
  // The lambda writes to this local by reference and the value is read straight afterwards, so the
  // helper depends on RunInMainThread returning only after the call has run.
  decltype(make()) made = nullptr;
  RunInMainThread([&] { made = make(); });
  return made;
}

// A table made on first use as the knowledge base's child (freed with it).
template <class T>
T* MakeTable(TKnowledgeBase* kb, T*& slot) {
  if (!slot)
    RunInMainThread([&] {
      // Tested again on the main thread, since another caller may have filled the slot after the
      // outer test. Without this a second table would replace one whose pointer was already handed
      // out.
      if (slot) return;
      slot = new T(kb);
      slot->AfterConstruction();
    });
  return slot;
}

}  // namespace kv_knowledgebase_impl

using namespace kv_knowledgebase_impl;

TKnowledgeBase::TKnowledgeBase(QObject* owner) : QObject(owner) {}

TKnowledgeBase::~TKnowledgeBase() = default;

T_kv_LabelTable* TKnowledgeBase::Labels() { return MakeTable(this, FLabels); }

T_kv_LabelLinkTable* TKnowledgeBase::LabelLinks() { return MakeTable(this, FLabelLinks); }

// Each accessor stores its table before asking for the twin, so the pair is made once.
T_kv_VariableTable* TKnowledgeBase::Variables() {
  if (FVariables) return FVariables;
  // The whole accessor is repeated on the main thread, not just the construction, so linking the
  // twins happens there too.
  if (!IsMainThread()) return MadeOnMain([this] { return Variables(); });
  MakeTable(this, FVariables);
  // LabelVariables() calls back into Variables(), which now returns at its first line because
  // FVariables is already set. The inner call sets AllItemsTwin, then this line sets LabelTwin.
  // Starting from LabelVariables() ends with the same two links. The function, question and
  // solution pairs work alike.
  FVariables->LabelTwin = LabelVariables();
  return FVariables;
}

T_kv_VariableTable* TKnowledgeBase::LabelVariables() {
  if (FLabelVariables) return FLabelVariables;
  if (!IsMainThread()) return MadeOnMain([this] { return LabelVariables(); });
  // Label mode is switched on before the twin is requested, so the other table is never linked to
  // one that still lists all items.
  MakeTable(this, FLabelVariables)->SetLabelMode(true);
  FLabelVariables->AllItemsTwin = Variables();
  return FLabelVariables;
}

TkvFunctionTable* TKnowledgeBase::Functions() {
  if (FFunctions) return FFunctions;
  if (!IsMainThread()) return MadeOnMain([this] { return Functions(); });
  MakeTable(this, FFunctions);
  FFunctions->LabelTwin = LabelFunctions();
  return FFunctions;
}

TkvFunctionTable* TKnowledgeBase::LabelFunctions() {
  if (FLabelFunctions) return FLabelFunctions;
  if (!IsMainThread()) return MadeOnMain([this] { return LabelFunctions(); });
  MakeTable(this, FLabelFunctions)->SetLabelMode(true);
  FLabelFunctions->AllItemsTwin = Functions();
  return FLabelFunctions;
}

T_kv_KBQuestionTable* TKnowledgeBase::Questions() {
  if (FQuestions) return FQuestions;
  if (!IsMainThread()) return MadeOnMain([this] { return Questions(); });
  MakeTable(this, FQuestions);
  FQuestions->LabelTwin = LabelQuestions();
  return FQuestions;
}

T_kv_KBQuestionTable* TKnowledgeBase::LabelQuestions() {
  if (FLabelQuestions) return FLabelQuestions;
  if (!IsMainThread()) return MadeOnMain([this] { return LabelQuestions(); });
  MakeTable(this, FLabelQuestions)->SetLabelMode(true);
  FLabelQuestions->AllItemsTwin = Questions();
  return FLabelQuestions;
}

T_kv_ExpertSolutionTable* TKnowledgeBase::ExpertSolutions() {
  if (FSolutions) return FSolutions;
  if (!IsMainThread()) return MadeOnMain([this] { return ExpertSolutions(); });
  MakeTable(this, FSolutions);
  FSolutions->LabelTwin = LabelExpertSolutions();
  return FSolutions;
}

T_kv_ExpertSolutionTable* TKnowledgeBase::LabelExpertSolutions() {
  if (FLabelSolutions) return FLabelSolutions;
  if (!IsMainThread()) return MadeOnMain([this] { return LabelExpertSolutions(); });
  MakeTable(this, FLabelSolutions)->SetLabelMode(true);
  FLabelSolutions->AllItemsTwin = ExpertSolutions();
  return FLabelSolutions;
}

T_kv_TestExpertTable* TKnowledgeBase::TestExperts() { return MakeTable(this, FTestExperts); }

T_kv_FSRStructureTable* TKnowledgeBase::Documents() { return MakeTable(this, FDocuments); }

T_kv_ReportPartTable* TKnowledgeBase::ReportParts() { return MakeTable(this, FReportParts); }

void TKnowledgeBase::LabelUnlinked(TkvTable* table, const QString& labelID, bool lastLink) {
  // Compares with the field rather than calling LabelLinks(), so a deletion in some other table
  // does not create the link table.
  if (!lastLink || !table || table != FLabelLinks) return;
  for (T_kv_LabelOwnedTable* owned : {static_cast<T_kv_LabelOwnedTable*>(FLabelVariables),
                                      static_cast<T_kv_LabelOwnedTable*>(FLabelQuestions),
                                      static_cast<T_kv_LabelOwnedTable*>(FLabelSolutions)}) {
    // Tables nobody has asked for yet are null and have nothing to forget; going through the
    // accessors would build them here.
    if (!owned) continue;
    owned->ForgetLabel(labelID);
    owned->ForgetLabel(QString());
  }
}

bool TKnowledgeBase::GetNextQuestion(T_kv_KBQuestion* question, TkvQuery* query, bool showError, const QString& tid,
                                     const QString& calcId, const QString& systemName) {
  // Cleared before anything can fail, so an earlier question never survives an error or the end of
  // the run. The question may be null; the caller then learns only whether there is one.
  if (question) question->Clear();
  try {
    TkvDBFields* fields = query->Fields();
    // The query belongs to the caller and may have served another statement, as when a test run
    // loads its values first, so its old fields are dropped.
    fields->Clear();
    fields->SetUUID(kbsql::FieldIDCalc, calcId);
    fields->SetText(kbsql::FieldSystemName, systemName);
    fields->SetBoolean(kbsql::FieldShowError, showError);
    fields->SetUUID(sqlFieldOperIDUser, KvCurrentUserId());
    fields->SetUUID(sqlFieldTID, tid);
    query->ExecValues(kbsql::NextQuestion);
    if (!query->Active() || query->Eof()) return false;
    if (question) question->ReadNextQuestion(query);
    return true;
  } catch (const std::exception& e) {
    // Whatever standard exception arrives, callers get an Exception with the same text; its
    // original type is lost. The text is stored in the question before the throw, so it remains
    // there for a caller that swallows the error.
    const auto* own = dynamic_cast<const Exception*>(&e);
    const QString message = own ? own->Message() : QString::fromUtf8(e.what());
    if (question) question->ErrorText = message;
    throw Exception(message);
  }
}

// Uses a query of its own on the main connection and reads no result. Errors pass straight to the
// caller, unlike in GetNextQuestion, which also records them.
void TKnowledgeBase::SaveAnswer(const QString& systemName, const QString& calcId, bool showError,
                                const QString& answer, const QString& questionId, const QString& tid) {
  TkvQuery query(nullptr, KvApplication()->Connection());
  TkvDBFields* fields = query.Fields();
  fields->SetUUID(kbsql::FieldIDCalc, calcId);
  fields->SetText(kbsql::FieldSystemName, systemName);
  fields->SetBoolean(kbsql::FieldShowError, showError);
  fields->SetText(kbsql::FieldAnswer, answer);
  fields->SetText(sqlFieldID, questionId);
  fields->SetUUID(sqlFieldOperIDUser, KvCurrentUserId());
  fields->SetUUID(sqlFieldTID, tid);
  query.ExecValues(kbsql::SaveAnswerSQL);
}

// Only the first mark counts. In "see (doc_part, 42 )" the mark starts at 4, the id text runs from
// 14 up to the bracket at 18, and trimming leaves "42". Without a mark or closing bracket the
// result is null and the documents table is neither made nor opened.
T_kv_FSRStructurePart* TKnowledgeBase::FindDocumentPart(const QString& text) {
  static const QString Mark = QStringLiteral("(doc_part,");
  const qsizetype start = text.indexOf(Mark);
  if (start < 0) return nullptr;
  const qsizetype from = start + Mark.size();
  const qsizetype end = text.indexOf(QLatin1Char(')'), from);
  if (end < 0) return nullptr;
  const QString id = text.mid(from, end - from).trimmed();
  T_kv_FSRStructureTable* documents = Documents();
  if (!documents->GetActive()) documents->Open(false);
  return documents->FindPart(id);
}

TKnowledgeBase* KnowledgeBase() {
  if (!GKnowledgeBase)
    RunInMainThread([] {
      if (!GKnowledgeBase) GKnowledgeBase = new TKnowledgeBase(KvApplication());
    });
  return GKnowledgeBase;
}

// Deleting null does nothing, and the guarded pointer is null afterwards, so a later
// KnowledgeBase() call builds a new base with new tables.
void FreeKnowledgeBase() { delete GKnowledgeBase.data(); }
