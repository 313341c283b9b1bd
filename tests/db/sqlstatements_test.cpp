// Cutting a text into statements for the extended protocol: only a top-level ";" ends a
// statement and only a top-level "$n" is a bound value.

#include <gtest/gtest.h>

#include "db/kv_sqlstatements.h"

namespace {

// Statements and Params run in parallel: Params[i] belongs to Statements[i], so a row needs as
// many lists in Params as it has statements, with an empty list for a statement that binds
// nothing.
struct TSplitCase {
  const char* Name;
  QString Text;
  QStringList Statements;
  // Holds the numbers from the source text in order of first use, and the place in the list gives
  // the new number. "SELECT $2, $7, $2" gives {2, 7}, so $2 becomes $1, $7 becomes $2 and the
  // repeat adds no entry.
  QList<QList<int>> Params;
};

TEST(SqlStatements, OnlyTopLevelSemicolonsAndReferencesCount) {
  const TSplitCase cases[] = {
      {"plain", QStringLiteral("SET a = 1; SELECT 2;"), {QStringLiteral("SET a = 1"), QStringLiteral(" SELECT 2")}, {{}, {}}},
      {"quoted semicolon and doubled quote", QStringLiteral("SELECT 'a;''$1'; SELECT $3"),
       {QStringLiteral("SELECT 'a;''$1'"), QStringLiteral(" SELECT $1")}, {{}, {3}}},
      {"escape string keeps its backslash quote", QStringLiteral("SELECT E'x\\';$1'; SELECT 1"),
       {QStringLiteral("SELECT E'x\\';$1'"), QStringLiteral(" SELECT 1")}, {{}, {}}},
      {"plain literal ends at its quote despite a backslash", QStringLiteral("SELECT 'x\\'; SELECT $2"),
       {QStringLiteral("SELECT 'x\\'"), QStringLiteral(" SELECT $1")}, {{}, {2}}},
      {"quoted name", QStringLiteral("SELECT 1 AS \"a;\"\"$1\""), {QStringLiteral("SELECT 1 AS \"a;\"\"$1\"")}, {{}}},
      {"dollar quotes with and without tag",
       QStringLiteral("DO $$ BEGIN PERFORM 1; END $$; SELECT $f$;$1$f$, $5"),
       {QStringLiteral("DO $$ BEGIN PERFORM 1; END $$"), QStringLiteral(" SELECT $f$;$1$f$, $1")}, {{}, {5}}},
      {"comments, nested block comments", QStringLiteral("SELECT 1 -- ; $1\n; /* a /* ; */ $2 */ SELECT $4"),
       {QStringLiteral("SELECT 1 -- ; $1\n"), QStringLiteral(" /* a /* ; */ $2 */ SELECT $1")}, {{}, {4}}},
      {"renumbered per statement, repeats share a number", QStringLiteral("SELECT $2, $7, $2; SELECT $7"),
       {QStringLiteral("SELECT $1, $2, $1"), QStringLiteral(" SELECT $1")}, {{2, 7}, {7}}},
      {"identifier with a dollar is no reference", QStringLiteral("SELECT a$1 FROM t"),
       {QStringLiteral("SELECT a$1 FROM t")}, {{}}},
      {"blank and comment-only statements are left out", QStringLiteral(" ; -- x\n ; /* y */ ; SELECT 1;;"),
       {QStringLiteral(" SELECT 1")}, {{}}},
      {"an unclosed quote runs to the end", QStringLiteral("SELECT 'a; $1"), {QStringLiteral("SELECT 'a; $1")}, {{}}},
  };
  for (const TSplitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QList<TkvSQLStatement> got = SplitSQLStatements(c.Text);
    // Has to be fatal: the loop below indexes c.Statements and c.Params by the size of the result,
    // so a surplus statement would read past their ends.
    ASSERT_EQ(got.size(), c.Statements.size());
    for (int i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Text, c.Statements[i]);
      EXPECT_EQ(got[i].Params, c.Params[i]);
    }
    // The expected answer comes from Params: one non-empty list means the text has a reference.
    // {{}, {3}} gives true, while "SELECT a$1 FROM t" with {{}} gives false.
    bool refs = false;
    for (const QList<int>& p : c.Params) refs = refs || !p.isEmpty();
    EXPECT_EQ(SQLHasParamRefs(c.Text), refs);
  }
}

}  // namespace
