/*
 * Runs the knowledge base as a test, question by question, and shows what each answer leads to.
 * Selecting a run in the left list binds its results, functions and values to the other lists and
 * loads them. Filling the values list then brings up the run's current question. Saving an answer
 * sends it to the knowledge base and refreshes results and values, which leads back to the next
 * question. The page's lists work on tables that belong to the knowledge base and its runs, so
 * they must be detached before the frame goes.
 */
#include "expert/gui/kv_fr_kbtestexperts.h"

#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "calc/gui/kv_fr_esquestionview.h"
#include "core/kv_application.h"
#include "expert/gui/kv_fr_kbfunctionedit.h"
#include "expert/gui/kv_fr_kblistsupport.h"
#include "expert/gui/kv_fr_kbsolutionedit.h"
#include "expert/gui/kv_fr_kbvariableedit.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbtestruns.h"
#include "expert/kv_knowledgebase.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titled.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_kbtestexperts_impl {

const QString sLoadRunError = QStringLiteral("Ошибка открытия тестовой системы");
const QString sQuestionErrorCaption = QStringLiteral("Ошибка загрузки вопроса");
// Ends with an empty line because the error text is appended directly.
const QString sQuestionError = QStringLiteral("Во время загрузки текущего вопроса возникла ошибка:\r\n\r\n");
const QString sRunEnded = QStringLiteral("Вопросов больше нет: тестирование завершено.");
const QString sNoQuestion = QStringLiteral("Нет данных");

void HideButtons(std::initializer_list<TkvToolButton*> buttons) {
  for (TkvToolButton* button : buttons) button->hide();
}

}  // namespace kv_fr_kbtestexperts_impl

using namespace kv_fr_kbtestexperts_impl;

// ---------------------------------------------------------------- run editor

TFr_kv_KnowledgeBaseTestExpertEdit::TFr_kv_KnowledgeBaseTestExpertEdit(QWidget* parent)
    : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  NameEdit = new TFr_kv_Edit(ContainerWidget());
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Наименование:"));
  NameEdit->SetRequired(true);
  rows->addWidget(NameEdit);
  Description = new TFr_kv_MemoEdit(ContainerWidget());
  Description->setObjectName(QStringLiteral("Description"));
  Description->SetTitle(QStringLiteral("Описание:"));
  rows->addWidget(Description, 1);
  resize(KvScaled(500, this), KvScaled(300, this));
}

void TFr_kv_KnowledgeBaseTestExpertEdit::LoadFromItem() {
  auto* run = CheckObjectClass<T_kv_TestExpert>(GetItem());
  NameEdit->SetText(run->Name);
  Description->SetText(run->Description);
}

bool TFr_kv_KnowledgeBaseTestExpertEdit::SaveToItem() {
  auto* run = CheckObjectClass<T_kv_TestExpert>(GetItem());
  run->Name = NameEdit->GetText();
  run->Description = Description->GetText();
  return true;
}

void TFr_kv_KnowledgeBaseTestExpertEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

// ---------------------------------------------------------------- test page

TFr_kv_KnowledgeBaseTestExperts::TFr_kv_KnowledgeBaseTestExperts(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Fr_kv_KnowledgeBaseTestExperts"));
  Splitter = kblist::FillWithSplitter(this, QStringLiteral("Splitter"));

  Files = new TFr_kv_DataBaseTableView(Splitter);
  Files->setObjectName(QStringLiteral("Files"));
  Files->SetTitle(QStringLiteral("Файлы"));
  kblist::AddColumns(Files, {{u"Наименование"}, {u"Описание"}});
  Files->EditorClass = &TFr_kv_KnowledgeBaseTestExpertEdit::staticMetaObject;
  Files->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    // The cells follow the two columns added above; an item of another class adds none.
    if (auto* run = dynamic_cast<T_kv_TestExpert*>(item)) {
      cells->BeginUpdate();
      cells->Add(run->Name);
      cells->Add(run->Description);
      cells->EndUpdate();
    }
  };

  CenterPanel = new QSplitter(Qt::Vertical, Splitter);
  CenterPanel->setObjectName(QStringLiteral("CenterPanel"));
  CenterPanel->setHandleWidth(KvScaled(5, this));
  CenterPanel->setChildrenCollapsible(false);
  Values = new TFr_kv_KnowledgeBaseValuesTableView(CenterPanel);
  Values->setObjectName(QStringLiteral("Values"));
  QuestionView = new TFr_kv_EsQuestionView(CenterPanel);
  QuestionView->setObjectName(QStringLiteral("QuestionView"));
  // The buttons are looked up by object name, so a renamed button would simply stay visible,
  // without an error.
  for (const char* name : {"BtnPrevios", "BtnNext", "BtnCurrent"})
    if (auto* button = QuestionView->NavigationPanel->findChild<QToolButton*>(QLatin1String(name))) button->hide();
  // Index 1 is the question view: it takes the spare height while the values list keeps its own.
  CenterPanel->setStretchFactor(1, 1);
  CenterPanel->setSizes({KvScaled(200, this), KvScaled(400, this)});

  RightPanel = new QSplitter(Qt::Vertical, Splitter);
  RightPanel->setObjectName(QStringLiteral("RightPanel"));
  RightPanel->setHandleWidth(KvScaled(5, this));
  RightPanel->setChildrenCollapsible(false);
  ExpertResults = new TFr_kv_DataBaseTableView(RightPanel);
  ExpertResults->setObjectName(QStringLiteral("ExpertResults"));
  ExpertResults->SetTitle(QStringLiteral("Экспертные решения"));
  HideButtons({ExpertResults->BtnAdd, ExpertResults->BtnDelete, ExpertResults->BtnCopy, ExpertResults->BtnPaste});
  kblist::AddColumns(ExpertResults, {{u"Результат"}});
  // the editors open the solution or function of a result
  ExpertResults->EditorClass = &TFr_kv_KnowledgeBaseExpertSolutionItemEdit::staticMetaObject;
  // The rows hold results, not solutions. The solution editor accepts them because its
  // BeforeSetObject swaps a result for the solution behind it.
  ExpertResults->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    if (auto* result = dynamic_cast<T_kv_ExpertSolutionResult*>(item)) cells->Add(result->ResultData);
  };
  Functions = new TFr_kv_DataBaseTableView(RightPanel);
  Functions->setObjectName(QStringLiteral("Functions"));
  Functions->SetTitle(QStringLiteral("Функции"));
  HideButtons({Functions->BtnAdd, Functions->BtnRefresh, Functions->BtnCopy, Functions->BtnPaste});
  kblist::AddColumns(Functions, {{u"Вызы-\r\nвается", true}, {u"Функция"}, {u"Ошибка"}});
  // The whole row is loaded by hand, not just its cells, because the state tick needs the row
  // itself.
  Functions->OnLoadGridItem = [this](QObject*, TDBGridItem* row) { LoadFunctionRow(row); };
  Functions->EditorClass = &TFr_kv_KnowledgeBaseFunctionEdit::staticMetaObject;

  // The panes are already children of the splitter; adding them again in turn fixes their order
  // from left to right. Index 1 below is therefore the centre pane, which takes the spare width.
  Splitter->addWidget(Files);
  Splitter->addWidget(CenterPanel);
  Splitter->addWidget(RightPanel);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({KvScaled(280, this), KvScaled(500, this), KvScaled(300, this)});

  QuestionView->ActSave->OnExecute = [this](TkvAction*) { RunShowingErrors([this] { QuestionViewActSaveExecute(); }); };
  QuestionView->SetNavigation(false, false, false, false);

  // The table is set before the handler below is hooked in, so this call cannot reach RunChanged
  // while the page is still being built.
  Files->SetTable(KnowledgeBase()->TestExperts());
  TkvGridViewDataLink* files = Files->GetDataLink();
  // The link may already have a handler of the view. It is kept and called first, so the list has
  // done its own work before the page reacts.
  auto filesCurrentChanged = files->OnCurrentChanged;
  files->OnCurrentChanged = [this, filesCurrentChanged](TkvDataLink* sender) {
    if (filesCurrentChanged) filesCurrentChanged(sender);
    RunChanged();
  };
  TkvGridViewDataLink* values = Values->GetDataLink();
  auto valuesFilled = values->OnFilled;
  // The question depends on the loaded values, so it is shown each time they have been filled,
  // after a run is opened as well as after an answer is saved.
  values->OnFilled = [this, valuesFilled](TkvDataLink* sender) {
    if (valuesFilled) valuesFilled(sender);
    ShowCurrentQuestion();
  };
  resize(KvScaled(1200, this), KvScaled(700, this));
}

TFr_kv_KnowledgeBaseTestExperts::~TFr_kv_KnowledgeBaseTestExperts() {
  // the links call back into this frame while they let go of their tables
  Files->GetDataLink()->OnCurrentChanged = nullptr;
  Values->GetDataLink()->OnFilled = nullptr;
  // The cast gives the braced list a single element type, which the loop needs since Values is of
  // a derived class.
  for (TFr_kv_DataBaseTableView* view : {Files, static_cast<TFr_kv_DataBaseTableView*>(Values), ExpertResults, Functions})
    view->SetTable(nullptr);
}

T_kv_TestExpert* TFr_kv_KnowledgeBaseTestExperts::CurrentRun() const {
  // Null when nothing is selected; callers must check for it.
  return dynamic_cast<T_kv_TestExpert*>(Files->GetSelectedItem());
}

void TFr_kv_KnowledgeBaseTestExperts::Activate() {
  if (KnowledgeBase()->TestExperts()->GetActive()) {
    // what the results name may have changed on the other pages meanwhile
    ExpertResults->GetDataLink()->Refresh();
    Functions->GetDataLink()->Refresh();
  } else {
    // The first visit opens the list of runs; from then on the branch above refreshes the results
    // and functions and leaves the runs and values alone.
    Files->OpenTable();
  }
}

void TFr_kv_KnowledgeBaseTestExperts::RunChanged() {
  T_kv_TestExpert* run = CurrentRun();
  if (!run) {
    // With no run selected the lists must let go of the previous run's tables, and the question
    // view is emptied as well.
    ExpertResults->SetTable(nullptr);
    Functions->SetTable(nullptr);
    Values->SetTable(nullptr);
    ShowCurrentQuestion();
    return;
  }
  // All three lists are bound to the new run before anything is loaded, so none of them still
  // shows the previous run while the others fill.
  ExpertResults->SetTable(run->Results());
  Functions->SetTable(run->FunctionResults());
  Values->SetTable(run->Values());
  if (!kblist::IsStored(run)) {
    // nothing to load: no values, so no question
    ShowCurrentQuestion();
    return;
  }
  try {
    // the results first: their load runs the functions and evaluates the solutions
    ExpertResults->OpenTable();
    // No call to ShowCurrentQuestion follows, because the fill handler set in the constructor
    // makes it. If opening the results throws, the values are not opened.
    Values->OpenTable();
  } catch (const Exception& e) {
    ShowErrorListCaption(sLoadRunError, e.Message());
  } catch (const std::exception& e) {
    ShowErrorListCaption(sLoadRunError, QString::fromUtf8(e.what()));
  }
}

void TFr_kv_KnowledgeBaseTestExperts::ShowCurrentQuestion() {
  try {
    T_kv_TestExpert* run = CurrentRun();
    T_kv_KBQuestion* question = run ? run->CurrentQuestion() : nullptr;
    // An empty question is handled like a missing one, but it may carry an error text, which is
    // reported below.
    if (!question || question->IsEmpty()) {
      QuestionView->Clear();
      QuestionView->SetNavigation(false, false, false, false);
      // a stored run whose values came without a next question has been answered to its end
      const bool ended = question && question->ErrorText.isEmpty() && kblist::IsStored(run) &&
                         run->Values()->GetActive();
      // For example, a stored run with open values and an empty question gets the closing message.
      // If that question has an error text, the caption says there is no data and the error
      // follows in a dialog.
      QuestionView->Question->Container->SetCaption(ended ? sRunEnded : sNoQuestion);
      if (question && !question->ErrorText.isEmpty()) {
        // shown once: the text goes before the dialog
        const QString error = question->ErrorText;
        question->ErrorText.clear();
        ShowErrorListCaption(sQuestionErrorCaption, sQuestionError + error);
      }
      return;
    }
    QuestionView->Question->Container->SetCaption(sNoQuestion);
    // Starts from a blank record so nothing lingers from before, such as the SystemName set when
    // an answer was saved. It is a member because the view is given its address, which stays valid
    // after this method returns.
    FCalcInfo = TkvCalcInfo();
    FCalcInfo.CalcID = run->GetID();
    // Navigation stays off while the question is being built and the first flag is turned on after
    // it succeeds, so a question that throws leaves everything off.
    QuestionView->SetNavigation(false, false, false, false);
    QuestionView->ShowQuestion(&FCalcInfo, question->AlgShow, question->AlgAnswers, question->Answer,
                               question->QuestionType);
    QuestionView->SetNavigation(true, false, false, false);
  } catch (const std::exception& e) {
    ShowExceptionErrors(e);
  }
}

void TFr_kv_KnowledgeBaseTestExperts::QuestionViewActSaveExecute() {
  T_kv_TestExpert* run = CurrentRun();
  // Without a run, or with an answer that does not pass validation, nothing is sent and nothing is
  // refreshed.
  if (!run || !QuestionView->ValidateAnswer(true)) return;
  try {
    // Its scope is the try block, so it has ended by the time the handler below shows the errors.
    TkvCursorScope busy;
    // Sent first: if this throws, the answer data below is not stored either.
    KnowledgeBase()->SaveAnswer(kbsql::SystemTest, run->GetID(), true, QuestionView->GetAnswer(),
                                run->CurrentQuestion()->GetID(), QString());
    FCalcInfo = TkvCalcInfo();
    FCalcInfo.CalcID = run->GetID();
    FCalcInfo.SystemName = kbsql::SystemTest;
    // Unlike the record used to show a question, this one also names the test system.
    QuestionView->StoreAnswerData(&FCalcInfo);
  } catch (const std::exception& e) {
    ShowExceptionErrors(e);
  }
  // the lists show the server's state also after a failed store
  TkvCursorScope busy;
  // The results go before the values, as in RunChanged, and filling the values brings up the next
  // question. These calls stand outside the try, so their errors go to the wrapper around the save
  // action.
  run->Results()->Refresh();
  run->Values()->Refresh();
}

void TFr_kv_KnowledgeBaseTestExperts::LoadFunctionRow(TDBGridItem* row) {
  auto* result = dynamic_cast<TkvFunctionResult*>(row->DBItem());
  if (!result) return;
  // The tick and the text of the first cell show the same flag.
  kblist::SetRowState(row, result->IsAlgIn);
  TGridItemStrings* cells = row->SubItems();
  cells->BeginUpdate();
  cells->Add(kblist::YesNo(result->IsAlgIn));
  const TkvFunction* function = result->GetFunction();
  // A result without a function still gets an empty cell; leaving it out would move the error code
  // into the name column.
  cells->Add(function ? function->Name : QString());
  cells->Add(result->ErrorCode);
  cells->EndUpdate();
}
