/*
 * Edits an expert solution and lists the solutions in a grid. The editor also accepts a result
 * from a test run: it is swapped for its solution before loading, so load and save deal with one
 * class. Saving asks for confirmation first, then writes the texts and reports the change. The
 * list ticks solutions in use and paints stored ones that failed a check red.
 */
#include "expert/gui/kv_fr_kbsolutionedit.h"

#include <QBoxLayout>

#include "expert/gui/kv_fr_kblistsupport.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbtestruns.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_sqledit.h"

TFr_kv_KnowledgeBaseExpertSolutionItemEdit::TFr_kv_KnowledgeBaseExpertSolutionItemEdit(QWidget* parent)
    : TFr_kv_KnowledgeBaseAlgorithmEdit(parent) {
  QWidget* content = ContainerWidget();
  Description = new TFr_kv_MemoEdit(content);
  Description->setObjectName(QStringLiteral("Description"));
  Description->SetTitle(QStringLiteral("Описание:"));
  Description->SetRequired(true);
  // The unchecked cast needs the container's layout to be a box layout, because a stretch can be
  // given only there.
  static_cast<QBoxLayout*>(content->layout())->addWidget(Description, 1);
  AlgIn = AddAlgorithmEditor(QStringLiteral("AlgIn"), QStringLiteral("Проверка истинности:"), true);
  AlgOut = AddAlgorithmEditor(QStringLiteral("AlgOut"), QStringLiteral("Результат:"), true);
  AlgExec = AddAlgorithmEditor(QStringLiteral("AlgExec"), QStringLiteral("Алгоритм:"), false);
  AlgOutError = AddErrorCheck(QStringLiteral("AlgOutError"), QStringLiteral("Ошибка в коде результата:"));
  AlgInError = AddErrorCheck(QStringLiteral("AlgInError"), QStringLiteral("Ошибка в коде проверке истинности:"));
  AlgExecError = AddErrorCheck(QStringLiteral("AlgExecError"), QStringLiteral("Ошибка в коде алгоритма:"));
  FinishSetup();
}

T_kv_ExpertSolution* TFr_kv_KnowledgeBaseExpertSolutionItemEdit::GetSolution() const {
  // Gives null when the edited object is of another class, unlike the checked access that load and
  // save use.
  return Object().As<T_kv_ExpertSolution>();
}

void TFr_kv_KnowledgeBaseExpertSolutionItemEdit::BeforeSetObject(TkvEditObject& object) {
  // Replacing the object in place is what lets a list of results use this editor directly, as the
  // test page does.
  if (auto* result = object.As<T_kv_ExpertSolutionResult>()) object = TkvEditObject(result->GetSolution());
}

void TFr_kv_KnowledgeBaseExpertSolutionItemEdit::LoadFromItem() {
  T_kv_ExpertSolution* solution = Object().Checked<T_kv_ExpertSolution>();
  ShowVariables();
  Description->SetText(solution->Description);
  AlgIn->SetSQL(solution->AlgIn);
  AlgOut->SetSQL(solution->AlgOut);
  AlgExec->SetSQL(solution->AlgExec);
  // The boxes are the inverse of the stored flags: a solution with ExecVerified false shows
  // AlgExecError ticked.
  AlgInError->SetChecked(!solution->InVerified);
  AlgExecError->SetChecked(!solution->ExecVerified);
  AlgOutError->SetChecked(!solution->OutVerified);
  IsUsed->SetChecked(solution->InUse);
}

bool TFr_kv_KnowledgeBaseExpertSolutionItemEdit::SaveToItem() {
  T_kv_ExpertSolution* solution = Object().Checked<T_kv_ExpertSolution>();
  // Stands before the first assignment, so that a refusal leaves the solution as it was.
  if (!ConfirmChange(solution->InUse)) return false;
  solution->Description = Description->GetText();
  solution->AlgIn = AlgIn->GetSQL();
  solution->AlgOut = AlgOut->GetSQL();
  solution->AlgExec = AlgExec->GetSQL();
  // Called after all four fields are written, so whatever reacts to the change sees the new texts
  // together.
  solution->Changed();
  return true;
}

// ---------------------------------------------------------------- the list

TFr_kv_KnowledgeBaseExpertSolutionTableView::TFr_kv_KnowledgeBaseExpertSolutionTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Список экспертных решений"));
  EditorClass = &TFr_kv_KnowledgeBaseExpertSolutionItemEdit::staticMetaObject;
  kblist::SetCaptions(this, QStringLiteral("Добавление экспертного решения"),
                      QStringLiteral("Редактирование экспертного решения"),
                      QStringLiteral("Просмотр экспертного решения"));
  // The algorithm stands before the result here, the reverse of the editor's order; LoadItemData
  // has to add its cells in this same order.
  kblist::AddColumns(this, {{u"Внедрено", true}, {u"Описание"}, {u"Проверка истинности"}, {u"Алгоритм"}, {u"Результат"}});
  kblist::PaintRedRows(this, &IsFaulty);
}

bool TFr_kv_KnowledgeBaseExpertSolutionTableView::IsFaulty(TkvDBItem* item) {
  auto* solution = dynamic_cast<T_kv_ExpertSolution*>(item);
  // Another class or null gives false, as does a new solution; otherwise one failed check of the
  // three is enough.
  return solution && kblist::IsStored(item) && !(solution->InVerified && solution->ExecVerified && solution->OutVerified);
}

void TFr_kv_KnowledgeBaseExpertSolutionTableView::LoadGridItem(QObject* sender, TDBGridItem* row) {
  // Sets the tick separately, since LoadItemData has no access to the row.
  if (auto* solution = dynamic_cast<T_kv_ExpertSolution*>(row->DBItem())) kblist::SetRowState(row, solution->InUse);
  TFr_kv_DataBaseTableView::LoadGridItem(sender, row);
}

void TFr_kv_KnowledgeBaseExpertSolutionTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* solution = dynamic_cast<T_kv_ExpertSolution*>(item);
  if (!solution) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  cells->Add(kblist::YesNo(solution->InUse));
  cells->Add(solution->Description);
  cells->Add(solution->AlgIn);
  cells->Add(solution->AlgExec);
  cells->Add(solution->AlgOut);
}
