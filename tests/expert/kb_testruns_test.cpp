// A test run played to its end against the stand-in: values with the next question,
// function results replaced on each load, the expertise after each answer, a failing
// next question that keeps the values and its message, and the end of the run.

#include <gtest/gtest.h>

#include <QStringList>

#include "expert/kv_kbitems.h"
#include "expert/kv_kbtestruns.h"
#include "expert/kv_knowledgebase.h"
#include "kb_fixture.h"

namespace kb_testruns_test {

using kbtest::KbTest;

// Seeds a label, a variable, a function, questions and a solution by SQL, then plays one test run
// through SaveAnswer and compares what each load leaves in the run. Insert gives back the id of a
// new row, MakeQuestion uses it to link the question to RunLabel, and FunctionResults turns the
// run's function results into texts that can be compared. The run is posted first because the
// values need its id. RunLabel must be set before the first MakeQuestion, and the run has to be
// refreshed after the seeding.
class KbTestRun : public KbTest {
protected:
  // The clause appended here makes the statement yield the new row's id, so sql must end without a
  // semicolon or a RETURNING of its own.
  QString Insert(const QString& sql) { return Q(sql + QStringLiteral(" RETURNING id")); }
  // A question of the run (labelled with the run's name).
  QString MakeQuestion(double sort, const QString& show, const QString& algIn = QString()) {
    const QString id = Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_questions_c (alg_show, sort, alg_in, "
                                             "question_type) VALUES ('%1', %2, '%3', 'EDIT_INT: >0')")
                                  .arg(T(show))
                                  .arg(sort)
                                  .arg(algIn));
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu VALUES ('%1', '%2')").arg(RunLabel, id));
    return id;
  }
  // Each result becomes "name in" or "name exec" followed by its error, so one without an error
  // ends in a space. A result whose function is not found shows "?" instead of failing on the
  // null.
  QStringList FunctionResults(T_kv_TestExpert* run) {
    QStringList rows;
    for (int i = 0; i < run->FunctionResults()->GetCount(); ++i) {
      const TkvFunctionResult* r = run->FunctionResults()->Result(i);
      rows << QStringLiteral("%1 %2 %3").arg(r->GetFunction() ? r->GetFunction()->Name : QStringLiteral("?"),
                                               r->IsAlgIn ? QStringLiteral("in") : QStringLiteral("exec"),
                                               r->ErrorCode);
    }
    return rows;
  }
  // Id of the label named like the run, empty until the test inserts that label.
  QString RunLabel;
};

// The steps build on one another and cannot be reordered: q1 is answered, then q2, then q3 fails
// and is deleted, and going back to q1 plays the run to its end a second time.
TEST_F(KbTestRun, RunIsPlayedToItsEndThroughSaveAnswer) {
  T_kv_TestExpertTable* runs = KnowledgeBase()->TestExperts();
  runs->Open(false);
  EXPECT_TRUE(KnowledgeBase()->Variables()->GetActive());  // loading the runs opens both
  EXPECT_TRUE(KnowledgeBase()->ExpertSolutions()->GetActive());
  auto* made = static_cast<T_kv_TestExpert*>(runs->AddItem(false));
  made->Name = T("прогон");
  // The quote and the backslash check that Post writes the text so that it reads back unchanged
  // after the refresh.
  made->Description = QStringLiteral("O'Brien \\ проверка");
  ASSERT_TRUE(made->Post());
  const QString runID = made->GetID();
  // A UUID in its hyphenated form without braces has 36 characters.
  ASSERT_EQ(runID.size(), 36);

  // the run's scope: the label named like the run
  RunLabel = Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1')").arg(T("прогон")));
  const QString variable = Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name, "
                                                 "data_type) VALUES ('%1', 'INTEGER')")
                                      .arg(T("этажность")));
  Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES ('%1', '%2', "
                        "'42')")
             .arg(runID, variable));
  // One function gives two results: alg_in passes and leaves an empty error, alg_exec raises and
  // leaves its message.
  const QString function = Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_functions_c (name, "
                                                 "alg_in, alg_exec) VALUES ('%1', 'PERFORM 1;', 'RAISE деление на ноль')")
                                      .arg(T("f")));
  Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_func VALUES ('%1', '%2')").arg(RunLabel, function));
  const QString q1 = MakeQuestion(1, QStringLiteral("Этажей?"));
  const QString q2 = MakeQuestion(2, QStringLiteral("Высота?"));
  // The condition names q1 by its id, so the solution gives no result until that question is
  // answered. The tripled quotes store alg_out as a quoted expression, which the result shows
  // without its quotes.
  const QString solution = Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_knowledge_c (description, alg_in, "
                                                 "alg_out) VALUES ('%1', 'IF %2 THEN', '''Нужна АУПС''')")
                                      .arg(T("АУПС"), q1));

  // The run is looked up again by its id after the reload instead of being used through the
  // earlier pointer.
  runs->Refresh();
  auto* run = static_cast<T_kv_TestExpert*>(runs->FindByID(runID));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->Description, QStringLiteral("O'Brien \\ проверка"));
  // Taken once and read to the end of the test: each fetch refills this same object, so q1 turns
  // into q2 in place.
  T_kv_KBQuestion* question = run->CurrentQuestion();

  // Opening the values also fetches the next question, so q1, which has the lower sort, is current
  // right after it.
  run->Values()->Open(false);
  ASSERT_EQ(run->Values()->GetCount(), 1);
  EXPECT_EQ(run->Values()->ValueAt(0)->GetValue(), QStringLiteral("42"));
  EXPECT_EQ(run->Values()->ValueAt(0)->GetCalcID(), runID);
  EXPECT_EQ(question->GetID(), q1);
  EXPECT_EQ(question->QuestionType, QStringLiteral("EDIT_INT: >0"));
  EXPECT_TRUE(question->ErrorText.isEmpty());

  // The function results are loaded along with the results and need no open of their own.
  run->Results()->Open(false);
  const QStringList functionRows = {T("f") + QStringLiteral(" in "), T("f") + QStringLiteral(" exec деление на ноль")};
  EXPECT_EQ(FunctionResults(run), functionRows);
  EXPECT_EQ(run->Results()->GetCount(), 0);  // nothing answered yet

  // One call stores the answer to q1, reloads both kinds of results and moves on to q2.
  run->SaveAnswer(QStringLiteral("3"));
  EXPECT_EQ(FunctionResults(run), functionRows);  // replaced, not added to
  ASSERT_EQ(run->Results()->GetCount(), 1);
  EXPECT_EQ(run->Results()->Result(0)->ResultData, QStringLiteral("Нужна АУПС"));
  // Compared as pointers: the result refers to the object held by the knowledge base's table, not
  // to a copy.
  EXPECT_EQ(run->Results()->Result(0)->GetSolution(), KnowledgeBase()->ExpertSolutions()->FindByID(solution));
  EXPECT_EQ(question->GetID(), q2);
  EXPECT_EQ(question->AlgShow, T("Высота?"));

  // the texts are expressions: a quoted one is shown as its value
  const QString plain = QStringLiteral("UPDATE sh_knowledge_base.tbl_questions_c SET alg_show = %1, alg_answers = %2 "
                                       "WHERE id = '%3' RETURNING 1");
  // In SQL '''' is a literal of one quote, so alg_show gets a quote on either side, and
  // alg_answers is stored with its quotes too.
  Q(plain.arg(QStringLiteral("'''' || alg_show || ''''"), QStringLiteral("'''Да;Нет'''"), q2));
  // q2 has no answer yet, so the refresh fetches it again, now with the changed texts.
  run->Values()->Refresh();
  EXPECT_EQ(question->GetID(), q2);
  EXPECT_EQ(question->AlgShow, T("Высота?"));
  EXPECT_EQ(question->AlgAnswers, QStringLiteral("Да;Нет"));
  Q(plain.arg(QStringLiteral("btrim(alg_show, '''')"), QStringLiteral("NULL"), q2));  // the tag starts it again
  run->Values()->Refresh();

  // the next question fails: the values stay, the message waits in the question
  const QString q3 = MakeQuestion(3, QStringLiteral("Сломан"), QStringLiteral("RAISE нет данных для вопроса"));
  // This answers q2 and makes q3 the next question, whose alg_in raises while it is fetched.
  run->SaveAnswer(QStringLiteral("12,5"));
  EXPECT_EQ(run->Values()->GetCount(), 1);
  EXPECT_TRUE(run->Values()->GetActive());
  EXPECT_TRUE(question->IsEmpty());
  EXPECT_TRUE(question->ErrorText.contains(QStringLiteral("нет данных для вопроса"))) << question->ErrorText.toStdString();

  // answering the first question again drops the later answers
  Q(QStringLiteral("DELETE FROM sh_knowledge_base.tbl_questions_c WHERE id = '%1' RETURNING 1").arg(q3));
  // With q3 gone both remaining questions have answers. An empty question means the end only when
  // ErrorText is empty as well; with a text it is a failed fetch.
  run->Values()->Refresh();
  EXPECT_TRUE(question->ErrorText.isEmpty());  // cleared by the next fetch
  EXPECT_TRUE(question->IsEmpty());            // the end of the run
  // SaveAnswer answers the question whose id is set here, so this goes back to q1. The 12,5 given
  // to q2 is dropped, and q2 is asked again.
  question->SetID(q1);
  run->SaveAnswer(QStringLiteral("4"));
  EXPECT_EQ(question->GetID(), q2);
  question->SetID(q2);
  run->SaveAnswer(QStringLiteral("7"));
  EXPECT_TRUE(question->IsEmpty());
  EXPECT_TRUE(question->ErrorText.isEmpty());
  // The first answers, 3 and 12,5, have left no rows behind; each question keeps just its latest
  // one.
  EXPECT_EQ(Q(QStringLiteral("SELECT string_agg(answer, ',' ORDER BY seq) FROM sh_knowledge_base.tbl_quest_results "
                             "WHERE id_calc = '%1'")
                  .arg(runID)),
            QStringLiteral("4,7"));
}

}  // namespace kb_testruns_test
