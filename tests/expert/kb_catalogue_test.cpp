// The knowledge base's entry point and statement catalogue: the twin tables made once,
// the argument orders of the run calls, the value store's statements carrying any text
// whole, the evaluation of texts, and the constant tables the editors fill lists from.

#include <gtest/gtest.h>

#include <QStringList>

#include "core/kv_exception.h"
#include "core/kv_question.h"
#include "db/kv_query.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_knowledgebase.h"
#include "kb_fixture.h"
#include "support/kv_statement_log.h"

namespace kb_catalogue_test {

using kbtest::KbTest;
using kbtest::NewID;

// Adds nothing to KbTest, whose connection and user it takes over; it only gives these tests a
// suite name of their own.
class KbCatalogue : public KbTest {};

// Runs four kinds of table in two orders of first access, eight rounds in all, because either
// accessor may be the one that creates both tables.
TEST_F(KbCatalogue, EitherAccessorMakesTheTwinPairOnce) {
  struct Pair {
    // Kind only labels a failure. The two functions return the common base type, so one loop can
    // check tables of different classes.
    const char* Kind;
    std::function<T_kv_LabelOwnedTable*(TKnowledgeBase*)> All, Label;
  };
  const Pair pairs[] = {
      {"variables", [](TKnowledgeBase* kb) { return kb->Variables(); },
       [](TKnowledgeBase* kb) { return kb->LabelVariables(); }},
      {"functions", [](TKnowledgeBase* kb) { return kb->Functions(); },
       [](TKnowledgeBase* kb) { return kb->LabelFunctions(); }},
      {"questions", [](TKnowledgeBase* kb) { return kb->Questions(); },
       [](TKnowledgeBase* kb) { return kb->LabelQuestions(); }},
      {"solutions", [](TKnowledgeBase* kb) { return kb->ExpertSolutions(); },
       [](TKnowledgeBase* kb) { return kb->LabelExpertSolutions(); }},
  };
  for (const Pair& pair : pairs) {
    for (const bool labelFirst : {false, true}) {
      SCOPED_TRACE(std::string(pair.Kind) + (labelFirst ? " label first" : " all first"));
      // Drops the tables made by the round before; otherwise the second order would find the pair
      // already there and test nothing.
      FreeKnowledgeBase();
      TKnowledgeBase* kb = KnowledgeBase();
      T_kv_LabelOwnedTable* first = labelFirst ? pair.Label(kb) : pair.All(kb);
      T_kv_LabelOwnedTable* all = pair.All(kb);
      T_kv_LabelOwnedTable* label = pair.Label(kb);
      // The pointer from the very first call must still be the one its accessor gives after the
      // other has been called: making the twin must not replace it.
      EXPECT_EQ(first, labelFirst ? label : all);
      EXPECT_FALSE(all->LabelMode());
      EXPECT_TRUE(label->LabelMode());
      // Each table points to its counterpart and leaves the link for its own mode null, so a table
      // is never its own twin.
      EXPECT_EQ(all->LabelTwin, label);
      EXPECT_EQ(label->AllItemsTwin, all);
      EXPECT_EQ(all->AllItemsTwin, nullptr);
      EXPECT_EQ(label->LabelTwin, nullptr);
      EXPECT_EQ(pair.All(kb), all);
      EXPECT_EQ(pair.Label(kb), label);
      EXPECT_FALSE(all->GetActive());  // made, never opened
    }
  }
  // Repeated calls give the same object as long as FreeKnowledgeBase is not called between them.
  EXPECT_EQ(KnowledgeBase(), KnowledgeBase());
}

// The next-question call and the function run take their arguments in different orders.
TEST_F(KbCatalogue, RunCallsSendTheirArgumentsInTheServersOrder) {
  const QString run = NewID();
  // a label of the test's own with no question: the run is asked nothing whatever else is
  // on the server (a run without a label would be asked every question there is)
  Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1') RETURNING id").arg(T("пусто")));
  // The run gets the label's name as its own, and this is what ties it to the label without
  // questions.
  Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_file_values_c (id, name) VALUES ('%1', '%2') RETURNING id")
        .arg(run, T("пусто")));
  TkvQuery query(nullptr, FConnection.get());
  // The log starts after the two inserts, so it should hold just the two statements under test.
  kvtest::StatementLog log;
  ExecKnowledgeFunctions(&query, QStringLiteral("test"), run, true);
  // False means there is no question to ask. The question argument may be null, as it is here.
  EXPECT_FALSE(KnowledgeBase()->GetNextQuestion(nullptr, &query, false, QString(), run, QStringLiteral("es_x")));
  // Stops the test before log.Sql is indexed if a statement was not sent.
  ASSERT_EQ(log.Sql.size(), 2);
  // The C++ call passes the kind before the run, while the server function wants run, kind, user
  // and flag. Both values are quoted text, so a swap would not be noticed by the compiler.
  EXPECT_EQ(log.Sql[0], QStringLiteral("SELECT * FROM sh_knowledge_base.fn_function_exec('%1','test','%2',TRUE);")
                            .arg(run, User));
  // Here the user comes after the flag, and the empty string argument is sent as a bare NULL, not
  // as ''.
  EXPECT_EQ(log.Sql[1],
            QStringLiteral("SELECT * FROM sh_knowledge_base.fn_get_next_question('%1','es_x',FALSE,'%2',NULL);")
                .arg(run, User));
}

// A failed fetch leaves the server's message in the question and raises it again.
TEST_F(KbCatalogue, FailedNextQuestionKeepsItsMessageInTheQuestion) {
  T_kv_KBQuestion question;
  question.AfterConstruction();
  // Old content is put in first, so the check for an empty question below cannot pass merely
  // because the object was new.
  question.AlgShow = QStringLiteral("stale");
  TkvQuery query(nullptr, FConnection.get());
  QString raised;
  try {
    // The fifth argument is the run, and its being empty is what makes the fetch fail.
    KnowledgeBase()->GetNextQuestion(&question, &query, true, QString(), QString(), QStringLiteral("test"));
  } catch (const Exception& e) {
    raised = e.Message();
  }
  EXPECT_TRUE(raised.contains(QStringLiteral("Не указан идентификатор расчёта."))) << raised.toStdString();
  // Both ways of reporting must agree: a caller that catches the exception and one that reads the
  // question see the same text.
  EXPECT_EQ(question.ErrorText, raised);
  EXPECT_TRUE(question.IsEmpty());
  // the next fetch clears the stale message
  KnowledgeBase()->GetNextQuestion(&question, &query, true, QString(), NewID(), QStringLiteral("test"));
  // The fetch just above uses a new, valid run id. It must not throw, since nothing catches an
  // exception there.
  EXPECT_TRUE(question.ErrorText.isEmpty());
}

TEST_F(KbCatalogue, ExpertiseAndConfigStatementsNameTheRunFirst) {
  const QString run = NewID();
  EXPECT_EQ(ExpertiseSQL(QStringLiteral("test"), run, true),
            QStringLiteral("SELECT * FROM sh_knowledge_base.fn_expertise_s('%1', 'test','%2', TRUE);").arg(run, User));
  // Both optional arguments are empty and must appear as unquoted NULL; '' would be a different
  // value to the server.
  EXPECT_EQ(KnowledgeConfigSQL(run, QString(), QString()),
            QStringLiteral("SELECT sh_knowledge_base.fn_config_iu('%1', '%2', 'FF_FILES', NULL, NULL);").arg(run, User));
  const QString tid = NewID();
  EXPECT_EQ(KnowledgeConfigSQL(run, tid, QStringLiteral("es_fsr")),
            QStringLiteral("SELECT sh_knowledge_base.fn_config_iu('%1', '%2', 'FF_FILES', '%3', 'es_fsr');")
                .arg(run, User, tid));
  // The exact message is compared, so a plain EXPECT_THROW would not do. ADD_FAILURE catches the
  // case where nothing is thrown.
  try {
    KnowledgeConfigSQL(QString(), tid, QStringLiteral("es_fsr"));
    ADD_FAILURE() << "an empty calculation passed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Не указан идентификатор расчёта."));
  }
  // an id that is no GUID never reaches the text
  for (const QString& bad : {QStringLiteral("x'); DROP TABLE t; --"), QStringLiteral("1 OR 1=1")}) {
    // The bad text is tried in each id position. In the last call the run is valid, so only the
    // second id can cause the exception.
    EXPECT_THROW(ExpertiseSQL(QStringLiteral("test"), bad, false), Exception) << bad.toStdString();
    EXPECT_THROW(KnowledgeConfigSQL(bad, QString(), QString()), Exception) << bad.toStdString();
    EXPECT_THROW(KnowledgeConfigSQL(run, bad, QString()), Exception) << bad.toStdString();
  }
}

// The calculators store what the user typed: every value comes back whole.
TEST_F(KbCatalogue, StoredValuesComeBackWholeWhateverTheyHold) {
  const QString calc = NewID();
  // The values cover an apostrophe, backslashes, dollar quotes, a line break, a piece of SQL and
  // an empty string: each could end or alter a literal that was built by simple joining.
  const QString values[] = {QStringLiteral("Склад O'Brien"), QStringLiteral("C:\\temp\\n"),
                            QStringLiteral("$$ SELECT 1 $$"), QStringLiteral("строка 1\r\nстрока 2"),
                            QStringLiteral("'); DELETE FROM sh_knowledge_base.tbl_values_by_id; --"), QString()};
  for (const QString& value : values) {
    SCOPED_TRACE(value.toStdString());
    // The key holds quotes and a backslash as well, so key and value are both tested. The hash
    // gives each value a key of its own, which the row count after the loop relies on.
    const QString key = QStringLiteral("KPR 'key' \\ ") + QString::number(qHash(value));
    TkvQuery batch(nullptr, FConnection.get());
    // The delete and set statements are given no calculation, so the configuration statement,
    // which names it, has to come first in the same batch. Deleting before setting makes the new
    // value replace an old one.
    batch.SQL() << KnowledgeConfigSQL(calc, QString(), QStringLiteral("test")) << DeleteValueSQL(key)
                << SetValueSQL(key, value);
    ASSERT_NO_THROW(batch.Open());
    // A text that is not among the values shows that the read really writes its result; starting
    // from an empty string, the last case would pass without any read.
    QString read = QStringLiteral("untouched");
    ASSERT_NO_THROW(ReadKnowledgeValue(calc, QString(), QStringLiteral("test"), read, key));
    // Qt treats a null and an empty string as equal, so this does not tell the two apart for the
    // last value.
    EXPECT_EQ(read, value);
  }
  // Six values must leave six rows. This shows that the empty value is stored as a row too, and
  // that the DELETE inside one of the values was kept as text and not run.
  EXPECT_EQ(Q(QStringLiteral("SELECT count(*) FROM sh_knowledge_base.tbl_values_by_id WHERE id_calc = '%1'").arg(calc)),
            QStringLiteral("%1").arg(std::size(values)));
  // The rows were written under an id made for this test, so removing them by id_calc touches
  // nothing else.
  Scalar("DELETE FROM sh_knowledge_base.tbl_values_by_id WHERE id_calc = '" + calc.toStdString() + "'");
  Scalar("DELETE FROM sh_knowledge_base.tbl_config WHERE id_calc = '" + calc.toStdString() + "'");
  QString result;
  try {
    ReadKnowledgeValue(QString(), QString(), QString(), result, QStringLiteral("k"));
    ADD_FAILURE() << "read without a calculation";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Не указан идентификатор расчёта."));
  }
}

// Text and error are both changed in place by the call, so each case checks the return value, the
// text afterwards and the message.
TEST_F(KbCatalogue, EvaluatingATextGivesTheServersResultOrItsMessage) {
  struct Case {
    QString Text;
    bool Ok;
    QString Result;  // the text afterwards
    QString Error;   // part of the message
  };
  // A quoted literal is evaluated and its doubled apostrophe becomes one; the text that is no
  // expression comes back as it was; a failing text is left unchanged, so the user's input is not
  // lost.
  const Case cases[] = {
      {QString(), true, QString(), QString()},
      {QStringLiteral("'Площадь O''Brien, м²'"), true, QStringLiteral("Площадь O'Brien, м²"), QString()},
      {QStringLiteral("как есть \\ $$"), true, QStringLiteral("как есть \\ $$"), QString()},
      {QStringLiteral("RAISE нет площади"), false, QStringLiteral("RAISE нет площади"), QStringLiteral("нет площади")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    // A new log for each case, so that its being empty speaks of this case alone.
    kvtest::StatementLog log;
    QString text = c.Text;
    // Success has to clear an old message as well as avoid setting a new one.
    QString error = QStringLiteral("stale");
    EXPECT_EQ(EvaluateSQLText(text, error), c.Ok);
    EXPECT_EQ(text, c.Result);
    if (c.Error.isEmpty())
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    else
      EXPECT_TRUE(error.contains(c.Error)) << error.toStdString();
    // Compares two truth values, so it checks both directions: an empty text sends nothing, and
    // any other text sends something.
    EXPECT_EQ(log.Sql.isEmpty(), c.Text.isEmpty());  // an empty text never reaches the server
  }
}

TEST_F(KbCatalogue, ChangingADeployedEntityAsksFirst) {
  QString asked;
  for (const bool answer : {true, false}) {
    // The handler replaces the real question window, so the test never waits for a person. It
    // refers to local variables, which is why the previous handler is put back before the round
    // ends.
    const TkvQuestionHandler previous = SetKvQuestionHandler([&](const QString& text, const QString&) {
      asked = text;
      return answer;
    });
    EXPECT_EQ(ConfirmDeployedChange(), answer);
    SetKvQuestionHandler(previous);
  }
  // Holds the text from the last round, the one answered with no.
  EXPECT_EQ(asked, QStringLiteral("Данная сущность уже внедрена, её изменение может привести к ошибкам которые будут "
                                  "видны всем пользователям. Продолжить сохранение?"));
}

// Uses TEST without the fixture, since these tables are constants and need no database.
TEST(KbConstants, SnippetsAndQuestionTypesFillTheEditorsLists) {
  QStringList names;
  FillFunctionSnippets(&names, false);
  // The whole list is compared, so the order counts too: an editor's list shows the snippets as
  // they are filled in.
  EXPECT_EQ(names, QStringList({"fn_get_bool", "fn_set_bool", "fn_get_int", "fn_set_int", "fn_get_float",
                                "fn_set_float", "fn_get_date", "fn_set_date", "fn_get_text", "fn_set_text",
                                "fn_is_deff", "fn_get_doc_part"}));
  QStringList full;
  FillFunctionSnippets(&full, true);
  ASSERT_EQ(full.size(), 12);
  // Index 7 is fn_set_date in the list of names above; the full form keeps the same order and adds
  // the arguments to be replaced.
  EXPECT_EQ(full[7], QStringLiteral("fn_set_date('$VAR_NAME$', '<значение>')"));
  // A null list must be accepted without a crash; there is no result to check.
  FillFunctionSnippets(nullptr, true);

  QStringList captions;
  FillQuestionTypes(&captions);
  EXPECT_EQ(captions.size(), 15);
  EXPECT_EQ(captions.front(), QStringLiteral("Окно ввода"));
  EXPECT_EQ(captions.back(), QStringLiteral("Сложная форма"));

  // Code is split at the colon into Base and Condition. Caption is the text for the whole code,
  // and is empty when there is none.
  struct TypeCase {
    const char* Code;
    const char* Base;
    const char* Condition;
    QString Caption;
  };
  // "EDIT_INT :  <0 " shows that blanks around both parts are dropped, giving "EDIT_INT" and "<0",
  // though this pair has no caption. A code in small letters keeps them in its base and still
  // finds its caption. The unknown "SLIDER" is its own base, and an empty code gives three empty
  // results.
  const TypeCase types[] = {
      {"EDIT_FLOAT: >=0", "EDIT_FLOAT", ">=0", QStringLiteral("Окно ввода вещественного числа (больше или равно нулю)")},
      {"RADIO_GROUP", "RADIO_GROUP", "", QStringLiteral("Один из многих")},
      {"edit_date", "edit_date", "", QStringLiteral("Окно ввода даты")},
      {"EDIT_INT :  <0 ", "EDIT_INT", "<0", QString()},
      {"SLIDER", "SLIDER", "", QString()},
      {"", "", "", QString()},
  };
  for (const TypeCase& t : types) {
    SCOPED_TRACE(t.Code);
    EXPECT_EQ(QuestionTypeBase(QString::fromUtf8(t.Code)), QString::fromUtf8(t.Base));
    EXPECT_EQ(QuestionTypeCondition(QString::fromUtf8(t.Code)), QString::fromUtf8(t.Condition));
    EXPECT_EQ(QuestionTypeCaption(QString::fromUtf8(t.Code)), t.Caption);
  }
}

}  // namespace kb_catalogue_test
