// The administrator's stored queries against the stand-in server: the list (rows marked
// deleted left out), a query added, edited and deleted through the list's dialog, and the
// run of a typed text: typed result columns, read-only (writes and a second statement
// refused, nothing changed), on a handle of its own behind the wait form, ended by the
// statement timeout and by "Отмена". The rows are the test's own.

#include "admin/kv_fr_queries.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <string>

#include "admin/kv_fr_sqlresulttable.h"
#include "admin/kv_queries.h"
#include "admin/kv_readonlysql.h"
#include "db/kv_query.h"
#include "kv_admin_pages.h"
#include "support/kv_client_session.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_load.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titledsqledit.h"
#include "ui/kv_gridview.h"

namespace queries_test {

using kvtest::ClickCell;
using kvtest::RowOfId;
using kvtest::RunAnswering;
using kvtest::SeenWindow;

// Fixture for the page tests. A test inserts its rows with MakeQuery, opens the page, drives it
// through real clicks and keys, then compares what the page shows with what Scalar and Column read
// straight from the table. Page stays null until OpenPage, so List, Result and Run may be called
// only after it.
class QueriesPageTest : public kvtest::AdminPageTest {
protected:
  // The order matters: the page goes first because it shows the shared table object, then that
  // object, then the stored rows while the base class still holds its connection. Rows are matched
  // by owner or by tag, because some statements here insert a tagged name without an owner. The
  // delete is skipped when set-up got no connection or no administrator.
  void TearDown() override {
    Page.reset();
    delete GetQueriesTable(false);  // the one table of the program keeps rows of this test
    if (FConn && !Admin.isEmpty())
      Scalar("DELETE FROM sh_local_reports.tbl_queries WHERE oper_id_user = '" + Admin.toStdString() +
             "' OR name LIKE '%" + FTag.toStdString() + "%'");
    AdminPageTest::TearDown();
  }
  // Rows the list is expected to show must be inserted before this call, as the tests do: nothing
  // in this fixture reloads the list afterwards.
  void OpenPage() {
    Page = std::make_unique<TFr_kv_queries>();
    Page->resize(1100, 640);
    Page->show();
    Page->Init();
  }
  // A stored query made by the schema owner; its id.
  QString MakeQuery(const QString& name, const QString& sql, int operType = 1) {
    // The arguments are pasted into SQL literals as they are, so a quote inside name or sql must
    // come doubled: ''строка '' in TabPicture is stored as 'строка '. The operType values used
    // here are 1, 2 and 3, and the list test expects a row with 3 to be hidden.
    return QString::fromStdString(Scalar(
        "INSERT INTO sh_local_reports.tbl_queries (oper_id_user, name, description, sql_query, oper_type) VALUES ('" +
        Admin.toStdString() + "', '" + name.toStdString() + "', 'описание', '" + sql.toStdString() + "', " +
        std::to_string(operType) + ") RETURNING id"));
  }
  // The column argument may be any SQL expression over the row, which lets a test compare several
  // fields in one string, such as name || '|' || oper_type. One null operand makes the whole
  // concatenation null, so a nullable field needs coalesce.
  std::string Column(const QString& id, const std::string& column) {
    return Scalar("SELECT " + column + " FROM sh_local_reports.tbl_queries WHERE id = " + id.toStdString());
  }
  TkvGridView* List() const { return Page->QueriesTable->GetGrid(); }
  TkvGridView* Result() const { return Page->ResultTable->TableControl(); }
  // Types the text into the tab's editor and presses the result's refresh button.
  std::vector<SeenWindow> Run(const QString& sql) {
    // SetSQL replaces the editor's whole text, so nothing of an earlier run is mixed in. The click
    // comes back after the run has ended, which is why callers read Errors and Result() right
    // away; the returned windows tell whether the wait form came up.
    Page->SQLEdit->SetSQL(sql);
    return RunAnswering([&] { QTest::mouseClick(Page->ResultTable->BtnRefresh, Qt::LeftButton); });
  }
  QStringList Captions() const {
    QStringList out;
    for (int c = 0; c < Result()->Columns()->Count(); ++c) out << Result()->Columns()->GetItem(c)->Caption();
    return out;
  }
  // Typed key by key (also letters QTest::keyClicks has no key for).
  static void Type(QWidget* w, const QString& text) {
    // The character travels as the event's text with an unknown key code, so Cyrillic needs no key
    // mapping. One event is sent per UTF-16 unit.
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  // With the old text selected, the first typed character replaces it; without that the new text
  // would be added to the old.
  static void Retype(QLineEdit* line, const QString& text) {
    line->selectAll();
    Type(line, text);
  }
  // Gives null when the dialog holds some other editor, so callers assert on the result before
  // using it.
  static TFr_kv_QueryItemEdit* EditorOf(Tkv_DataBaseDialog* d) {
    return qobject_cast<TFr_kv_QueryItemEdit*>(d->Editor());
  }
  // Sessions of the program's role sleeping in the text the test runs. The activity view
  // shows no statement of the role, so the text names its session while it runs (its
  // rollback undoes the name).
  QString SleepSQL() const {
    // Both %1 take the same tag, so the session name and the column caption are unique to this
    // test. The sleep of 120 seconds is longer than the default timeout of one minute, so in these
    // tests the statement can end only by timeout or cancel, not by itself.
    return QStringLiteral("SELECT set_config('application_name', 'slept %1', false), pg_sleep(120) AS \"slept %1\"")
        .arg(FTag);
  }
  // Asks over the program's main connection, which stays usable while the text runs on another
  // one. The PgSleep condition counts a session only while it is really inside pg_sleep, and the
  // tag keeps sleeps of other test runs out of the count.
  int ActiveSleeps() const {
    TkvQuery query(nullptr, KvApplication()->Connection());
    query.ExecSQL(QStringLiteral("SELECT count(*)::int AS n FROM pg_stat_activity WHERE application_name = 'slept %1' "
                                 "AND wait_event = 'PgSleep'")
                      .arg(FTag));
    return query.GetInt(QStringLiteral("n")).Value();
  }
  static bool SawWaitForm(const std::vector<SeenWindow>& seen) {
    for (const SeenWindow& w : seen)
      if (w.Class == QLatin1String("Tj_f_load")) return true;
    return false;
  }

  std::unique_ptr<TFr_kv_queries> Page;
};

TEST_F(QueriesPageTest, ListLeavesOutDeletedRowsAndTheSelectionFillsTheEditor) {
  const QString first = MakeQuery(QStringLiteral("А первый ") + FTag, QStringLiteral("SELECT 1 AS first"));
  const QString second = MakeQuery(QStringLiteral("Б второй ") + FTag, QStringLiteral("SELECT 2 AS second"), 2);
  const QString gone = MakeQuery(QStringLiteral("В удалённый ") + FTag, QStringLiteral("SELECT 3"), 3);
  OpenPage();
  // RowOfId gives -1 for an id that is not in the list, and data rows start at 1 below the header,
  // hence the checks for greater than 0.
  const int row = RowOfId(List(), second);
  ASSERT_GT(row, 0);
  EXPECT_GT(RowOfId(List(), first), 0);
  EXPECT_EQ(RowOfId(List(), gone), -1);
  EXPECT_EQ(kvtest::CellsOfRow(List(), row),
            (QStringList{QStringLiteral("Б второй ") + FTag, QStringLiteral("описание"), QStringLiteral("SELECT 2 AS second")}));

  ClickCell(List(), 1, row);
  EXPECT_EQ(Page->SQLEdit->GetSQL(), QStringLiteral("SELECT 2 AS second"));
  // the editor's text is a scratch copy: the stored query keeps its own
  QTest::keyClicks(Page->SQLEdit->SynEdit(), QStringLiteral(" + 1"));
  EXPECT_NE(Page->SQLEdit->GetSQL(), QStringLiteral("SELECT 2 AS second"));
  // Going to another row and back must reload the stored text: the typed " + 1" is dropped from
  // the editor and, as the Column check shows, never reached the table.
  ClickCell(List(), 1, RowOfId(List(), first));
  EXPECT_EQ(Page->SQLEdit->GetSQL(), QStringLiteral("SELECT 1 AS first"));
  ClickCell(List(), 1, RowOfId(List(), second));
  EXPECT_EQ(Page->SQLEdit->GetSQL(), QStringLiteral("SELECT 2 AS second"));
  EXPECT_EQ(Column(second, "sql_query"), "SELECT 2 AS second");
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// Takes one row through its whole life: refused without a name, added with oper_type 1, edited to
// oper_type 2, viewed with locked fields, and finally gone from the table rather than marked. The
// steps depend on each other, as later ones find the row by the id of the first.
TEST_F(QueriesPageTest, AddedEditedAndDeletedThroughTheListDialog) {
  OpenPage();
  const QString name = QStringLiteral("Отчёт ") + FTag;
  bool openWithoutName = false;
  std::vector<SeenWindow> seen =
      RunAnswering([&] { QTest::mouseClick(Page->QueriesTable->BtnAdd, Qt::LeftButton); }, [&](Tkv_DataBaseDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Добавление запроса"));
        TFr_kv_QueryItemEdit* e = EditorOf(d);
        // Inside a lambda a failed ASSERT leaves only the lambda, not the test. The flags set
        // further down, such as openWithoutName, stay false in that case and fail the test
        // outside.
        ASSERT_NE(e, nullptr);
        Type(e->SQLEdit->SqlEditor(), QStringLiteral("SELECT 'новый' AS t"));
        d->ButtonsYesClick();  // no name: refused by the editor
        // The first confirmation must leave the dialog open, so the same dialog can then be given
        // its name and confirmed again within this one callback.
        openWithoutName = d->isVisible();
        Retype(e->NameEdit->findChild<QLineEdit*>(), name);
        Type(e->DescriptionEdit->Memo(), QStringLiteral("для проверки"));
        d->ButtonsYesClick();
      });
  EXPECT_TRUE(openWithoutName);
  // The id is looked up by the tagged name. An empty result means that the row was not stored, and
  // the assertion then prints the errors the page reported.
  const QString id = QString::fromStdString(
      Scalar("SELECT id FROM sh_local_reports.tbl_queries WHERE name = '" + name.toStdString() + "'"));
  ASSERT_FALSE(id.isEmpty()) << Errors.join('\n').toStdString();
  // host() gives the address without a network mask, so it can be compared with the client's plain
  // address. coalesce keeps a missing address from turning the whole string null, which would hide
  // the other fields in a failure.
  EXPECT_EQ(Column(id, "description || '|' || sql_query || '|' || oper_type || '|' || coalesce(host(oper_ip), '')"),
            "для проверки|SELECT 'новый' AS t|1|" + KvCurrentClientIP().toStdString());
  EXPECT_EQ(QString::fromStdString(Column(id, "oper_id_user")), Admin);
  // the new row's number came back from the server: the row is found by it
  const int row = RowOfId(List(), id);
  ASSERT_GT(row, 0);

  ClickCell(List(), 1, row);
  seen = RunAnswering([&] { QTest::mouseClick(Page->QueriesTable->BtnEdit, Qt::LeftButton); },
                      [&](Tkv_DataBaseDialog* d) {
                        EXPECT_EQ(d->windowTitle(), QStringLiteral("Редактирование запроса"));
                        TFr_kv_QueryItemEdit* e = EditorOf(d);
                        ASSERT_NE(e, nullptr);
                        EXPECT_EQ(e->SQLEdit->GetSQL(), QStringLiteral("SELECT 'новый' AS t"));
                        EXPECT_TRUE(kvtest::Snapshot(d).save(
                            QDir(kvtest::ScreenshotDir()).filePath(QStringLiteral("queries_item_edit.png"))));
                        Retype(e->NameEdit->findChild<QLineEdit*>(), name + QStringLiteral(" 2"));
                        e->SQLEdit->SetSQL(QStringLiteral("SELECT 2 AS t"));
                        d->ButtonsYesClick();
                      });
  // The expected string reads as three fields: the name with its new suffix " 2", the new SQL
  // text, and oper_type, which the edit raised from 1 to 2.
  EXPECT_EQ(Column(id, "name || '|' || sql_query || '|' || oper_type"), (name + QStringLiteral(" 2|SELECT 2 AS t|2")).toStdString());
  ASSERT_GT(RowOfId(List(), id), 0);
  EXPECT_EQ(kvtest::CellsOfRow(List(), RowOfId(List(), id))[0], name + QStringLiteral(" 2"));

  // viewing locks every field
  ClickCell(List(), 1, RowOfId(List(), id));
  // Starts false so that the test also fails when the view dialog never opens and the callback
  // does not run.
  bool locked = false;
  RunAnswering([&] { QTest::mouseClick(Page->QueriesTable->BtnView, Qt::LeftButton); }, [&](Tkv_DataBaseDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Просмотр запроса"));
    TFr_kv_QueryItemEdit* e = EditorOf(d);
    ASSERT_NE(e, nullptr);
    locked = e->NameEdit->GetReadOnly() && e->DescriptionEdit->GetReadOnly() && e->SQLEdit->GetReadOnly();
  });
  EXPECT_TRUE(locked);

  ClickCell(List(), 1, RowOfId(List(), id));
  seen = RunAnswering([&] { QTest::mouseClick(Page->QueriesTable->BtnDelete, Qt::LeftButton); });
  // The count has no condition on oper_type, so a row merely marked as deleted would still be
  // counted and fail here.
  EXPECT_EQ(Count("SELECT count(*) FROM sh_local_reports.tbl_queries WHERE id = " + id.toStdString()), 0);
  EXPECT_EQ(RowOfId(List(), id), -1);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(QueriesPageTest, ResultColumnsAreTypedByTheServerTypeAndCellsCopy) {
  OpenPage();
  std::vector<SeenWindow> seen = Run(QStringLiteral("SELECT 1 AS a, 'x' AS b"));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_TRUE(SawWaitForm(seen));
  ASSERT_EQ(Captions(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  ASSERT_EQ(Result()->Items()->Count(), 1);
  EXPECT_EQ(kvtest::CellsOfRow(Result(), 1), (QStringList{QStringLiteral("1"), QStringLiteral("x")}));

  struct Case {
    const char* Expression;
    TColumnDataType Type;
  };
  // The three integer widths share one column type and float8 has its own. Boolean, timestamp and
  // uuid values are expected as text columns, the same as real text.
  const Case cases[] = {{"1::smallint", cdtInteger}, {"1::integer", cdtInteger}, {"1::bigint", cdtInteger},
                        {"1.5::float8", cdtFloat},   {"true", cdtText},         {"now()", cdtText},
                        {"'x'::text", cdtText},      {"gen_random_uuid()", cdtText}};
  QStringList columns;
  // Builds one statement with the captions c0 to c7, so column i of the result belongs to cases[i]
  // and a failure can name its expression.
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    columns << QString::fromLatin1(cases[i].Expression) + QStringLiteral(" AS c") + QString::number(i);
  Run(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM generate_series(1, 3)"));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  ASSERT_EQ(Result()->Columns()->Count(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    EXPECT_EQ(Result()->Columns()->GetItem(i)->DataType(), cases[i].Type) << cases[i].Expression;
  EXPECT_EQ(Result()->Items()->Count(), 3);

  // single cells are selected; "Копировать" takes the current one, from the start the first
  TkvAction* copy = Page->ResultTable->ActCopy;
  EXPECT_TRUE(Page->ResultTable->BtnCopy->isEnabled());
  // Columns() leaves out the grid's fixed columns, so data column 3, the 1.5::float8 case, sits at
  // FixedCols() + 3. Row 2 is the second of the three generated rows; they hold the same float
  // value.
  ClickCell(Result(), Result()->FixedCols() + 3, 2);  // the float column
  // Makes the action work out its enabled state again for the newly clicked cell before that state
  // is read.
  copy->Update();
  ASSERT_TRUE(copy->isEnabled());
  // Emptied first, so that text left by an earlier copy cannot pass for the result of this click.
  QApplication::clipboard()->clear();
  QTest::mouseClick(Page->ResultTable->BtnCopy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1.5"));

  // a new run starts empty: no columns, nothing to copy
  Run(QStringLiteral("SELECT 1 WHERE false"));
  Page->ResultTable->ClearTable();
  copy->Update();
  EXPECT_FALSE(copy->isEnabled());
}

TEST_F(QueriesPageTest, TextRunsOnAHandleOfItsOwnAndLeavesNoTransaction) {
  OpenPage();
  // This query object stays on the program's main connection. It gives the process id to compare
  // with, and at the end shows that the main session was not switched to read-only.
  TkvQuery main(nullptr, KvApplication()->Connection());
  main.ExecSQL(QStringLiteral("SELECT pg_backend_pid()::text AS pid"));
  const QString mainPid = main.GetString(QStringLiteral("pid"));
  Run(QStringLiteral("SELECT pg_backend_pid()::text AS pid, current_setting('transaction_read_only') AS ro, "
                     "current_setting('statement_timeout') AS timeout"));
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  const QStringList cells = kvtest::CellsOfRow(Result(), 1);
  ASSERT_EQ(cells.size(), 3);
  // A different backend process id proves that the text ran in a server session of its own.
  EXPECT_NE(cells[0], mainPid);
  EXPECT_EQ(cells[1], QStringLiteral("on"));
  // The server prints a time setting in the largest unit that divides it evenly: 60000 ms reads as
  // 1min, while 90000 ms would read as 90s. A change of the default timeout therefore changes this
  // string.
  EXPECT_EQ(cells[2], QStringLiteral("1min"));
  // the main connection is as it was: outside any transaction
  main.ExecSQL(QStringLiteral("SELECT current_setting('transaction_read_only') AS ro"));
  EXPECT_EQ(main.GetString(QStringLiteral("ro")), QStringLiteral("off"));
}

TEST_F(QueriesPageTest, WritesAndASecondStatementAreRefusedAndChangeNothing) {
  const QString id = MakeQuery(QStringLiteral("Цель ") + FTag, QStringLiteral("SELECT 1"));
  const std::string table = "sh_local_reports.tbl_queries";
  const std::string where = " WHERE id = " + id.toStdString();
  // An empty Error means that the statement must pass without any message; otherwise exactly one
  // message is expected and it must contain this text.
  struct Case {
    std::string Sql;
    QString Error;
  };
  const Case cases[] = {
      {"UPDATE " + table + " SET name = 'изменён'" + where, kvreadonlysql::sReadOnly},
      {"DELETE FROM " + table + where, kvreadonlysql::sReadOnly},
      {"SELECT 1; DELETE FROM " + table + where, kvreadonlysql::sOneStatement},
      {"SELECT 1 AS a; UPDATE " + table + " SET name = 'изменён'" + where, kvreadonlysql::sOneStatement},
      {"INSERT INTO " + table + " (name) VALUES ('лишний " + FTag.toStdString() + "')", kvreadonlysql::sReadOnly},
      {"SELECT nextval('sh_local_reports.tbl_queries_id_seq')", kvreadonlysql::sReadOnly},
      {"COMMIT", QString()},  // ends nothing of ours: the bracket is rolled back all the same
      // any other syntax error is the server's own, not taken for a second statement
      {"SELECT FROM WHERE", QStringLiteral("Ошибка выполнения запроса:")},
      {"  \n ", kvreadonlysql::sEmptyText},
  };
  OpenPage();
  const std::string before = Column(id, "name || '|' || sql_query || '|' || oper_type");
  // A sequence step is not undone by a rollback, so comparing rows alone would miss a nextval that
  // got through. The last value is kept here and compared after the loop.
  const std::string sequence = Scalar("SELECT last_value::text FROM sh_local_reports.tbl_queries_id_seq");
  for (const Case& c : cases) {
    // Cleared before each statement, so the count of one error below belongs to this statement
    // alone.
    Errors.clear();
    Run(QString::fromStdString(c.Sql));
    if (c.Error.isEmpty()) {
      EXPECT_TRUE(Errors.isEmpty()) << c.Sql << ": " << Errors.join('\n').toStdString();
    } else {
      ASSERT_EQ(Errors.size(), 1) << c.Sql;
      EXPECT_TRUE(Errors[0].contains(c.Error)) << c.Sql << ": " << Errors[0].toStdString();
    }
    EXPECT_EQ(Result()->Columns()->Count(), 0) << c.Sql;
    EXPECT_EQ(Column(id, "name || '|' || sql_query || '|' || oper_type"), before) << c.Sql;
  }
  // The refused INSERT would have made a row with a new id, which the comparison by id in the loop
  // cannot see, so it is looked for by name.
  EXPECT_EQ(Count("SELECT count(*) FROM sh_local_reports.tbl_queries WHERE name LIKE 'лишний%'"), 0);
  EXPECT_EQ(Scalar("SELECT last_value::text FROM sh_local_reports.tbl_queries_id_seq"), sequence);
}

// A long statement: the timeout ends it with a Russian text, "Отмена" within a second.
TEST_F(QueriesPageTest, LongStatementEndsAtTheTimeoutAndOnCancel) {
  OpenPage();
  // A limit of 1000 ms keeps the test short, and the message states it in seconds, hence arg(1)
  // below.
  Page->ResultTable->TimeoutMs = 1000;
  Run(SleepSQL());
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_EQ(Errors[0], kvreadonlysql::sTimedOut.arg(1));
  EXPECT_TRUE(Page->ResultTable->LastRun().TimedOut);
  EXPECT_EQ(Result()->Columns()->Count(), 0);

  Errors.clear();
  // Back to the one-minute default, so the timeout cannot be what ends the second run: the whole
  // run must finish within 10 seconds, which leaves the click as the cause.
  Page->ResultTable->TimeoutMs = kvreadonlysql::DefaultTimeoutMs;
  Page->SQLEdit->SetSQL(SleepSQL());
  QElapsedTimer sinceCancel;
  bool clicked = false;
  // The click on the refresh button does not return until the run ends, so the cancel has to come
  // from a timer that fires while the wait form is up.
  QTimer cancel;
  cancel.setInterval(500);
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    auto* form = qobject_cast<Tj_f_load*>(QApplication::activeModalWidget());
    // A tick before the form appears does nothing and leaves the work to the next one, 500 ms
    // later. Once clicked is set, further ticks are ignored, so a form that is slow to close is
    // not clicked twice.
    if (clicked || !form) return;
    // the statement is on the server by now
    EXPECT_EQ(ActiveSleeps(), 1);
    EXPECT_TRUE(kvtest::Snapshot(form).save(QDir(kvtest::ScreenshotDir()).filePath(QStringLiteral("queries_wait.png"))));
    clicked = true;
    sinceCancel.start();
    QTest::mouseClick(form->bb_no, Qt::LeftButton);
  });
  cancel.start();
  QElapsedTimer total;
  total.start();
  QTest::mouseClick(Page->ResultTable->BtnRefresh, Qt::LeftButton);
  // The timer is valid only once the cancel click has started it. Without a click the value is -1,
  // which would pass the limit of 1000 below, so clicked is asserted first.
  const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
  cancel.stop();
  ASSERT_TRUE(clicked);
  std::cout << "cancelled run ended " << afterCancel << " ms after the click\n";
  EXPECT_LT(afterCancel, 1000);
  EXPECT_LT(total.elapsed(), 10000);
  EXPECT_TRUE(Page->ResultTable->LastRun().Cancelled);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Result()->Columns()->Count(), 0);
  // nothing of it is left on the server
  EXPECT_EQ(ActiveSleeps(), 0);
}

TEST_F(QueriesPageTest, TabPicture) {
  MakeQuery(QStringLiteral("Версия сервера ") + FTag, QStringLiteral("SELECT version() AS version, now() AS now"));
  MakeQuery(QStringLiteral("Числа ") + FTag,
            QStringLiteral("SELECT n, n * n AS square, sqrt(n)::float8 AS root, ''строка '' || n AS text FROM generate_series(1, 12) n"));
  OpenPage();
  const int row = kvtest::RowOfId(List(), QString::fromStdString(Scalar(
                                              "SELECT id FROM sh_local_reports.tbl_queries WHERE name = 'Числа " +
                                              FTag.toStdString() + "'")));
  ASSERT_GT(row, 0);
  // Selecting the row is what puts its SQL into the editor; the refresh button then runs that
  // text, with no SetSQL in between. The series from 1 to 12 gives the 12 rows expected below.
  ClickCell(List(), 1, row);
  QTest::mouseClick(Page->ResultTable->BtnRefresh, Qt::LeftButton);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Result()->Items()->Count(), 12);
  EXPECT_TRUE(kvtest::Snapshot(Page.get()).save(QDir(kvtest::ScreenshotDir()).filePath(QStringLiteral("queries_tab.png"))));
}

using QueriesServerTest = kvtest::AdminServerTest;

// The program offers the stored queries to the administrator alone: a session bound to
// him reads and changes them by the table's name, as himself; any other session sees no
// row and is refused every change.
TEST_F(QueriesServerTest, OnlyTheAdministratorsSessionReadsAndChangesTheQueries) {
  // %1 the stored query, %2 the acting user, %3 a name of this case
  const struct {
    const char* what;
    const char* sql;
  } statements[] = {
      {"read", "SELECT count(*) FROM sh_local_reports.tbl_queries WHERE id = %1"},
      {"add", "INSERT INTO sh_local_reports.tbl_queries (oper_id_user, oper_ip, name, description, sql_query) "
              "VALUES ('%2', '127.0.0.1', '%3', '', 'SELECT 1')"},
      {"change", "UPDATE sh_local_reports.tbl_queries SET oper_id_user = '%2', name = '%3', oper_type = 2 WHERE id = %1"},
      {"delete", "DELETE FROM sh_local_reports.tbl_queries WHERE id = %1"},
  };
  // The trace prints these as numbers: 0 for Unbound, 1 for NotTheAdministrator, 2 for
  // TheAdministrator.
  enum TSession { Unbound, NotTheAdministrator, TheAdministrator };
  int n = 0;
  for (const auto& statement : statements)
    for (TSession kind : {Unbound, NotTheAdministrator, TheAdministrator}) {
      SCOPED_TRACE(std::string(statement.what) + ", session " + std::to_string(kind));
      // Every combination gets a stored row of its own, so the administrator's successful change
      // or delete leaves nothing missing for the next one.
      const std::string id = Scalar("INSERT INTO sh_local_reports.tbl_queries (oper_id_user, name, sql_query) VALUES ('" +
                                    Admin.toStdString() + "', 'Хранимый " + FTag.toStdString() + "', 'SELECT 1') "
                                    "RETURNING id");
      const QString acting = kind == NotTheAdministrator ? UserA : Admin;
      const QString name = QStringLiteral("Права %1 %2").arg(FTag).arg(++n);
      // Describes the stored row and any row with this case's name as "count|names". It starts as
      // "1|Хранимый" with the tag; an allowed add makes the count 2, a change keeps 1 with the new
      // name, and a delete leaves "0|", where coalesce stands in for the null of an empty
      // string_agg.
      const std::string state = "SELECT count(*) || '|' || coalesce(string_agg(name, ','), '') FROM "
                                "sh_local_reports.tbl_queries WHERE id = " + id + " OR name = '" + name.toStdString() +
                                "'";
      const std::string before = Scalar(state);
      kvtest::TClientSession client(FParams);
      ASSERT_TRUE(client.Ok());
      // unbound: claims the administrator without his login
      client.ActAs((kind == Unbound ? Admin : acting).toStdString(), kind != Unbound);
      // Plain replacement is used because not every statement holds all three marks, and
      // QString::arg warns about a mark it cannot find.
      const std::string answer = client.Exec(QString::fromUtf8(statement.sql)
                                                 .replace(QLatin1String("%1"), QString::fromStdString(id))
                                                 .replace(QLatin1String("%2"), acting)
                                                 .replace(QLatin1String("%3"), name)
                                                 .toStdString());
      if (statement.what == std::string("read")) {
        // Reading is not refused with an error: the other two sessions get a count of 0 for a row
        // that does exist.
        EXPECT_EQ(answer, kind == TheAdministrator ? "1" : "0");
      } else if (kind == TheAdministrator) {
        EXPECT_EQ(answer, "");
        EXPECT_NE(Scalar(state), before);
      } else {
        EXPECT_NE(answer.find("ADMIN_ACCESS_DENIED"), std::string::npos) << answer;
        // The state is read again through the test's own connection, so a refusal that still
        // changed something would be noticed.
        EXPECT_EQ(Scalar(state), before);
      }
      // Removes both the stored row and one added under the case's name, since the page fixture's
      // TearDown does not run for this test.
      Scalar("DELETE FROM sh_local_reports.tbl_queries WHERE id = " + id + " OR name = '" + name.toStdString() + "'");
    }

  // the administrator writes as himself only
  kvtest::TClientSession admin(FParams);
  ASSERT_TRUE(admin.Ok());
  BindSession(admin.Conn(), Admin.toStdString());
  const std::string answer = admin.Exec("INSERT INTO sh_local_reports.tbl_queries (oper_id_user, name) VALUES ('" +
                                        UserA.toStdString() + "', 'Чужой " + FTag.toStdString() + "')");
  // rfind with position 0 matches only at the very start, so the code must open the answer and not
  // just occur somewhere in it.
  EXPECT_EQ(answer.rfind("!42501", 0), 0u) << answer;
}

// A text run leaves nothing on the handle it ran on: a lock it took is free for another
// session, a statement it prepared is unknown to the next run, and the handle still acts
// for the program's user.
TEST_F(QueriesServerTest, RunLeavesNoSessionStateAndTheHandleActsForTheUserStill) {
  // A random key from 1 to 2^30 - 1 makes it unlikely that another test run on the same server
  // holds the same lock.
  const std::string lock = std::to_string(QRandomGenerator::global()->bounded(1, 1 << 30));
  std::atomic<bool> cancel{false};
  TkvReadOnlySQLResult result;
  // Each call goes to the same handle and reuses result, so result describes the latest run only.
  // The lambda returns the error text, which is empty on success.
  const auto run = [&](const QString& sql) {
    KvRunReadOnlySQL(FConnection.get(), sql, kvreadonlysql::DefaultTimeoutMs, cancel, result);
    return result.Error;
  };
  ASSERT_EQ(run(QString::fromStdString("SELECT pg_advisory_lock(" + lock + ")::text AS locked")), QString());
  // Scalar asks from another session, where the try succeeds only if the run's session has let go.
  // A session-level advisory lock outlives a rollback, so ending the transaction alone would not
  // free it.
  EXPECT_EQ(Scalar("SELECT pg_try_advisory_lock(" + lock + ")"), "t");
  Scalar("SELECT pg_advisory_unlock(" + lock + ")");

  // A prepared statement also survives a rollback. The next run must fail with an error that names
  // it, which shows that the handle was cleared between the two runs.
  ASSERT_EQ(run(QStringLiteral("PREPARE kv_left_over AS SELECT 1 AS one")), QString());
  EXPECT_TRUE(run(QStringLiteral("EXECUTE kv_left_over")).contains(QStringLiteral("kv_left_over")))
      << result.Error.toStdString();

  ASSERT_EQ(run(QStringLiteral("SELECT sh_systems.fn_kv_bound_user()::text AS bound")), QString());
  ASSERT_EQ(result.Rows.size(), 1u);
  EXPECT_EQ(result.Rows[0][0], Admin);
  // The user is checked twice: above from inside a run, and here by an ordinary query on the same
  // handle, so clearing the session state must not lose the binding to the user.
  TkvQuery query(nullptr, FConnection.get());
  query.ExecSQL(QStringLiteral("SELECT sh_systems.fn_kv_bound_user()::text AS bound"));
  EXPECT_EQ(query.GetString(QStringLiteral("bound")), Admin);
}

}  // namespace queries_test
