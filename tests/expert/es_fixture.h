#pragma once
// Expert-system calculation tests against the stand-in: a folder of the test's own named
// like a label, so the stand-in asks only this test's questions; four questions under
// that label, a report structure three levels deep with one clause at the bottom, and
// the expert solutions that cite it (and one that cites a clause nobody has).

#include <QStringList>

#include <memory>

#include "calc/kv_calcthread.h"
#include "core/kv_mainthread.h"
#include "expert/kv_expertsystem.h"
#include "kb_fixture.h"

namespace estest {

struct TkvCalcFree {
  void operator()(TkvCalculation* calculation) const { TkvCalculation::Free(calculation); }
};
using EsPtr = std::unique_ptr<T_kv_ExpertSystem, TkvCalcFree>;

class EsTest : public kbtest::KbTest {
protected:
  void SetUp() override {
    kbtest::KbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // users of the test's own: a parallel run must not see (or delete) these files
    EsUser = kbtest::NewID();
    Other = kbtest::NewID();
    ActAs(EsUser);
    SetCalcErrorPresenter([this](const QString& caption, const QString& text) { Errors << caption + ": " + text; });
    Folder = kbtest::NewID();
    const QString folderName = T("папка");
    Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) "
                     "VALUES ('%1', '%2', '%3', 0) RETURNING id")
          .arg(Folder, EsUser, folderName));
    const QString label = Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1') "
                                           "RETURNING id")
                                .arg(folderName));
    const char* types[] = {"EDIT", "RADIO_GROUP", "EDIT_INT", "CHECK_GROUP"};
    const char* options[] = {"", "{первый, второй, третий}", "", "{альфа, бета}"};
    for (int i = 0; i < 4; ++i) {
      Questions << Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_questions_c (alg_show, sort, question_type, "
                                    "alg_answers) VALUES ('%1', %2, '%3', '%4') RETURNING id")
                         .arg(T("<i>вопрос</i> %1").arg(i + 1))
                         .arg(i + 1)
                         .arg(QLatin1String(types[i]), QString::fromUtf8(options[i])));
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu (id_label, id_object) VALUES ('%1', '%2') "
                       "RETURNING 1")
            .arg(label, Questions.last()));
    }
    // report structure 1 > 1.1 > 1.1.1, one clause at the bottom
    Parts << ReportPart(T("Раздел"), QString(), 1);
    Parts << ReportPart(T("Подраздел"), Parts[0], 1);
    Parts << ReportPart(T("Пункт"), Parts[1], 1);
    Document = Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc (short_name, num) VALUES ('%1', '1') "
                                "RETURNING id")
                     .arg(T("СП")));
    Clause = Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc_part (num, id_doc, body, mefs_body, "
                              "id_report_part_fs, sort, paragraph) VALUES ('1', '%1', 'Требование <b>один</b>', "
                              "'Мера', '%2', 1, 'п. 4.1') RETURNING id")
                   .arg(Document, Parts[2]));
    // the first answer cites the clause, the second a clause nobody has
    Solution(Questions[0], QStringLiteral("(doc_part, %1 )").arg(Clause));
    Solution(Questions[1], QStringLiteral("(doc_part,%1)").arg(kbtest::NewID()));
  }

  void TearDown() override {
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    SetCalcErrorPresenter(nullptr);
    if (FConn) {
      Q(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('%1', '%2') AND i_id_file_type <> 0 "
                       "RETURNING 1")
            .arg(EsUser, Other));
      Q(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('%1', '%2') RETURNING 1").arg(EsUser, Other));
    }
    kbtest::KbTest::TearDown();
  }

  QString ReportPart(const QString& title, const QString& parent, int sort) {
    return Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_report_part_fs (title, sort, id_parent) "
                            "VALUES ('%1', %2, %3) RETURNING id")
                 .arg(title)
                 .arg(sort)
                 .arg(parent.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + parent + QLatin1Char('\'')));
  }
  void Solution(const QString& question, const QString& out) {
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_knowledge_c (description, alg_in, alg_out) "
                     "VALUES ('%1', '%2', '%3') RETURNING id")
          .arg(T("решение"), question, out));
  }

  EsPtr NewCalc(int code) {
    EsPtr calc(MakeEsCalculation(code, nullptr));
    calc->SetConnection(FConnection.get());
    return calc;
  }
  // Serves the calculation's hand-offs until its operation ended.
  static bool Settle(T_kv_ExpertSystem* calc) {
    return WaitServing([calc] { return TCalcThread::RunningCount() == 0 && calc->State() == csReady; }, 20000);
  }
  // A new calculation of the kind in the test's folder, in edit mode.
  EsPtr BeginNew(int code) {
    EsPtr calc = NewCalc(code);
    calc->NewOnServer();
    calc->SetParentID(Folder);
    calc->BeginEdit();
    EXPECT_TRUE(Settle(calc.get()));
    return calc;
  }
  // Answers the current question and asks for the next.
  void Answer(T_kv_ExpertSystem* calc, const QString& text) {
    calc->AnswerQuestion(text);
    calc->NextQuestion();
    calc->QuestionResults()->Refresh();
  }
  // Answers all four questions, saves under the name and waits.
  EsPtr MakeAnswered(int code, const QString& name) {
    EsPtr calc = BeginNew(code);
    for (const QString& answer : {QStringLiteral("текст"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("{1,2}")})
      Answer(calc.get(), answer);
    calc->SetName(name);
    calc->Save(false);
    EXPECT_TRUE(Settle(calc.get()));
    return calc;
  }
  QStringList AnswersOf(T_kv_ExpertSystem* calc) const {
    QStringList list;
    TEsQuestionResultTable* table = calc->QuestionResults();
    for (int i = 0; i < table->GetCount(); ++i) list << table->Result(i)->Answer;
    return list;
  }
  QString CountOf(const QString& table, const QString& column, const QString& id) {
    return Q(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = '%3'").arg(table, column, id));
  }

  QString EsUser, Other;
  QString Folder, Document, Clause;
  QStringList Questions, Parts, Errors;
};

}  // namespace estest
