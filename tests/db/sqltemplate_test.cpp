// Template variables, the template walker and the row statement builders.

#include <gtest/gtest.h>

#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "support/kv_test_errors.h"

namespace {

using kvtest::ErrorOf;

// The value goes in bare here because the template brings its own quotes around the variable. Both
// spellings, $USER_ID$ and $user_id$, are filled by one call.
TEST(ReplaceSQLVariable, ReplacesEveryOccurrenceInAnyCase) {
  EXPECT_EQ(ReplaceSQLVariable(QStringLiteral("SET var.id_user='$USER_ID$';SELECT f('$user_id$');"), sqlvUserID,
                               QStringLiteral("u1")),
            QStringLiteral("SET var.id_user='u1';SELECT f('u1');"));
}

// The two flags are independent, and for an empty value NullIfEmpty decides before Quote does. A
// quoted value gets the E'' form when it holds a quote or a backslash, with that character
// doubled: O'Brien becomes E'O''Brien', while abc stays a plain 'abc'.
struct ReplaceCase {
  const char16_t* Value;
  bool Quote;
  bool NullIfEmpty;
  const char16_t* Expected;
};

TEST(ReplaceSQLVariable, QuotingAndNullTable) {
  const ReplaceCase cases[] = {
      {u"O'Brien", true, false, u"f(E'O''Brien')"},
      {u"a\\b", true, true, u"f(E'a\\\\b')"},
      {u"abc", true, false, u"f('abc')"},
      {u"", true, true, u"f(NULL)"},   // NULL never quoted
      {u"", false, true, u"f(NULL)"},
      {u"", true, false, u"f()"},      // quoting alone gives nothing, not ''
      {u"x'y", false, false, u"f(x'y)"},  // unquoted values go in as they are
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceSQLVariable(QStringLiteral("f($VALUE$)"), sqlvValue, QString::fromUtf16(c.Value), c.Quote,
                                 c.NullIfEmpty),
              QString::fromUtf16(c.Expected))
        << QString::fromUtf16(c.Value).toStdString();
}

TEST(ReplaceSQLVariable, InsertedTextIsNotSearchedAgainAndTemplateStays) {
  const QString tmpl = QStringLiteral("$A$ $A$");
  // The value contains the variable itself. If the search went on inside the inserted text it
  // would keep finding $A$, so it has to resume after it: two occurrences give two copies and no
  // more.
  EXPECT_EQ(ReplaceSQLVariable(tmpl, QStringLiteral("$A$"), QStringLiteral("$A$$A$")),
            QStringLiteral("$A$$A$ $A$$A$"));
  EXPECT_EQ(tmpl, QStringLiteral("$A$ $A$"));
  // a variable that is not there, or no variable at all, leaves the text as it was
  EXPECT_EQ(ReplaceSQLVariable(tmpl, QStringLiteral("$B$"), QStringLiteral("x")), tmpl);
  // An empty search text would match at every position, so an empty variable name has to be
  // treated as nothing to replace.
  EXPECT_EQ(ReplaceSQLVariable(tmpl, QString(), QStringLiteral("x")), tmpl);
}

// The interface id is one value whatever it holds (it went in raw before).
TEST(ReplaceInterfaceID, FillsTheLabelTreeStatementWithOneValue) {
  // The argument's form depends on the value: digits go in as a bare number, other text as a
  // quoted literal and an empty id as NULL. In the third row the inner quote is doubled, so the
  // whole text stays inside one literal.
  const struct {
    const char* Id;
    const char* Argument;
  } cases[] = {{"abc", "'abc'"}, {"42", "42"}, {"x'); DROP TABLE t; --", "E'x''); DROP TABLE t; --'"}, {"", "NULL"}};
  for (const auto& c : cases) {
    // ReplaceInterfaceID changes its argument in place, so each case starts from a new copy of the
    // template.
    QString sql = sqlLabelTree;
    ReplaceInterfaceID(sql, QString::fromUtf8(c.Id));
    EXPECT_EQ(sql, QStringLiteral("SELECT * FROM sh_sfod.fn_kv_label_tree_view_s(%1);").arg(QString::fromUtf8(c.Argument)));
  }
}

// A "%s" in a form whose place the writer cannot see takes only a checked id.
TEST(FormatSQLID, AnIndexedFormTakesOnlyACheckedId) {
  // The id lands between the template's own quotes unchanged. An id with quotes and blanks is
  // refused with an exception and is not escaped.
  EXPECT_EQ(FormatSQLID(QStringLiteral("DELETE FROM t WHERE id='%0:s';"), QStringLiteral("a-1")),
            QStringLiteral("DELETE FROM t WHERE id='a-1';"));
  EXPECT_THROW(FormatSQLID(QStringLiteral("DELETE FROM t WHERE id='%0:s';"), QStringLiteral("' OR true OR '")),
               Exception);
}

// Walks a template, filling each variable from `values` (name=value lines).
QString Walk(const QString& tmpl, const QStringList& values, QStringList* seen = nullptr) {
  TSQLTemplateParser p(tmpl);
  while (p.Next()) {
    if (seen) seen->append(p.Variable());
    // The result is ignored on purpose: a variable that `values` does not fill stays pending, and
    // the walk then raises. The test for unfilled variables relies on this.
    p.ReplaceFrom(values);
  }
  return p.GetResult();
}

TEST(TSQLTemplateParser, FindsVariablesAndKeepsDollarText) {
  // The second name is in lower case while the templates write $TABLE$, so these cases also cover
  // the lookup ignoring case.
  const QStringList values = {QStringLiteral("$ITEM_ID$=7"), QStringLiteral("$table$=t")};
  // Seen lists the variables in the order the walk meets them, spelled as in the template. Dollar
  // text that is no variable, such as $5.00 or $$x$$, must appear in Expected unchanged and be
  // missing from Seen.
  struct Case {
    const char16_t* Template;
    const char16_t* Expected;
    QStringList Seen;
  } cases[] = {
      {u"DELETE FROM $TABLE$ WHERE id=$ITEM_ID$;", u"DELETE FROM t WHERE id=7;", {QStringLiteral("$TABLE$"), QStringLiteral("$ITEM_ID$")}},
      {u"SELECT '$5.00' || $ITEM_ID$", u"SELECT '$5.00' || 7", {QStringLiteral("$ITEM_ID$")}},
      {u"SELECT $$x$$, $ITEM_ID$", u"SELECT $$x$$, 7", {QStringLiteral("$ITEM_ID$")}},
      {u"$ITEM_ID$B$", u"7B$", {QStringLiteral("$ITEM_ID$")}},  // of three $, the first two delimit
      {u"tail $ITEM_ID", u"tail $ITEM_ID", {}},       // no closing $
      {u"end $", u"end $", {}},
      {u"", u"", {}},
  };
  for (const auto& c : cases) {
    QStringList seen;
    EXPECT_EQ(Walk(QString::fromUtf16(c.Template), values, &seen), QString::fromUtf16(c.Expected));
    EXPECT_EQ(seen, c.Seen) << QString::fromUtf16(c.Template).toStdString();
  }
}

TEST(TSQLTemplateParser, MatchesVariablesInExactCaseOnly) {
  // the list lookup ignores case, the variable keeps its own spelling
  QStringList seen;
  EXPECT_EQ(Walk(QStringLiteral("$Item_Id$"), {QStringLiteral("$ITEM_ID$=1")}, &seen), QStringLiteral("1"));
  EXPECT_EQ(seen, QStringList{QStringLiteral("$Item_Id$")});
}

TEST(TSQLTemplateParser, UnfilledVariableRaisesWithTheTemplate) {
  const QString tmpl = QStringLiteral("SELECT $NOBODY$;");
  // The message ends with the whole template after a blank line, so the reader of the error can
  // see which statement was at fault.
  const QString expected =
      QStringLiteral("Шаблон SQL содержит неизвестную переменную '$NOBODY$'.\r\n\r\n") + tmpl;
  EXPECT_EQ(ErrorOf([&] { Walk(tmpl, {}); }), expected);
  // GetResult raises too while the variable waits
  TSQLTemplateParser p(tmpl);
  ASSERT_TRUE(p.Next());
  EXPECT_EQ(ErrorOf([&] { p.GetResult(); }), expected);
  EXPECT_FALSE(p.ReplaceFrom(QStringList{QStringLiteral("$NOBODY$=")}));  // empty value: still pending
  EXPECT_EQ(ErrorOf([&] { p.Replace(QString()); }), expected);
  // None of the failed attempts above used up the variable: GetResult, an empty list value and an
  // empty Replace all left it pending. A real value still fills it, and the walk ends normally.
  p.Replace(QStringLiteral("1"));
  EXPECT_FALSE(p.Next());
  EXPECT_EQ(p.GetResult(), QStringLiteral("SELECT 1;"));
}

TEST(TSQLTemplateParser, ResultBeforeTheWalkEndsIsTheWholeStatement) {
  TSQLTemplateParser p(QStringLiteral("UPDATE t SET a=$A$ WHERE id=5"));
  ASSERT_TRUE(p.Next());
  p.Replace(QStringLiteral("1"));
  // GetResult adds the part of the template the walk has not reached. Without that tail the UPDATE
  // would lose its WHERE and touch every row of the table.
  EXPECT_EQ(p.GetResult(), QStringLiteral("UPDATE t SET a=1 WHERE id=5"));
}

class BuildSQLTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The order of these two calls is the order of names and values in the built statements. The
    // quote in O'Neil makes the expected text show escaping, and the integer shows a value that
    // goes in without quotes.
    F.SetText(QStringLiteral("name"), QStringLiteral("O'Neil"));
    F.SetInteger(QStringLiteral("n"), kvInt(5));
  }
  TkvDBFields F;
};

TEST_F(BuildSQLTest, InsertFillsTableNamesAndValues) {
  EXPECT_EQ(BuildInsertSQL(QStringLiteral("s.t"), QStringLiteral("INSERT INTO $TABLE$ ($names$) VALUES ($VALUES$);"), &F),
            QStringLiteral("INSERT INTO s.t (name,n) VALUES (E'O''Neil',5);"));
  // The %s form takes the value list alone, so the empty table name does no harm here.
  EXPECT_EQ(BuildInsertSQL(QString(), QStringLiteral("SELECT f(%s);"), &F), QStringLiteral("SELECT f(E'O''Neil',5);"));
  // Without fields the result is an empty statement, not the template and not an error. A missing
  // template, checked next, does raise.
  EXPECT_EQ(BuildInsertSQL(QStringLiteral("t"), QStringLiteral("x"), nullptr), QString());
  EXPECT_EQ(ErrorOf([&] { BuildInsertSQL(QStringLiteral("t"), QString(), &F); }),
            QStringLiteral("Не указан SQL добавления элемента"));
}

TEST_F(BuildSQLTest, UpdateFillsTheItemId) {
  // The closing $ ends the variable name, so $TABLE$_u becomes t_u. The id is placed inside the
  // quotes the template already has, while $VALUES$ brings its own.
  EXPECT_EQ(BuildUpdateSQLForID(QStringLiteral("t"), QStringLiteral("SELECT $TABLE$_u('$ITEM_ID$',$VALUES$);"),
                                QStringLiteral("42"), &F),
            QStringLiteral("SELECT t_u('42',E'O''Neil',5);"));
  EXPECT_EQ(ErrorOf([&] { BuildUpdateSQLForID(QString(), QString(), QStringLiteral("1"), &F); }),
            QStringLiteral("Не указан SQL обновления элемента"));
}

TEST_F(BuildSQLTest, DeleteWithoutIdSendsNothing) {
  // An empty id gives no statement at all; filling the template would have produced a DELETE with
  // id=''.
  EXPECT_EQ(BuildDeleteSQLForID(QStringLiteral("t"), QStringLiteral("DELETE FROM $TABLE$ WHERE id='$ITEM_ID$'"),
                                QString()),
            QString());
  EXPECT_EQ(BuildDeleteSQLForID(QStringLiteral("t"), QStringLiteral("DELETE FROM $TABLE$ WHERE id='$ITEM_ID$'"),
                                QStringLiteral("9")),
            QStringLiteral("DELETE FROM t WHERE id='9'"));
  // With %s the id takes the marker's place, again between the template's own quotes.
  EXPECT_EQ(BuildDeleteSQLForID(QString(), QStringLiteral("SELECT d('%s')"), QStringLiteral("9")),
            QStringLiteral("SELECT d('9')"));
  EXPECT_EQ(ErrorOf([&] { BuildDeleteSQLForID(QString(), QString(), QStringLiteral("9")); }),
            QStringLiteral("Не указан SQL удаления элемента"));
}

TEST(SQLVariableValue, LooksNamesUpIgnoringCase) {
  // The second entry has two equal signs: the name ends at the first one, and the rest, "a=b", is
  // the value.
  const QStringList list = {QStringLiteral("$CLIENT_IP$=10.0.0.1"), QStringLiteral("$USER_ID$=a=b")};
  EXPECT_EQ(SQLVariableValue(list, QStringLiteral("$user_id$")), QStringLiteral("a=b"));
  EXPECT_EQ(SQLVariableValue(list, QStringLiteral("$CALC_ID$")), QString());
}

TEST(SessionPrelude, PiecesEndWithOneBlankAndFillFromVariables) {
  // The two pieces are joined without a separator, which works because each one ends with a
  // semicolon and a blank. Each call fills one variable, so the inner result is the template of
  // the outer call.
  const QString sql = ReplaceSQLVariable(ReplaceSQLVariable(sqlPreludeOperUser + sqlPreludeOperKeyFF, sqlvOperUserID,
                                                            QStringLiteral("u")),
                                         sqlvOperKeyFF, QStringLiteral("FF_FILES"));
  EXPECT_EQ(sql, QStringLiteral("SET var.oper_id_user = 'u'; SET var.oper_key_ff = 'FF_FILES'; "));
}

}  // namespace
