// Queries against the stand-in server: templates and preludes, error codes, typed
// reading of results, the cursor and the reporting paths.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <memory>
#include <unistd.h>

#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_useraccess.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"

namespace {

using kvtest::ErrorOf;

// Each test gets a connection of its own and one query on it, both built after the server fixture
// is ready and taken down before it. Nothing is connected by hand: the first statement a test runs
// opens the link, so a test can still change the connection's settings before that.
class QueryTest : public kvtest::DbTest {
protected:
  // The base set-up may skip the test or fail it. Both members then stay null, which is harmless
  // because the test body does not run and TearDown only resets them.
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The process id keeps the names of test processes running side by side apart.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-query-%1").arg(getpid()));
    FQuery = std::make_unique<TkvQuery>(nullptr, FConnection.get());
  }
  void TearDown() override {
    // The query goes first: it was built on a bare pointer to the connection and must not outlive
    // it.
    FQuery.reset();
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }

  // Declared before the query, so that member destruction, which runs in reverse order, also takes
  // the query down first.
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvQuery> FQuery;
};

TEST_F(QueryTest, PreludeAndTemplateVariablesReachTheServerInOneText) {
  // The two names differ in case on purpose: $client_ip$ is set here and the template below asks
  // for $CLIENT_IP$, so the lookup has to ignore case. The values go in bare, as the template has
  // its own quotes around them.
  FConnection->SetVariable(QStringLiteral("$USER_ID$"), QStringLiteral("42"));
  FConnection->SetVariable(QStringLiteral("$client_ip$"), QStringLiteral("10.0.0.7"));
  // The connection's variables fill a parsed template; the rest by the caller.
  TSQLTemplateParser parser(
      QStringLiteral("SET var.oper_id_user='$USER_ID$';SET var.oper_ip = '$CLIENT_IP$'; SET var.oper_key_ff='FF_FILES';"
                     "SELECT current_setting('var.oper_id_user', true) AS u, current_setting('var.oper_ip', true) AS ip,"
                     " current_setting('var.oper_key_ff', true) AS ff, $VALUE$ AS v;"));
  // Next stops at one variable after another. ReplaceFrom fills those the connection knows and
  // returns false for the rest, here only $VALUE$. That one stands unquoted in the template, so
  // its replacement must be a whole SQL literal, with the apostrophes and the backslash escaped.
  while (parser.Next())
    if (!parser.ReplaceFrom(FConnection->Variables())) parser.Replace(QuoteSQLString(QStringLiteral("Ёлка 'и' \\")));
  ASSERT_TRUE(FQuery->ExecSQL(parser.GetResult()));
  // The text holds three SET statements and a SELECT; the result kept is that of the last one.
  EXPECT_EQ(FQuery->RecordCount(), 1);
  EXPECT_EQ(FQuery->GetString(QStringLiteral("u")), QStringLiteral("42"));
  EXPECT_EQ(FQuery->GetString(QStringLiteral("ip")), QStringLiteral("10.0.0.7"));
  EXPECT_EQ(FQuery->GetString(QStringLiteral("ff")), QStringLiteral("FF_FILES"));
  EXPECT_EQ(FQuery->GetString(QStringLiteral("v")), QStringLiteral("Ёлка 'и' \\"));

  // The prelude constants with ReplaceSQLVariable.
  QString sql = sqlPreludeOperUser + sqlPreludeOperKeyFF + QStringLiteral("SELECT current_setting('var.oper_id_user') AS u, current_setting('var.oper_key_ff') AS k");
  // The values differ from those above, 7 against 42 and FF_CGE_EDIT against FF_FILES, so a
  // setting left in the session by the first text cannot pass for this one's.
  sql = ReplaceSQLVariable(sql, sqlvOperUserID, QStringLiteral("7"));
  sql = ReplaceSQLVariable(sql, sqlvOperKeyFF, QStringLiteral("FF_CGE_EDIT"));
  ASSERT_TRUE(FQuery->ExecSQL(sql));
  EXPECT_EQ(FQuery->GetString(QStringLiteral("u")), QStringLiteral("7"));
  EXPECT_EQ(FQuery->GetString(QStringLiteral("k")), QStringLiteral("FF_CGE_EDIT"));
}

TEST_F(QueryTest, ExecValuesSendsTheFieldLiteralsAndClosesTheFieldsAfterwards) {
  // The order of these calls matters: the literals replace $VALUES$ by position, and the names t,
  // i, d, b, n come back only through the alias list of the statement. A field added here needs
  // its alias at the same place there.
  TkvDBFields* f = FQuery->Fields();
  f->SetText(QStringLiteral("t"), QStringLiteral("O'Brien a\\b Щ"));
  f->SetInteger(QStringLiteral("i"), kvInt(-5));
  f->SetDouble(QStringLiteral("d"), kvDouble(2.5));
  f->SetBoolean(QStringLiteral("b"), true);
  // A null QString is sent as SQL NULL, not as an empty text; IsNull below depends on it.
  f->SetText(QStringLiteral("n"), QString());
  ASSERT_TRUE(FQuery->ExecValues(QStringLiteral("SELECT * FROM (VALUES ($VALUES$)) AS x(t, i, d, b, n)")));
  EXPECT_EQ(FQuery->GetString(QStringLiteral("t")), QStringLiteral("O'Brien a\\b Щ"));
  EXPECT_EQ(FQuery->GetInt(QStringLiteral("i")), kvInt(-5));
  EXPECT_EQ(FQuery->GetDouble(QStringLiteral("d")), kvDouble(2.5));
  EXPECT_TRUE(FQuery->GetBool(QStringLiteral("b")));
  EXPECT_TRUE(FQuery->IsNull(QStringLiteral("n")));
  // The next statement closes the query, which frees the parameter fields.
  ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral("SELECT 1 AS one")));
  EXPECT_EQ(FQuery->Fields()->Count(), 0);
}

TEST_F(QueryTest, ServerErrorsCarryingARegisteredCodeBecomeItsText) {
  FConnection->AddErrorText(QStringLiteral("INCORRECT_CALC"), QStringLiteral("Во время работы с расчётом в БД произошла ошибка."));
  FConnection->AddErrorText(QStringLiteral("CALC_CHANGE_DENIED"), QStringLiteral("Расчет не может быть изменен."));
  // The argument is put in with its SQL quotes. The user id set in front comes back in the
  // server's message, which is how the raw text further down names user 5.
  const QString raise = QStringLiteral("SET var.oper_id_user = '5'; SELECT sh_systems.fn_kv_raise_error(%1)");
  EXPECT_EQ(ErrorOf([&] { FQuery->ExecSQL(raise.arg(QStringLiteral("'CALC_CHANGE_DENIED'"))); }),
            QStringLiteral("Расчет не может быть изменен."));
  // A failed statement leaves no result behind, so the query counts as closed.
  EXPECT_FALSE(FQuery->Active());
  // Two codes: the one registered first, not the one first in the message.
  EXPECT_EQ(ErrorOf([&] { FQuery->ExecSQL(raise.arg(QStringLiteral("'CALC_CHANGE_DENIED INCORRECT_CALC'"))); }),
            QStringLiteral("Во время работы с расчётом в БД произошла ошибка."));
  // Unregistered and differently cased codes pass through with libpq's text.
  const QString raw = ErrorOf([&] { FQuery->ExecSQL(raise.arg(QStringLiteral("'calc_change_denied'"))); });
  // The lower-case code does not match the registered CALC_CHANGE_DENIED: codes are compared with
  // regard to case.
  EXPECT_TRUE(raw.contains(QStringLiteral("Отказ для пользователя 5: calc_change_denied"))) << raw.toStdString();
  // libpq ends its messages with a line break, which has to be cut off before the text is shown.
  EXPECT_FALSE(raw.endsWith(QLatin1Char('\n')));

  // With OnError: reported, false, nothing raised; the query stays usable.
  QString reported;
  QObject* sender = nullptr;
  // Setting a handler changes how ExecSQL fails: up to here it raised, from here on it calls the
  // handler and returns false, so callers must look at the result.
  FQuery->OnError = [&](QObject* s, const QString& text) {
    sender = s;
    reported = text;
  };
  EXPECT_FALSE(FQuery->ExecSQL(raise.arg(QStringLiteral("'CALC_CHANGE_DENIED'"))));
  EXPECT_EQ(reported, QStringLiteral("Расчет не может быть изменен."));
  EXPECT_EQ(sender, FQuery.get());
  EXPECT_FALSE(FQuery->Active());
  EXPECT_TRUE(FQuery->ReportLastError());
  EXPECT_TRUE(FQuery->ExecSQL(QStringLiteral("SELECT 1 AS one")));
}

TEST_F(QueryTest, TheProgramsErrorTableMapsServerRefusals) {
  // The program's whole table is loaded, not just the code under test, so an entry registered
  // earlier that also matched this message would win and show up here.
  for (const auto& [code, text] : KvServerErrorTexts()) FConnection->AddErrorText(code, text);
  const QString message = ErrorOf([&] { FQuery->ExecSQL(QStringLiteral("SELECT sh_systems.fn_kv_raise_error('TOO_MANY_REPORTS')")); });
  EXPECT_EQ(message, QStringLiteral("Вы можете заказать максимум 3 отчёта!\nУдалите ненужный отчёт и повторите попытку."));
}

// A server error no code names reads first as a Russian sentence chosen by its SQLSTATE,
// libpq's text below it; the server's own Russian refusals stay as they are.
TEST_F(QueryTest, ServerErrorsWithoutACodeReadFirstInRussianWithTheServerTextBelow) {
  const std::string schema = OwnSchema("kvtest_query_errors");
  // The one table provokes three of the refusals below: UNIQUE for the repeated name, CHECK for
  // heat -1, NOT NULL for the missing name. The other two cases fail on the SELECT itself.
  Scalar("CREATE TABLE " + schema + ".t (name text NOT NULL UNIQUE, heat int CHECK (heat >= 0))");
  // This row is what the first case collides with.
  Scalar("INSERT INTO " + schema + ".t VALUES ('Торф', 10)");
  const QString table = QString::fromStdString(schema + ".t");
  // Each case holds the statement, the Russian sentence expected on the first line and a piece of
  // the server's text expected below it. Those pieces are in English, so the session's server
  // messages must be English too.
  const struct {
    const char* sql;
    const char* first;
    const char* server;
  } cases[] = {
      {"INSERT INTO %1 VALUES ('Торф', 1)", "Такая запись уже есть на сервере: значение должно быть уникальным.",
       "duplicate key value violates unique constraint"},
      {"INSERT INTO %1 VALUES ('Бумага', -1)", "Значение не прошло проверку на сервере.", "violates check constraint"},
      {"INSERT INTO %1 VALUES (NULL, 1)", "Не заполнено обязательное значение.", "violates not-null constraint"},
      {"SELECT 'x'::int FROM %1", "Сервер не принял значение: неверный формат или значение вне допустимых пределов.",
       "invalid input syntax"},
      {"SELECT nothing FROM %1", "Ошибка в запросе к серверу.", "column \"nothing\" does not exist"},
  };
  for (const auto& c : cases) {
    const QStringList lines =
        ErrorOf([&] { FQuery->ExecSQL(QString::fromUtf8(c.sql).arg(table)); }).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << c.sql;
    EXPECT_EQ(lines[0], QString::fromUtf8(c.first)) << c.sql;
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("ERROR:"))) << lines[1].toStdString();
    // The first line is left out of the search, so the server's wording must really stand below
    // the sentence and not in it.
    EXPECT_TRUE(lines.mid(1).join('\n').contains(QString::fromUtf8(c.server))) << lines.join('\n').toStdString();
  }
  // the server's own Russian refusal as it was
  const QString own = ErrorOf([&] { FQuery->ExecSQL(QStringLiteral("DO $$BEGIN RAISE EXCEPTION 'Нет данных'; END$$")); });
  EXPECT_TRUE(own.startsWith(QStringLiteral("ERROR:  Нет данных"))) << own.toStdString();

  // the connection lost under the statement
  ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral("SELECT pg_backend_pid() AS pid")));
  // The process id has to be read now, as the next statement replaces this result.
  const std::string pid = FQuery->GetString(QStringLiteral("pid")).toStdString();
  // The backend is ended from another session, so the query learns of it only when it sends its
  // next statement.
  AdminScalar("SELECT pg_terminate_backend(" + pid + ")::text");
  const QStringList lost = ErrorOf([&] { FQuery->ExecSQL(QStringLiteral("SELECT 1 AS one")); }).split('\n');
  EXPECT_EQ(lost[0], QStringLiteral("Связь с сервером прервана. Проверьте подключение к сети и повторите действие."))
      << lost.join('\n').toStdString();
  // The cause is still given below the sentence, as with the other errors.
  EXPECT_GE(lost.size(), 2);
}

TEST_F(QueryTest, TypedGettersReadTheServerTexts) {
  // One row with 18 columns, most of them of a different type, serves all the checks below. Some
  // of those go by position (i is 0, txt is 8, dt is 12), so a column added in the middle shifts
  // them.
  ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral(
      "SELECT 7::int4 AS i, (-2)::int2 AS s, 9000000000::int8 AS b, 2.5::float8 AS d, 'NaN'::numeric AS nan,"
      " true AS t, false AS f, NULL::int AS nul, 'Привет'::varchar AS txt, '{\"a\":1}'::json AS js,"
      " '2021-03-04 05:06:07.123'::timestamp AS ts, '2021-03-04 05:06:07+03'::timestamptz AS tz,"
      " '2020-12-31'::date AS dt, '\\x0aff'::bytea AS bin, 'b3c1e6d2-1111-4a4a-9b9b-0123456789ab'::uuid AS id,"
      " '10.0.0.1'::inet AS ip, '12:30'::time AS tm, 'x'::text AS plain")));
  TkvQuery& q = *FQuery;
  EXPECT_EQ(q.GetInt(QStringLiteral("i")), kvInt(7));
  EXPECT_EQ(q.GetInt(QStringLiteral("s")), kvInt(-2));
  // 9000000000 is above 2147483647, so a reading through 32 bits would show.
  EXPECT_EQ(q.GetInt64(QStringLiteral("b")), kvInt64(9000000000LL));
  EXPECT_EQ(q.GetDouble(QStringLiteral("d")), kvDouble(2.5));
  // NaN is neither null nor an error: it reads as 1e300 from the double getter and as 2147483647
  // from both integer getters, the 64-bit one included. A caller cannot tell these from real
  // numbers of the same size.
  EXPECT_EQ(q.GetDouble(QStringLiteral("nan")).Value(), 1e300);
  EXPECT_EQ(q.GetInt(QStringLiteral("nan")).Value(), 2147483647);
  EXPECT_EQ(q.GetInt64(QStringLiteral("nan")).Value(), 2147483647);
  EXPECT_TRUE(q.GetBool(QStringLiteral("t")));
  EXPECT_FALSE(q.GetBool(QStringLiteral("f")));
  // Null and false read alike here; only IsNull tells them apart.
  EXPECT_FALSE(q.GetBool(QStringLiteral("nul")));
  EXPECT_TRUE(q.IsNull(QStringLiteral("nul")));
  EXPECT_TRUE(q.GetInt(QStringLiteral("nul")).IsNull());
  EXPECT_TRUE(q.GetDouble(QStringLiteral("nul")).IsNull());
  EXPECT_EQ(q.GetString(QStringLiteral("nul")), QString());
  EXPECT_EQ(q.GetString(QStringLiteral("txt")), QStringLiteral("Привет"));
  EXPECT_EQ(q.GetString(QStringLiteral("TXT")), QStringLiteral("Привет"));  // unquoted names fold

  // ...Def getters: missing column gives the default; null as the table says.
  EXPECT_EQ(q.GetIntDef(QStringLiteral("nul"), kvInt(11)), kvInt(11));
  EXPECT_EQ(q.GetIntDef(QStringLiteral("missing"), kvInt(12)), kvInt(12));
  EXPECT_TRUE(q.GetDoubleDef(QStringLiteral("nul"), kvDouble(3.0)).IsNull());
  EXPECT_EQ(q.GetDoubleDef(QStringLiteral("missing"), kvDouble(3.0)), kvDouble(3.0));
  const kvBool nullBool = q.GetBoolDef(QStringLiteral("nul"), kvBool(true));
  EXPECT_FALSE(nullBool.IsNull());
  EXPECT_FALSE(nullBool.Value());
  EXPECT_TRUE(q.GetBoolDef(QStringLiteral("missing"), kvBool(true)).Value());
  EXPECT_EQ(q.GetStringDef(QStringLiteral("missing"), QStringLiteral("def")), QStringLiteral("def"));
  EXPECT_TRUE(q.FieldExists(QStringLiteral("ts")));
  EXPECT_FALSE(q.FieldExists(QStringLiteral("missing")));
  // Without a default a missing column raises an error, so optional columns need FieldExists or a
  // Def getter.
  EXPECT_EQ(ErrorOf([&] { q.GetString(QStringLiteral("missing")); }), QStringLiteral("Неизвестное имя поля 'missing'."));

  const TkvTimeStamp ts = q.GetTimestamp(QStringLiteral("ts"));
  EXPECT_EQ(TimeStampToText(ts), QStringLiteral("2021-03-04 05:06:07.123000"));
  // The fraction .123 of a second is kept as 123000 microseconds.
  EXPECT_EQ(ts.Microseconds, 123000u);
  // A timestamp with a zone is refused, although GetFieldType gives it the same code as a plain
  // one.
  EXPECT_NE(ErrorOf([&] { q.GetTimestamp(QStringLiteral("tz")); }), QStringLiteral("<no error>"));
  EXPECT_TRUE(IsEmptyTimeStamp(q.GetTimestamp(QStringLiteral("nul"))));
  // GetDate takes a timestamp as well and keeps its time of day; a plain date reads as midnight.
  EXPECT_EQ(DateTimeToText(q.GetDate(QStringLiteral("ts"))), QStringLiteral("04.03.2021 05:06:07"));
  EXPECT_EQ(DateTimeToText(q.GetDate(QStringLiteral("dt"))), QStringLiteral("31.12.2020 00:00:00"));
  // Zero stands both for null and, on the next line, for a text that is no date.
  EXPECT_EQ(q.GetDate(QStringLiteral("nul")), 0.0);
  EXPECT_EQ(q.GetDate(QStringLiteral("txt")), 0.0);  // no date: 0

  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  EXPECT_TRUE(q.GetBinary(QStringLiteral("bin"), &bytes));
  EXPECT_EQ(bytes.data(), QByteArray::fromHex("0aff"));
  // A null value or a missing device gives false, while a column of another type raises an error.
  EXPECT_FALSE(q.GetBinary(QStringLiteral("nul"), &bytes));
  EXPECT_FALSE(q.GetBinary(QStringLiteral("bin"), nullptr));
  EXPECT_EQ(ErrorOf([&] { q.GetBinary(QStringLiteral("txt"), &bytes); }),
            QStringLiteral("Поле 'txt' не является полем бинарных даных."));

  // Several server types share a code: numeric reads as double, json and varchar as text, and both
  // kinds of timestamp as one.
  struct TypeCase {
    const char* Column;
    uint8_t Code;
  } types[] = {{"i", kvftInteger}, {"s", kvftSmallInt},  {"b", kvftBigInt},  {"d", kvftDouble}, {"nan", kvftDouble},
               {"t", kvftBoolean}, {"txt", kvftText},    {"js", kvftText},   {"ts", kvftTimeStamp},
               {"tz", kvftTimeStamp}, {"dt", kvftDate},  {"bin", kvftBytea}, {"id", kvftUUID},  {"ip", kvftInet},
               {"tm", kvftTime},   {"plain", kvftText}};
  for (const TypeCase& tc : types)
    EXPECT_EQ(q.GetFieldType(q.FieldIndex(QString::fromLatin1(tc.Column), true)), tc.Code) << tc.Column;
  // The valid indexes here are 0 to 17.
  EXPECT_EQ(ErrorOf([&] { q.GetFieldType(99); }), QStringLiteral("Индекс 99 выходит за пределы границ."));

  // GetFieldNames appends to the list and does not clear it: one entry kept and 18 columns make
  // 19, and column 0 stands at index 1.
  QStringList names{QStringLiteral("kept")};
  q.GetFieldNames(names);
  EXPECT_EQ(names.size(), 19);
  EXPECT_EQ(names[0], QStringLiteral("kept"));
  EXPECT_EQ(names[1], QStringLiteral("i"));
  QStringList values;
  q.GetRowValues(values);
  // This list began empty, so its index is the column's own: 8 is txt.
  EXPECT_EQ(values[8], QStringLiteral("Привет"));
  EXPECT_EQ(values[12], QStringLiteral("2020-12-31"));  // ISO, whatever the DMY order
}

TEST_F(QueryTest, CursorWalksTheRowsFromRowZero) {
  ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral("SELECT n FROM generate_series(1, 3) AS n")));
  // The cursor stands on the first row as soon as the statement has run, so a loop reads before it
  // calls Next.
  EXPECT_EQ(FQuery->RecNo(), 0);
  EXPECT_EQ(FQuery->RecordCount(), 3);
  QList<int> seen;
  while (!FQuery->Eof()) {
    seen.append(FQuery->GetInt(QStringLiteral("n")).Value());
    FQuery->Next();
  }
  EXPECT_EQ(seen, QList<int>({1, 2, 3}));
  EXPECT_FALSE(FQuery->Next());
  EXPECT_TRUE(FQuery->IsNull(QStringLiteral("n")));  // past the end: no value
  // Positions count from zero, so 1 is the row with value 2. Setting it also brings the cursor
  // back from past the end.
  FQuery->SetRecNo(1);
  EXPECT_EQ(FQuery->GetInt(QStringLiteral("n")), kvInt(2));
  // With three rows only 0 to 2 can be set; the place past the end is reached through Next alone.
  EXPECT_EQ(ErrorOf([&] { FQuery->SetRecNo(3); }),
            QStringLiteral("Позиция курсора 3 выходит за допустимые границы."));

  // A result without rows is still a result: the query is active and at its end at once, unlike a
  // closed one.
  ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral("SELECT 1 AS n WHERE false")));
  EXPECT_TRUE(FQuery->Active());
  EXPECT_EQ(FQuery->RecordCount(), 0);
  EXPECT_TRUE(FQuery->Eof());
  EXPECT_FALSE(FQuery->Next());

  // A query reads only; the writing mode belongs to other data sets.
  EXPECT_EQ(ErrorOf([&] { FQuery->Append(); }), QStringLiteral("Набор данных не находится в режиме создания таблицы"));
  EXPECT_EQ(ErrorOf([&] { FQuery->FindField(QString(), false); }), QStringLiteral("Неизвестное имя поля ''."));

  // Closing changes the answers: Append now complains of the inactive query before it looks at the
  // mode, and the getters have a message of their own.
  FQuery->Close();
  EXPECT_EQ(ErrorOf([&] { FQuery->Next(); }), QStringLiteral("Объект не активен"));
  EXPECT_EQ(ErrorOf([&] { FQuery->Append(); }), QStringLiteral("Объект не активен"));
  EXPECT_EQ(ErrorOf([&] { FQuery->GetString(QStringLiteral("n")); }), QStringLiteral("Отсутствует результат запроса."));
}

TEST_F(QueryTest, EmptyTextsCommandsAndTheSQLList) {
  // An empty text counts as done, while one with only a comment returns false; neither raises an
  // error.
  EXPECT_TRUE(FQuery->ExecSQL(QString()));
  EXPECT_FALSE(FQuery->ExecSQL(QStringLiteral("-- only a comment")));
  EXPECT_TRUE(FQuery->ExecSQL(QStringLiteral("CREATE TEMP TABLE kv_q (n int)")));
  // A command that returns no rows leaves the query active too.
  EXPECT_TRUE(FQuery->Active());
  EXPECT_EQ(FQuery->Status(), PGRES_COMMAND_OK);

  // Open runs the SQL list and refuses an empty one, where ExecSQL accepts an empty text.
  EXPECT_EQ(ErrorOf([&] { FQuery->Open(); }), QStringLiteral("Не указана SQL строка."));
  // The lines must be joined with line breaks. Joined with spaces, the comment would swallow the
  // last line and column m would be missing.
  FQuery->SQL() << QStringLiteral("SELECT") << QStringLiteral("  2 AS n -- comment to the end of the line")
                << QStringLiteral("  , 3 AS m");
  ASSERT_TRUE(FQuery->Open());
  EXPECT_EQ(FQuery->GetInt(QStringLiteral("m")), kvInt(3));
  FQuery->SetSQL(nullptr);
  EXPECT_TRUE(FQuery->SQL().isEmpty());
}

TEST_F(QueryTest, MissingConnectionOrHandleAndTheStatementLog) {
  TkvQuery detached;
  EXPECT_EQ(ErrorOf([&] { detached.ExecSQL(QStringLiteral("SELECT 1")); }),
            QStringLiteral("Не установлен объект подключения."));
  // No statement has run on this connection yet, so there is no link, and with AutoConnect off the
  // query may not open one.
  FQuery->AutoConnect = false;
  EXPECT_EQ(ErrorOf([&] { FQuery->ExecSQL(QStringLiteral("SELECT 1")); }),
            QStringLiteral("Отсутствует подключение к базе данных."));
  FQuery->AutoConnect = true;

  QStringList logged;
  // The log gets the statement's text as sent, including the BEGIN and ROLLBACK that the
  // transaction calls issue themselves.
  FConnection->OnLogQuery = [&](TkvCustomQuery* query, const QString& sql) {
    EXPECT_EQ(query, FQuery.get());
    logged << sql;
  };
  FQuery->ExecSQL(QStringLiteral("SELECT 1"));
  FQuery->StartTransaction();
  FQuery->Rollback();
  EXPECT_EQ(logged, QStringList({QStringLiteral("SELECT 1"), QStringLiteral("BEGIN"), QStringLiteral("ROLLBACK")}));
  // Each statement releases the handle it used.
  EXPECT_EQ(FConnection->FindHandle(0, nullptr)->UseCount, 0);
}

TEST_F(QueryTest, ApplicationNameReachesTheServerAndMayBeLeftOut) {
  // The spaces, quotes and backslash would break or change the name if it were passed on without
  // escaping.
  const QString name = QStringLiteral("kv 'quoted' \\ name");
  FConnection->SetApplicationName(name);
  ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral("SELECT current_setting('application_name') AS a")));
  EXPECT_EQ(FQuery->GetString(QStringLiteral("a")), name);
  // The open link still carries the old name; closing it makes the next statement connect anew,
  // without one.
  FConnection->CloseAll();
  FConnection->SetApplicationName(QString());
  ASSERT_TRUE(FQuery->ExecSQL(QStringLiteral("SELECT current_setting('application_name') AS a")));
  EXPECT_EQ(FQuery->GetString(QStringLiteral("a")), QString());
}

TEST_F(QueryTest, TableModificationStampIsATimestamp) {
  const QString sql = ReplaceSQLVariable(sqlTableModDate, sqlvTable, QStringLiteral("sh_test.some_table"));
  ASSERT_TRUE(FQuery->ExecSQL(sql));
  EXPECT_EQ(FQuery->GetFieldType(FQuery->FieldIndex(QStringLiteral("result"), true)), kvftTimeStamp);
  // The type code alone would let a timestamp with a zone through; this getter raises an error on
  // one, so the stamp has to be a plain timestamp.
  const TkvTimeStamp first = FQuery->GetTimestamp(QStringLiteral("result"));
  // Null reads as an empty stamp, and two empty ones could pass the comparison at the end.
  EXPECT_FALSE(IsEmptyTimeStamp(first));
  ASSERT_TRUE(FQuery->ExecSQL(sql));
  EXPECT_EQ(FQuery->GetTimestamp(QStringLiteral("result")), first);  // stable until touched
}

}  // namespace
