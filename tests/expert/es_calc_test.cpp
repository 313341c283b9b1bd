// Expert-system calculations against the stand-in: questioning in an edit transaction,
// saving, starting, the result tree and pages, cancelling, a calculation another user
// holds, export, and what the working directory's copy and delete do to them.

#include <gtest/gtest.h>

#include "es_fixture.h"

#include "db/kv_dbitem.h"
#include "db/kv_query.h"
#include "ui/data/kv_dynvalue.h"

using namespace estest;

namespace {

// The page lines that number result items and clauses ("<B>1.1</B> ...").
QStringList Numbers(const QString& html) {
  // The length passed to mid is the position of the closing tag less the 3 characters of the
  // opening one: with 1.1 in the tags the closing tag is at 6, so 3 characters are taken. The
  // match is case-sensitive, so lines that start with a lower-case bold tag are not counted.
  QStringList numbers;
  for (const QString& line : html.split(QStringLiteral("\r\n")))
    if (line.startsWith(QStringLiteral("<B>"))) numbers << line.mid(3, line.indexOf(QStringLiteral("</B>")) - 3);
  return numbers;
}

}  // namespace

// Follows one calculation through its whole life. Answers collect under the edit's transaction id,
// Save commits them and clears that id, StartCalculation makes the server compute, and Reload
// brings the status and results into the object. Each stage relies on the state left by the one
// before it.
TEST_F(EsTest, NewRequirementsAreAskedChangedSavedStartedAndShowTheResultTree) {
  EsPtr calc = BeginNew(kvEsFsrCode);
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  ASSERT_FALSE(calc->EditTid().isEmpty());
  // The flag chooses between the transaction id as a quoted literal and a bare NULL. With false
  // the result is NULL even though an edit is open at this moment.
  EXPECT_EQ(calc->FillTemplate(QStringLiteral("$TID$"), true), QLatin1Char('\'') + calc->EditTid() + QLatin1Char('\''));
  EXPECT_EQ(calc->FillTemplate(QStringLiteral("$TID$"), false), QStringLiteral("NULL"));
  // the server made the file in the folder at once
  EXPECT_EQ(Q(QStringLiteral("SELECT id_parent FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(calc->ID())), Folder);

  ASSERT_TRUE(calc->HasNextQuestion());
  EXPECT_EQ(calc->CurrentQuestion()->GetID(), Questions[0]);
  // The question carries the edit's transaction id and a pointer back to its calculation, so both
  // must match the object that is being edited.
  EXPECT_EQ(calc->CurrentQuestion()->CalcInfo()->TID, calc->EditTid());
  EXPECT_EQ(calc->CurrentQuestion()->CalcInfo()->Calculation, calc.get());
  const QStringList answers = {QStringLiteral("текст"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("{1,2}")};
  for (const QString& answer : answers) Answer(calc.get(), answer);
  EXPECT_FALSE(calc->HasNextQuestion());
  // CurrentQuestion still returns an object after the last answer. That no question is left shows
  // in IsEmpty, not in a null pointer.
  EXPECT_TRUE(calc->CurrentQuestion()->IsEmpty());
  EXPECT_EQ(AnswersOf(calc.get()), answers);

  // back to the second answer and change it: the later answers are gone
  ASSERT_TRUE(calc->GotoQuestionResult(Questions[1]));
  // The second of four answered questions is neither the first nor the last, hence qpAnswered and
  // not qpFirst or qpLast.
  EXPECT_EQ(calc->CurrentQuestion()->PositionState, qpAnswered);
  EXPECT_EQ(calc->CurrentQuestion()->Answer, QStringLiteral("2"));
  // Answering at position 2 discards answers 3 and 4, so the list shrinks from four entries to two
  // and the third question becomes current again. That is why two more answers follow before the
  // save.
  Answer(calc.get(), QStringLiteral("3"));
  EXPECT_EQ(AnswersOf(calc.get()), (QStringList{QStringLiteral("текст"), QStringLiteral("3")}));
  EXPECT_EQ(calc->CurrentQuestion()->GetID(), Questions[2]);
  Answer(calc.get(), QStringLiteral("7"));
  Answer(calc.get(), QStringLiteral("{2}"));
  // nothing is committed before the save
  EXPECT_EQ(CountOf(QStringLiteral("sh_knowledge_base.tbl_quest_results"), QStringLiteral("id_calc"), calc->ID()),
            QStringLiteral("0"));

  // four texts in a row of the same type: each must reach its own column
  calc->SetName(T("склад"));
  calc->SetDescription(QStringLiteral("описание"));
  calc->SetReportFormat(QStringLiteral("DOCX"));
  calc->SetAfterCalcModeText(QStringLiteral("режим"));
  calc->Save(false);
  // State is read after Settle has returned true, here and after the other calls to Save, Load,
  // Reload, BeginEdit and CancelEdit in these tests. Reading earlier could see the object before
  // the operation has finished.
  ASSERT_TRUE(Settle(calc.get()));
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_FALSE(calc->Editing());
  EXPECT_TRUE(calc->EditTid().isEmpty());
  EXPECT_FALSE(calc->Unavailable());
  EXPECT_FALSE(calc->HasNextQuestion());
  EXPECT_EQ(QStringList({calc->Name(), calc->Description(), calc->ReportFormat(), calc->AfterCalcModeText()}),
            QStringList({T("склад"), QStringLiteral("описание"), QStringLiteral("DOCX"), QStringLiteral("режим")}));
  EXPECT_EQ(AnswersOf(calc.get()), (QStringList{QStringLiteral("текст"), QStringLiteral("3"), QStringLiteral("7"),
                                                QStringLiteral("{2}")}));
  // All questions are answered, but nothing has been started yet, so there is no result page to
  // show.
  EXPECT_TRUE(calc->BuildResultHtml().isEmpty());

  calc->StartCalculation();
  // The start takes place on the server. The reload is what brings the new status and the results
  // into this object.
  calc->Reload(false);
  ASSERT_TRUE(Settle(calc.get()));
  // Status 3 goes with finished results here. The held calculation in the last test stays at 1 and
  // has no page.
  ASSERT_EQ(calc->StatusValue(), 3);
  TEsResultTable* results = calc->Results();
  ASSERT_EQ(results->GetCount(), 1);
  EXPECT_TRUE(results->Incomplete());
  const QString html = calc->BuildResultHtml();
  EXPECT_EQ(Numbers(html), (QStringList{"1", "1.1", "1.1.1", "1.1.1.1"}));
  EXPECT_TRUE(html.contains(QStringLiteral("Экспертиза проведена не полностью"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("background-color: Yellow")));
  // the clause text stays HTML, with its paragraph and document
  EXPECT_TRUE(html.contains(QStringLiteral("\r\n п. 4.1 \r\nТребование <b>один</b>\r\n (") + T("СП") + ")"))
      << html.toStdString();

  // the same page from a load on the calculation thread
  EsPtr loaded = NewCalc(kvEsFsrCode);
  // A second object knows nothing but the id, so the page it builds comes wholly from what the
  // load reads. Comparing the complete text shows that both ways of loading give the same page.
  loaded->SetID(calc->ID());
  loaded->Load(true);
  ASSERT_TRUE(Settle(loaded.get()));
  EXPECT_EQ(loaded->BuildResultHtml(), html);
  EXPECT_FALSE(loaded->HasReportParam());
}

// Covers both outcomes of a cancel: an existing calculation goes back to its committed answers,
// and one that was never saved disappears with its file.
TEST_F(EsTest, CancelRestoresTheCommittedAnswersAndDropsANewCalculation) {
  EsPtr calc = MakeAnswered(kvEsFsrCode, T("исходный"));
  const QStringList committed = AnswersOf(calc.get());
  // Fixes the count first, so that the comparison after the cancel cannot succeed with two empty
  // lists.
  ASSERT_EQ(committed.size(), 4);

  calc->BeginEdit();
  ASSERT_TRUE(Settle(calc.get()));
  ASSERT_TRUE(calc->GotoQuestionResult(Questions[0]));
  EXPECT_EQ(calc->CurrentQuestion()->PositionState, qpFirst);
  // Answering the first question drops the other three within the edit, so the cancel has to bring
  // back four answers from a list of one.
  Answer(calc.get(), QStringLiteral("другой"));
  EXPECT_EQ(AnswersOf(calc.get()), QStringList{QStringLiteral("другой")});
  calc->CancelEdit();
  ASSERT_TRUE(Settle(calc.get()));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(AnswersOf(calc.get()), committed);
  EXPECT_FALSE(calc->Unavailable());
  EXPECT_EQ(CountOf(QStringLiteral("sh_computing.tbl_kv_es_calcs_t"), QStringLiteral("id"), calc->ID()),
            QStringLiteral("0"));

  // a new calculation cancelled leaves no file behind
  EsPtr fresh = BeginNew(kvEsFsdCode);
  Answer(fresh.get(), QStringLiteral("текст"));
  // Taken before the cancel, so the query below does not depend on what id the object holds once
  // its calculation is gone.
  const QString id = fresh->ID();
  fresh->CancelEdit();
  ASSERT_TRUE(Settle(fresh.get()));
  EXPECT_EQ(CountOf(QStringLiteral("sh_computing.tbl_kv_files"), QStringLiteral("id"), id), QStringLiteral("0"));
  // Counts by the tag in the questions and not by calculation id. The 4 are the committed answers
  // of the first calculation, so an answer left behind by the cancelled one would make it 5.
  EXPECT_EQ(Q(QStringLiteral("SELECT count(*) FROM sh_knowledge_base.tbl_quest_results r JOIN sh_knowledge_base."
                             "tbl_questions_c q ON q.id = r.id_question WHERE q.alg_show LIKE '%1%'")
                  .arg(Tag)),
            QStringLiteral("4"));
}

TEST_F(EsTest, ACalculationHeldByAnotherUsersEditLoadsUnavailableAndRefusesEditing) {
  EsPtr calc = MakeAnswered(kvEsFsrCode, T("общий"));
  // The other user is given write access to the file first, and then the edit is opened in that
  // user's name directly in SQL, without a second client object.
  Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('%1', '%2', true) "
                   "RETURNING 1")
        .arg(calc->ID(), Other));
  Q(QStringLiteral("SELECT out_tid FROM sh_computing_es_fsr.fn_calcs_begin('%1', '127.0.0.1', '%2', NULL)")
        .arg(Other, calc->ID()));

  EsPtr again = NewCalc(kvEsFsrCode);
  again->SetID(calc->ID());
  again->Load(false);
  ASSERT_TRUE(Settle(again.get()));
  // Loading a held calculation is no error. The object settles, but is marked unavailable, offers
  // no question and leaves its answer table inactive.
  EXPECT_TRUE(again->Unavailable());
  EXPECT_FALSE(again->HasNextQuestion());
  EXPECT_EQ(again->QuestionResults()->GetActive(), false);

  again->BeginEdit();
  ASSERT_TRUE(Settle(again.get()));
  // BeginEdit does not throw on a locked calculation. The refusal arrives in Errors and Editing
  // stays false, so a caller has to check one of them.
  EXPECT_FALSE(again->Editing());
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains(QStringLiteral("CALC_EDIT_LOCKED"))) << Errors[0].toStdString();
}

TEST_F(EsTest, ExportIntoAnotherKindNamesTheSourceKindAndCarriesTheAnswers) {
  EsPtr calc = MakeAnswered(kvEsFsdCode, T("декларация"));
  // An empty target is refused with a false result, and the same object can still be exported by
  // the next call.
  EXPECT_FALSE(calc->ExportToSystem(QString()));
  ASSERT_TRUE(calc->ExportToSystem(QStringLiteral("es_fsap")));
  // ExportToSystem returns just a success flag, so the new file is looked up by its type and
  // owner.
  const QString newId = Q(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE i_id_file_type = 11 AND id_user = '%1'").arg(EsUser));
  ASSERT_FALSE(newId.isEmpty());
  // The exported file keeps the source's name and gets a suffix that names the kind it came from,
  // here the declaration kind.
  EXPECT_EQ(Q(QStringLiteral("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(newId)),
            T("декларация") + QStringLiteral(" (экспорт из «Vizedav-ЭК» (декларация))"));
  EXPECT_EQ(CountOf(QStringLiteral("sh_knowledge_base.tbl_quest_results"), QStringLiteral("id_calc"), newId),
            QStringLiteral("4"));
}

// Two copies are made of one source. The one made before the start is deleted at the end, and the
// one made after it shows which rows a copy takes along.
TEST_F(EsTest, FileCopyKeepsAnswersAndValuesButNoResultsAndDeleteLeavesNoRow) {
  EsPtr calc = MakeAnswered(kvEsFsrCode, T("оригинал"));
  // The id returned here is needed for the value row below, which gives the copy one variable
  // value to carry over.
  const QString variable = Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name, "
                                            "description) VALUES ('%1', 'Площадь') RETURNING id")
                                 .arg(T("s")));
  Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES ('%1', '%2', '12') "
                   "RETURNING id")
        .arg(calc->ID(), variable));
  // a deletable copy first, then start the source so that it has results
  const QString copyId = Q(QStringLiteral("SELECT sh_computing.fnw_files_copy('%1', '127.0.0.1', '%2', 9, '%3', 'копия')")
                               .arg(EsUser, calc->ID(), Folder));
  calc->StartCalculation();
  const QString startedCopy =
      Q(QStringLiteral("SELECT sh_computing.fnw_files_copy('%1', '127.0.0.1', '%2', 9, '%3', 'копия 2')")
            .arg(EsUser, calc->ID(), Folder));
  // Without results in the source, the expected 0 result rows in the copy would prove nothing.
  ASSERT_NE(CountOf(QStringLiteral("sh_computing.tbl_kv_es_results"), QStringLiteral("id_calc"), calc->ID()),
            QStringLiteral("0"));
  struct Row {
    const char* table;
    const char* column;
    const char* rows;
  };
  // The copy has the four answers, the one value and its own calculation row, but none of the
  // results that the source has by now.
  for (const Row& row : {Row{"sh_knowledge_base.tbl_quest_results", "id_calc", "4"},
                         Row{"sh_knowledge_base.tbl_values_c", "id_calc", "1"},
                         Row{"sh_computing.tbl_kv_es_calcs_c", "id", "1"}, Row{"sh_computing.tbl_kv_es_results", "id_calc", "0"}})
    EXPECT_EQ(CountOf(QLatin1String(row.table), QLatin1String(row.column), startedCopy), QLatin1String(row.rows)) << row.table;
  // A missing status is read as 0, so this holds when the copy has not inherited the status of its
  // started source.
  EXPECT_EQ(Q(QStringLiteral("SELECT coalesce(id_last_status, 0) FROM sh_computing.tbl_kv_files WHERE id = '%1'")
                  .arg(startedCopy)),
            QStringLiteral("0"));

  // the copy reads back as its source's answers
  EsPtr copy = NewCalc(kvEsFsrCode);
  copy->SetID(startedCopy);
  copy->Load(false);
  ASSERT_TRUE(Settle(copy.get()));
  EXPECT_EQ(AnswersOf(copy.get()), AnswersOf(calc.get()));
  EXPECT_FALSE(copy->HasNextQuestion());

  Q(QStringLiteral("SELECT sh_computing.fn_files_d('%1', '127.0.0.1', 'FF_FILES', '%2')").arg(EsUser, copyId));
  // The same id is looked up in the file table and in the three tables that a copy fills, so a
  // delete that stops at the file row would fail here.
  for (const Row& row : {Row{"sh_computing.tbl_kv_files", "id", "0"}, Row{"sh_knowledge_base.tbl_quest_results", "id_calc", "0"},
                         Row{"sh_knowledge_base.tbl_values_c", "id_calc", "0"}, Row{"sh_computing.tbl_kv_es_calcs_c", "id", "0"}})
    EXPECT_EQ(CountOf(QLatin1String(row.table), QLatin1String(row.column), copyId), QLatin1String(row.rows)) << row.table;
}

// Parameters of a calculation come from users and the knowledge base as plain text, while the page
// is HTML. One visible parameter with markup characters in both its description and its value, and
// one hidden parameter, cover the escaping and the filter.
TEST_F(EsTest, CalculationsKindPageEscapesParametersAndNumbersSeveralResults) {
  EsPtr calc = MakeAnswered(kvEsCalcCode, T("расчёт"));
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  struct Param {
    const char* name;
    const char* description;
    const char* value;
    bool visible;
  };
  for (const Param& p : {Param{"a", "<b>Площадь</b> & этаж", "a<b", true}, Param{"h", "Скрытый", "секрет", false}}) {
    const QString variable =
        Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name, description, user_visible) "
                         "VALUES ('%1', '%2', %3) RETURNING id")
              .arg(T(QLatin1String(p.name)), QString::fromUtf8(p.description), p.visible ? "true" : "false"));
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES ('%1', '%2', "
                     "'%3') RETURNING id")
          .arg(calc->ID(), variable, QString::fromUtf8(p.value)));
  }
  calc->StartCalculation();
  calc->Reload(false);
  ASSERT_TRUE(Settle(calc.get()));
  ASSERT_TRUE(calc->HasResultPage());
  // This kind yields two results from one start, and the page numbers them 1 and 2 with no levels
  // below.
  ASSERT_EQ(calc->Results()->GetCount(), 2);
  const QString html = calc->BuildResultHtml();
  EXPECT_TRUE(html.contains(QStringLiteral("Вид расчёта: Нет данных</H3>")));
  // Description and value are both escaped. Blanks within the description become non-breaking
  // space entities, while the colon and blank between the two parts belong to the page and stay as
  // they are.
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;Площадь&lt;/b&gt;&nbsp;&amp;&nbsp;этаж: a&lt;b\r\n<br>"))) << html.toStdString();
  // Searches for the hidden parameter's value in the complete page, so it may not turn up in some
  // other place either.
  EXPECT_FALSE(html.contains(QStringLiteral("секрет")));
  EXPECT_EQ(Numbers(html), (QStringList{"1", "2"}));
}

TEST_F(EsTest, ACalculationsKindCalculationNotYetReadHasNoResultPage) {
  // the editor fills its pages as soon as it gets the calculation, before the load
  EsPtr calc(MakeEsCalculation(kvEsCalcCode, nullptr));
  ASSERT_EQ(calc->State(), csEmpty);
  EXPECT_FALSE(calc->HasResultPage());
  // The inner check runs inside the outer one, so a single call has to return an empty page and
  // must not throw while doing so.
  EXPECT_NO_THROW(EXPECT_TRUE(calc->BuildResultHtml().isEmpty()));
}

// The two sources of text are treated differently: the question comes from the knowledge base as
// HTML and keeps its italic tag, while the typed answer is plain text and is escaped.
TEST_F(EsTest, AnsweredQuestionsPageKeepsQuestionHtmlAndEscapesTypedAnswers) {
  EsPtr calc = BeginNew(kvEsFsrCode);
  Answer(calc.get(), QStringLiteral("<script>x</script>"));
  Answer(calc.get(), QStringLiteral("2"));
  const QString html = calc->BuildAnsweredQuestionsHtml();
  EXPECT_TRUE(html.startsWith(QStringLiteral("<b>Вопрос №1</b>\r\n<p>") + T("<i>вопрос</i> 1") + "</p>")) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;")));
  // The rule is a separator between questions. The first question has none before it, as the check
  // on the start of the page shows.
  EXPECT_TRUE(html.contains(QStringLiteral("<hr>\r\n<b>Вопрос №2</b>")));
  EXPECT_TRUE(html.contains(QStringLiteral("checked=\"checked\"><b>второй</b>"))) << html.toStdString();
}

TEST_F(EsTest, NavigationMovesThroughTheAnsweredQuestions) {
  EsPtr calc = BeginNew(kvEsFsrCode);
  Answer(calc.get(), QStringLiteral("a"));
  Answer(calc.get(), QStringLiteral("1"));
  Answer(calc.get(), QStringLiteral("4"));
  // The pointer is taken once and read after each move below, because navigation refills this same
  // question object. Code that keeps the pointer therefore sees the new question and not the old
  // one.
  TEsQuestion* q = calc->CurrentQuestion();
  ASSERT_EQ(q->GetID(), Questions[3]);
  struct Step {
    bool (T_kv_ExpertSystem::*move)();
    bool moved;
    int number;
    int position;
  };
  // With three questions answered the fourth is current and has the number -1. Going back gives 3,
  // 2, 1, and a fourth step back is refused. Going forward gives 2, 3 and then -1 again. A refused
  // move returns false and leaves number and position as they were. Each row depends on the
  // position that the row before it left.
  const Step steps[] = {
      {&T_kv_ExpertSystem::GotoNextQuestion, false, -1, qpCurrent},    // the current one has no next
      {&T_kv_ExpertSystem::GotoPreviousQuestion, true, 3, qpLast},     // current -> last answered
      {&T_kv_ExpertSystem::GotoPreviousQuestion, true, 2, qpAnswered},
      {&T_kv_ExpertSystem::GotoPreviousQuestion, true, 1, qpFirst},
      {&T_kv_ExpertSystem::GotoPreviousQuestion, false, 1, qpFirst},   // none before the first
      {&T_kv_ExpertSystem::GotoNextQuestion, true, 2, qpAnswered},
      {&T_kv_ExpertSystem::GotoNextQuestion, true, 3, qpLast},
      {&T_kv_ExpertSystem::GotoNextQuestion, true, -1, qpCurrent},     // fetched from the server
  };
  int i = 0;
  for (const Step& step : steps) {
    EXPECT_EQ((calc.get()->*step.move)(), step.moved) << "step " << i;
    EXPECT_EQ(q->Number, step.number) << "step " << i;
    EXPECT_EQ(q->PositionState, step.position) << "step " << i;
    ++i;
  }
  EXPECT_EQ(q->GetID(), Questions[3]);
  // Coming back to the open question must not leave the answer of the question shown before it in
  // the shared object.
  EXPECT_TRUE(q->Answer.isEmpty());

  // of two answered questions with the greatest number the first counts as the last
  TEsQuestionResultTable* table = calc->QuestionResults();
  // The numbers in the table are now 1, 2, 3, 3. The row at index 2 is the first with the greatest
  // number and must win over the added one.
  auto* twin = static_cast<TEsQuestionResult*>(table->Items()->AddItem());
  twin->Number = 3;
  EXPECT_EQ(calc->FindLastQuestionResult(), table->Result(2));
  // The number -1, which the current question carries, finds the last answered row and not
  // nothing.
  EXPECT_EQ(calc->FindQuestionResult(-1), table->Result(2));
}

TEST_F(EsTest, CalculatorValuesReachTheServerWhole) {
  EsPtr calc = MakeAnswered(kvEsFsrCode, T("калькулятор"));
  TkvDynArray values;
  // An apostrophe, a backslash, dollar signs, a statement end, a comment mark and a line break
  // would each change a statement if the value were pasted into it unescaped. The value read back
  // must equal this text exactly.
  const QString tricky = QStringLiteral("O'Brien \\ $$ 'x'); DROP TABLE t; --\r\nконец");
  // AddValue takes the value first and the id second. The query below finds the text under k1.
  values.AddValue(tricky, QStringLiteral("k1"));
  values.AddValue(QStringLiteral("2"), QStringLiteral("k'2"));
  SaveCalculatorConfig(calc->ID(), QString(), QString(), nullptr, values);
  // The empty transaction id and system name must be stored as NULL. An empty string would pass
  // through coalesce unchanged and the result would not read NULLNULL.
  EXPECT_EQ(Q(QStringLiteral("SELECT coalesce(tid::text, 'NULL') || coalesce(system_name, 'NULL') FROM "
                             "sh_knowledge_base.tbl_config WHERE id_calc = '%1'")
                  .arg(calc->ID())),
            QStringLiteral("NULLNULL"));
  EXPECT_EQ(Q(QStringLiteral("SELECT value FROM sh_knowledge_base.tbl_values_by_id WHERE id_calc = '%1' AND id_value "
                             "= 'k1'")
                  .arg(calc->ID())),
            tricky);
  // One id contains an apostrophe, and the other entry is empty and matches none of the stored
  // values. Of the two values k1 is left, hence the count of 1.
  const QStringList drop = {QStringLiteral("k'2"), QString()};
  SaveCalculatorConfig(calc->ID(), QString(), calc->SystemName(), &drop, TkvDynArray());
  EXPECT_EQ(CountOf(QStringLiteral("sh_knowledge_base.tbl_values_by_id"), QStringLiteral("id_calc"), calc->ID()),
            QStringLiteral("1"));
  // A calculation id is required: an empty one raises an exception.
  EXPECT_THROW(SaveCalculatorConfig(QString(), QString(), QString(), nullptr, values), Exception);
}

TEST_F(EsTest, ReportModeComesFromItsParameterOnceThereAreResults) {
  // The variable has a fixed id and may be in the database already, in which case the insert does
  // nothing and the existing row is used.
  Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (id, name, description, data_type, "
                   "user_visible) VALUES ('%1', 'report_mode', 'Режим отчёта', 'INTEGER', false) ON CONFLICT (id) DO "
                   "NOTHING RETURNING id")
        .arg(kvEsParamReportMode));
  EsPtr calc = MakeAnswered(kvEsFsrCode, T("отчёт"));
  EXPECT_FALSE(calc->HasReportParam());
  calc->StartCalculation();
  struct Case {
    const char* value;  // null: no parameter
    bool has;
    bool isNull;
    int mode;
  };
  // Presence and readability are separate: x counts as a parameter but gives a null mode, while a
  // missing one gives null and HasReportParam false. Blanks around a number are ignored, so 1 with
  // blanks on both sides gives 1.
  for (const Case& c : {Case{nullptr, false, true, 0}, Case{"2", true, false, 2}, Case{"x", true, true, 0},
                        Case{" 1 ", true, false, 1}}) {
    SCOPED_TRACE(c.value ? c.value : "none");
    // Removes the value of the previous case, so that the null case really has none and the others
    // have a single one.
    Q(QStringLiteral("DELETE FROM sh_knowledge_base.tbl_values_c WHERE id_calc = '%1' RETURNING 1").arg(calc->ID()));
    if (c.value)
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES ('%1', '%2', "
                       "'%3') RETURNING id")
            .arg(calc->ID(), kvEsParamReportMode, QLatin1String(c.value)));
    // The values were changed behind the object's back in SQL, so it has to read them again before
    // its mode is checked.
    calc->Reload(false);
    ASSERT_TRUE(Settle(calc.get()));
    EXPECT_EQ(calc->HasReportParam(), c.has);
    EXPECT_EQ(calc->ReportMode().IsNull(), c.isNull);
    if (!c.isNull) {
      EXPECT_EQ(calc->ReportMode().Value(), c.mode);
    }
  }
}

TEST_F(EsTest, StartIsRefusedWhileQuestionsAreOpenAndAHeldCalculationStaysQueued) {
  // saved after one answer of four: the server refuses the start, nothing changes
  EsPtr open = BeginNew(kvEsFsdCode);
  Answer(open.get(), QStringLiteral("текст"));
  open->SetName(T("не закончен"));
  open->Save(false);
  ASSERT_TRUE(Settle(open.get()));
  EXPECT_TRUE(open->HasNextQuestion());
  // Unlike the refused edit above, a refused start throws to the caller. The failure after the
  // call catches the case in which no exception comes.
  try {
    open->StartCalculation();
    ADD_FAILURE() << "the start went through";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Имеются вопросы без ответов"))) << e.Message().toStdString();
  }
  EXPECT_EQ(Q(QStringLiteral("SELECT coalesce(id_last_status, 0) FROM sh_computing.tbl_kv_files WHERE id = '%1'")
                  .arg(open->ID())),
            QStringLiteral("0"));

  // held by the stand-in: queued, no results until released
  EsPtr held = MakeAnswered(kvEsFsapCode, T("ждёт"));
  Q(QStringLiteral("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('%1') RETURNING 1").arg(held->ID()));
  held->StartCalculation();
  held->Reload(false);
  ASSERT_TRUE(Settle(held.get()));
  EXPECT_EQ(held->StatusValue(), 1);
  EXPECT_FALSE(held->HasResultPage());
  EXPECT_TRUE(held->BuildResultHtml().isEmpty());
  int status = -1;
  TkvQuery query(nullptr, FConnection.get());
  // Asks for the status through a query of its own, without reloading the calculation. The
  // variable starts at -1, so the 1 must have been set by this call.
  ASSERT_TRUE(held->QueryStatus(&query, status));
  EXPECT_EQ(status, 1);
}
