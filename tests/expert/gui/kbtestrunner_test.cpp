// The knowledge base's test runner played by a user: a choice question stored as the
// schema stores its options shows one radio button per option, answered by a click; a
// number question by keys, its answer reaching the run's variable; after the last answer the runner says the run has ended.

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include <memory>

#include "calc/gui/kv_fr_esquestionview.h"
#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_fr_kbtestexperts.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbtestruns.h"
#include "expert/kv_knowledgebase.h"
#include "kbgui_fixture.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titled.h"

namespace kbtestrunner_test {

// Plays a run with a choice question and a number question from the first click to the closing
// message. MakeRun stores both questions under a label named like the run and frees the knowledge
// base, so the page has to load them from the server. The test then answers through the widgets,
// saves with ClickSave, and follows each answer into the stored results and the second one also
// into the run's value. The order matters: the number editor appears only after the choice has
// been saved.
class KbTestRunner : public kbguitest::KbGuiTest {
protected:
  void TearDown() override {
    // The page is destroyed before the fixture, as its lists refer to the knowledge base.
    Page.reset();
    kbguitest::KbGuiTest::TearDown();
  }
  void MakeRun() {
    T_kv_TestExpertTable* runs = KnowledgeBase()->TestExperts();
    runs->Open(false);
    auto* made = static_cast<T_kv_TestExpert*>(runs->AddItem(false));
    made->Name = T("прогон");
    ASSERT_TRUE(made->Post());
    RunID = made->GetID();
    // The label repeats the run's name; the questions are linked to the label and carry no run id.
    Label = Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1')").arg(T("прогон")));
    // The sort numbers 1 and 2 decide that the choice question is asked first.
    for (const QString& id :
         {MakeQuestion(1, T("Здание оборудовано АУПС?"), QStringLiteral("RADIO_GROUP"), QString(),
                       QStringLiteral("{Да, Нет, \"Не знаю\"}")),
          MakeQuestion(2, T("Сколько этажей в здании?"), QStringLiteral("EDIT_INT: >0"))})
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu VALUES ('%1', '%2') RETURNING 1").arg(Label, id));
    // the number answer goes to the run's value of the floors
    const QString floors = MakeVariable(T("этажность"));
    // The question is found by its tagged text, and alg_out gets the name of the variable that
    // receives the answer.
    Q(QStringLiteral("UPDATE sh_knowledge_base.tbl_questions_c SET alg_out = '%1' WHERE alg_show = '%2' RETURNING 1")
          .arg(T("этажность"), T("Сколько этажей в здании?")));
    // The value starts at 2, so the change to 5 can be told from a value that was there already.
    Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES ('%1', "
                          "'%2', '2')")
               .arg(RunID, floors));
    FreeKnowledgeBase();
  }
  void ClickSave() {
    auto* button = Page->QuestionView->NavigationPanel->findChild<QToolButton*>(QStringLiteral("BtnSave"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // Handles events the click may have posted, so the checks after it see the next question.
    QApplication::processEvents();
  }
  static QStringList Rows(TFr_kv_DataBaseTableView* view) {
    QStringList rows;
    T_kv_DataBaseGrid* grid = view->GetGrid();
    for (int i = 0; i < grid->Items()->Count(); ++i) rows << grid->Items()->GetItem(i)->SubItems()->ToStringList().join('|');
    return rows;
  }
  // The caption above the question, where the closing message is also shown.
  QString QuestionCaption() const { return Page->QuestionView->Question->Container->Caption(); }

  std::unique_ptr<TFr_kv_KnowledgeBaseTestExperts> Page;
  QString RunID, Label;
};

TEST_F(KbTestRunner, ChoiceAndNumberQuestionsAnsweredToTheEndWhichIsSaid) {
  MakeRun();
  if (HasFatalFailure()) return;
  kbguitest::ModalWatcher watcher;
  Page = std::make_unique<TFr_kv_KnowledgeBaseTestExperts>();
  Page->resize(1400, 800);
  Page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
  Page->Activate();
  auto* run = static_cast<T_kv_TestExpert*>(KnowledgeBase()->TestExperts()->FindByID(RunID));
  ASSERT_NE(run, nullptr);
  // Choosing the run loads its first question.
  kbguitest::ClickRow(Page->Files, run);

  // one radio button per option, the quoted one without its quotes
  auto* radio = dynamic_cast<TAnswerRadioGroup*>(Page->QuestionView->AnswerView());
  ASSERT_NE(radio, nullptr);
  TkvCheckListBox* list = radio->List();
  // The list has to be in radio mode, where one option at a time is chosen.
  EXPECT_EQ(list->CheckMode(), kvmRadioButton);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(2)->text(), QStringLiteral("Не знаю"));
  // CheckRect(1) is the mark of the second option, "Нет". The answer counts options from one, so
  // it is "2" and not the option's text.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CheckRect(1).center());
  EXPECT_EQ(radio->GetAnswer(), QStringLiteral("2"));
  ClickSave();

  auto* number = dynamic_cast<TAnswerEditInt*>(Page->QuestionView->AnswerView());
  ASSERT_NE(number, nullptr);
  // The closing message must not stand there while a question is still open.
  EXPECT_NE(QuestionCaption(), QStringLiteral("Вопросов больше нет: тестирование завершено."));
  number->Editor()->Edit()->setFocus();
  kbguitest::TypeText(number->Editor()->Edit(), QStringLiteral("5"));
  // Typing alone changes nothing: the value stays 2 until the answer is saved, and then becomes 5.
  EXPECT_EQ(Rows(Page->Values), QStringList{T("этажность") + "|2"});
  ClickSave();
  EXPECT_EQ(Rows(Page->Values), QStringList{T("этажность") + "|5"});
  // The ORDER BY fixes the order of the two answers. The 2 is the number of the chosen option, not
  // the old value of the floors.
  EXPECT_EQ(Q(QStringLiteral("SELECT string_agg(answer, ',' ORDER BY answer) FROM sh_knowledge_base.tbl_quest_results "
                             "WHERE id_calc = '%1'")
                  .arg(RunID)),
            QStringLiteral("2,5"));

  // the end is said where the question stood, and nothing more can be answered
  EXPECT_EQ(Page->QuestionView->AnswerView(), nullptr);
  EXPECT_FALSE(Page->QuestionView->ActSave->isEnabled());
  EXPECT_EQ(QuestionCaption(), QStringLiteral("Вопросов больше нет: тестирование завершено."));
  EXPECT_TRUE(watcher.Errors.isEmpty()) << watcher.Errors.join('\n').toStdString();

}

}  // namespace kbtestrunner_test
