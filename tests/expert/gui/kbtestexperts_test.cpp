// The knowledge base's test page against the stand-in: a stored run chosen in the list
// loads its results (functions first) and values with the next question, answered with
// "Ответить" to the end; a question the server cannot produce is reported once; showing
// the page again asks nothing of the server; a function opens from its result.

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "calc/gui/kv_fr_esquestionview.h"
#include "core/gui/kv_data.h"
#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_fr_kbfunctionedit.h"
#include "expert/gui/kv_fr_kbtestexperts.h"
#include "expert/gui/kv_fr_kbvariableedit.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbtestruns.h"
#include "expert/kv_knowledgebase.h"
#include "kbgui_fixture.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_htmlview.h"

namespace kbtestexperts_test {

using kbguitest::ClickRow;

// Drives the test page with clicks and typed keys, and checks both what it shows and what reaches
// the database. MakeRun stores a run with its rows and then frees the loaded knowledge base,
// ShowPage builds and activates the page, and a click on the run in Files fills the lists and the
// question view. Answers go through Answer, which types and presses the save button, after which
// the tests read the lists again or query the stored rows. MakeRun has to come before ShowPage,
// because it frees the knowledge base whose tables the page shows.
class KbTestPage : public kbguitest::KbGuiTest {
protected:
  void TearDown() override {
    // The page goes first: its lists point at tables and items of the knowledge base, so it must
    // not outlive what the fixture takes down.
    Page.reset();
    kbguitest::KbGuiTest::TearDown();
  }
  // A run named like its label, with one value, a function that fails in its execution,
  // two questions and a solution that holds once the first is answered.
  void MakeRun() {
    // An ASSERT in this helper leaves the helper alone, so callers check HasFatalFailure before
    // they go on.
    T_kv_TestExpertTable* runs = KnowledgeBase()->TestExperts();
    runs->Open(false);
    auto* made = static_cast<T_kv_TestExpert*>(runs->AddItem(false));
    made->Name = T("прогон");
    made->Description = QStringLiteral("проверка");
    ASSERT_TRUE(made->Post());
    // The id is read after Post because the value row below refers to the stored run through
    // id_calc.
    RunID = made->GetID();
    // The function and the questions are tied to this label and carry no run id, so in these rows
    // the equal name is what joins them with the run.
    const QString label = Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1')")
                                     .arg(T("прогон")));
    Label = label;
    const QString variable = MakeVariable(T("этажность"));
    Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES ('%1', "
                          "'%2', '42')")
               .arg(RunID, variable));
    // alg_in succeeds and alg_exec raises, so one function gives one good and one failed result.
    Function = Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_functions_c (name, alg_in, "
                                     "alg_exec) VALUES ('%1', 'PERFORM 1;', 'RAISE деление на ноль')")
                          .arg(T("f")));
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_func VALUES ('%1', '%2')").arg(label, Function));
    Q1 = LinkedQuestion(1, T("Этажей?"), QStringLiteral("EDIT_INT: >0"));
    Q2 = LinkedQuestion(2, T("Высота?"), QStringLiteral("EDIT"));
    // The condition holds the id of the first question. The tripled quotes put a quoted SQL
    // literal into alg_out, and the page shows its text without the quotes.
    Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_knowledge_c (description, alg_in, alg_out) VALUES ('%1', "
                          "'IF %2 THEN', '''Нужна АУПС''')")
               .arg(T("АУПС"), Q1));
    // the page starts from a knowledge base that has loaded nothing
    FreeKnowledgeBase();
  }
  // Makes a question and ties it to Label, which must therefore be inserted first. The returned id
  // is what the tests compare with the current question.
  QString LinkedQuestion(double sort, const QString& show, const QString& type, const QString& algIn = QString()) {
    const QString id = MakeQuestion(sort, show, type, algIn);
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu VALUES ('%1', '%2')").arg(Label, id));
    return id;
  }
  // Activate is called by hand once the window is exposed; calling it a second time stands for
  // showing the page again.
  void ShowPage() {
    Page = std::make_unique<TFr_kv_KnowledgeBaseTestExperts>();
    Page->resize(1400, 800);
    Page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    Page->Activate();
  }
  // Looks the run up by id on each call: the pointer made in MakeRun belonged to the knowledge
  // base that was freed there.
  T_kv_TestExpert* Run() const { return static_cast<T_kv_TestExpert*>(KnowledgeBase()->TestExperts()->FindByID(RunID)); }
  // Joins the cells of a grid row with a bar, so an empty last cell leaves a trailing bar, as in
  // "Да|f|".
  static QStringList Rows(TFr_kv_DataBaseTableView* view) {
    QStringList rows;
    T_kv_DataBaseGrid* grid = view->GetGrid();
    for (int i = 0; i < grid->Items()->Count(); ++i) rows << grid->Items()->GetItem(i)->SubItems()->ToStringList().join('|');
    return rows;
  }
  // Gives null both when no question is shown and when the answer is not given in a text editor.
  // An integer editor passes too, as the first test casts the result on to TAnswerEditInt.
  TAnswerEdit* AnswerEdit() const { return dynamic_cast<TAnswerEdit*>(Page->QuestionView->AnswerView()); }
  // Types into the focused editor and clicks the save button, so the page's own checks run as they
  // would for a user. A failed ASSERT ends this helper, not the test.
  void Answer(const QString& text) {
    TAnswerEdit* edit = AnswerEdit();
    ASSERT_NE(edit, nullptr);
    edit->Editor()->Edit()->setFocus();
    kbguitest::TypeText(edit->Editor()->Edit(), text);
    auto* button = Page->QuestionView->NavigationPanel->findChild<QToolButton*>(QStringLiteral("BtnSave"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  std::unique_ptr<TFr_kv_KnowledgeBaseTestExperts> Page;
  // Ids filled in by MakeRun, all from the server, so they stay usable after the knowledge base is
  // freed.
  QString RunID, Label, Function, Q1, Q2;
};

TEST_F(KbTestPage, StoredRunIsPlayedToItsEnd) {
  MakeRun();
  if (HasFatalFailure()) return;
  // Set up before the page is shown, so an error box raised while loading or during a click lands
  // in Errors.
  kbguitest::ModalWatcher watcher;
  ShowPage();
  T_kv_TestExpert* run = Run();
  ASSERT_NE(run, nullptr);
  ClickRow(Page->Files, run);
  ASSERT_EQ(Page->CurrentRun(), run);

  // results first (the functions ran), then the values with the next question
  EXPECT_EQ(Page->Functions->GetTable(), run->FunctionResults());
  // alg_in gives the first row with no error text, and alg_exec gives the second with the raised
  // message.
  EXPECT_EQ(Rows(Page->Functions), (QStringList{"Да|" + T("f") + "|", "Нет|" + T("f") + "|деление на ноль"}));
  EXPECT_EQ(Page->Functions->GetGrid()->Items()->GetItem(0)->State(), kvsiChecked);
  EXPECT_EQ(Page->Functions->GetGrid()->Items()->GetItem(1)->State(), kvsiUnchecked);
  // The solution depends on the first question, which has no answer yet.
  EXPECT_TRUE(Rows(Page->ExpertResults).isEmpty());
  EXPECT_EQ(Rows(Page->Values), QStringList{T("этажность") + "|42"});
  EXPECT_TRUE(Page->QuestionView->HtmlView()->HTMLText().contains(T("Этажей?")));
  // The type "EDIT_INT: >0" selects the integer editor, and its condition is what refuses -3
  // below.
  ASSERT_TRUE(dynamic_cast<TAnswerEditInt*>(AnswerEdit()));
  EXPECT_TRUE(Page->QuestionView->ActSave->isEnabled());
  for (const char* hidden : {"BtnPrevios", "BtnNext", "BtnCurrent"})
    EXPECT_FALSE(Page->QuestionView->NavigationPanel->findChild<QToolButton*>(hidden)->isVisibleTo(Page.get()));

  // an invalid answer stays in the view: nothing is sent
  {
    // The log lives in its own block, so it covers the refused answer and neither the loading
    // before it nor the queries after it.
    kvtest::StatementLog log;
    Answer(QStringLiteral("-3"));
    EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join('\n').toStdString();
  }
  ASSERT_EQ(watcher.Errors.size(), 1);
  EXPECT_TRUE(watcher.Errors[0].startsWith(QStringLiteral("Ошибка ответа на вопрос"))) << watcher.Errors[0].toStdString();
  // The refused -3 is still in the editor and is cleared, so that the 3 typed next stands alone.
  AnswerEdit()->Editor()->SetText(QString());
  Answer(QStringLiteral("3"));
  // A stored -3 would show up here as a second entry beside the 3.
  EXPECT_EQ(Q(QStringLiteral("SELECT string_agg(answer, ',') FROM sh_knowledge_base.tbl_quest_results WHERE id_calc = "
                             "'%1'")
                  .arg(RunID)),
            QStringLiteral("3"));
  // With the first question answered the condition holds and the solution appears.
  EXPECT_EQ(Rows(Page->ExpertResults), QStringList{"Нужна АУПС"});
  // The functions are listed afresh after an answer: still two rows, not four.
  EXPECT_EQ(Rows(Page->Functions).size(), 2);
  EXPECT_TRUE(Page->QuestionView->HtmlView()->HTMLText().contains(T("Высота?")));
  EXPECT_EQ(run->CurrentQuestion()->GetID(), Q2);
  EXPECT_TRUE(Page->QuestionView->ActSave->isEnabled());

  // The directory is made first, as saving an image does not create it. Neither result is checked,
  // so a failed picture does not fail the test.
  QDir().mkpath(QStringLiteral("/work/briefs/shots-kb84b"));
  kvtest::Snapshot(Page.get()).save(QStringLiteral("/work/briefs/shots-kb84b/test_page.png"));

  Answer(QStringLiteral("12 м"));
  // At the end the run still has a current question object, an empty one, rather than a null
  // pointer.
  EXPECT_TRUE(run->CurrentQuestion()->IsEmpty());
  EXPECT_EQ(Page->QuestionView->AnswerView(), nullptr);
  EXPECT_FALSE(Page->QuestionView->ActSave->isEnabled());
  // The one error is still the refused -3; neither accepted answer added another.
  EXPECT_EQ(watcher.Errors.size(), 1);
  EXPECT_TRUE(BoxErrors.isEmpty()) << BoxErrors.join('\n').toStdString();
}

TEST_F(KbTestPage, QuestionErrorIsShownOnceAndShowingThePageAgainReadsNothing) {
  MakeRun();
  if (HasFatalFailure()) return;
  // The question is broken on the server after MakeRun has freed the knowledge base, so the page
  // meets it in this state on its first load.
  Q(QStringLiteral("UPDATE sh_knowledge_base.tbl_questions_c SET alg_in = 'RAISE нет данных для вопроса' WHERE id = "
                   "'%1' RETURNING 1")
        .arg(Q1));
  kbguitest::ModalWatcher watcher;
  ShowPage();
  ClickRow(Page->Files, Run());
  // Gives a second report time to appear before the errors are counted.
  QTest::qWait(100);
  ASSERT_EQ(watcher.Errors.size(), 1) << watcher.Errors.join('\n').toStdString();
  // the dialog's text view keeps the line breaks as \n
  EXPECT_TRUE(QString(watcher.Errors[0]).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                  .startsWith(QStringLiteral("Ошибка загрузки вопроса: Во время загрузки текущего вопроса возникла "
                                             "ошибка:\n\nERROR:  нет данных для вопроса")))
      << watcher.Errors[0].toStdString();
  // The text is gone from the question once it has been shown, so later refreshes have nothing
  // left to report.
  EXPECT_TRUE(Run()->CurrentQuestion()->ErrorText.isEmpty());
  EXPECT_TRUE(watcher.Errors[0].contains(QStringLiteral("нет данных для вопроса")));
  EXPECT_EQ(Page->QuestionView->AnswerView(), nullptr);
  EXPECT_FALSE(Page->QuestionView->ActSave->isEnabled());
  EXPECT_EQ(Rows(Page->Values), QStringList{T("этажность") + "|42"});  // the values stay
  // the rows filled again show no error a second time
  Page->Values->GetDataLink()->Refresh();
  QTest::qWait(100);
  EXPECT_EQ(watcher.Errors.size(), 1);

  // another page renamed the function in memory: showing this page again reads nothing
  // and shows the new name
  TkvFunction* function = KnowledgeBase()->Functions()->FindFunction(T("f"));
  ASSERT_NE(function, nullptr);
  // The name changes in memory and is not posted. The result rows can show f2 only if they take
  // the name from the function object.
  function->Name = T("f2");
  kvtest::StatementLog log;
  Page->Activate();
  EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join('\n').toStdString();
  EXPECT_EQ(Rows(Page->Functions), (QStringList{"Да|" + T("f2") + "|", "Нет|" + T("f2") + "|деление на ноль"}));
}

TEST_F(KbTestPage, FailedAnswerIsShownAndTheRunIsEvaluatedAgain) {
  MakeRun();
  if (HasFatalFailure()) return;
  kbguitest::ModalWatcher watcher;
  ShowPage();
  ClickRow(Page->Files, Run());
  ASSERT_EQ(Run()->CurrentQuestion()->GetID(), Q1);
  // the shown question goes on the server: its answer cannot be stored
  Q(QStringLiteral("DELETE FROM sh_knowledge_base.tbl_questions_c WHERE id = '%1' RETURNING 1").arg(Q1));
  // The view still holds the deleted question, so the typed answer passes the editor's check and
  // fails on the server.
  Answer(QStringLiteral("3"));
  ASSERT_EQ(watcher.Errors.size(), 1) << watcher.Errors.join('\n').toStdString();
  EXPECT_TRUE(watcher.Errors[0].contains(QStringLiteral("не найден"))) << watcher.Errors[0].toStdString();
  // the lists and the question are the server's all the same
  EXPECT_EQ(Run()->CurrentQuestion()->GetID(), Q2);
  EXPECT_TRUE(Page->QuestionView->HtmlView()->HTMLText().contains(T("Высота?")));
  EXPECT_TRUE(Page->QuestionView->ActSave->isEnabled());
  EXPECT_EQ(Q(QStringLiteral("SELECT count(*) FROM sh_knowledge_base.tbl_quest_results WHERE id_calc = '%1'").arg(RunID)),
            QStringLiteral("0"));
}

TEST_F(KbTestPage, NewRunLoadsNothingAndAFunctionOpensFromItsResult) {
  MakeRun();
  if (HasFatalFailure()) return;
  kbguitest::ModalWatcher watcher;
  ShowPage();
  ClickRow(Page->Files, Run());
  ASSERT_TRUE(AnswerEdit());

  // a function result opens the function itself
  TkvFunctionResult* result = Run()->FunctionResults()->Result(1);
  TkvFunction* function = result->GetFunction();
  ASSERT_NE(function, nullptr);
  QString editedName;
  TkvDBItem* edited = nullptr;
  // Runs while the editor is open. What the checks need is noted here, since the editor is closed
  // before ClickRow returns; other dialogs are left alone.
  kbguitest::ModalWatcher editor([&](QWidget* modal) {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
    auto* edit = dialog ? qobject_cast<TFr_kv_KnowledgeBaseFunctionEdit*>(dialog->Editor()) : nullptr;
    if (!edit) return;
    edited = edit->GetItem();
    editedName = edit->NameEdit->GetText();
    // Leaves through the No button, so the function is not saved.
    dialog->GetNoButton()->click();
  });
  ClickRow(Page->Functions, result, true);
  // The editor works on the very object the result refers to, not on a copy.
  EXPECT_EQ(edited, function);
  EXPECT_EQ(editedName, T("f"));

  // a new, unsaved run: empty lists, no question, nothing asked of the server
  T_kv_TestExpertTable* runs = KnowledgeBase()->TestExperts();
  // The run is added before the log starts, so that statements caused by adding it could not be
  // taken for the page's.
  TkvDBItem* fresh = runs->AddItem(false);
  kvtest::StatementLog log;
  ASSERT_TRUE(Page->Files->SelectItem(fresh));
  EXPECT_EQ(Page->CurrentRun(), fresh);
  EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join('\n').toStdString();
  // The rows of the run chosen before must not stay under the new one.
  EXPECT_TRUE(Rows(Page->Values).isEmpty());
  EXPECT_TRUE(Rows(Page->Functions).isEmpty());
  EXPECT_TRUE(Rows(Page->ExpertResults).isEmpty());
  EXPECT_EQ(Page->QuestionView->AnswerView(), nullptr);
  EXPECT_FALSE(Page->QuestionView->ActSave->isEnabled());
  EXPECT_TRUE(watcher.Errors.isEmpty()) << watcher.Errors.join('\n').toStdString();
}

}  // namespace kbtestexperts_test
