// Row ids in statement texts and dollar-quoted strings in templates: the text produced. New
// random GUIDs: their text form, and no two alike, also when made on several threads at once.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <thread>
#include <vector>

#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_dbitem.h"
#include "db/kv_dbwriters.h"
#include "db/kv_sqltemplate.h"
#include "support/kv_test_errors.h"

namespace sqlids_test {

using kvtest::ErrorOf;

// Compares the exact text that the SQL builders make from templates, ids and field values, without
// a server. FormsOf puts one template and id through both ReplaceSQLID and FillRowTemplate, and
// ResultOrError turns a refusal into text, so the two paths can be held to the same answer. Walk
// drives TSQLTemplateParser directly to see where dollar quotes begin and end. The last test makes
// GUIDs on several threads, then installs a fixed source, which it has to remove again.
const QString BadIDPrefix = QStringLiteral("Идентификатор '");

// Carries nothing but an id. Its field methods are empty because the builders are given the row
// here only for that id.
class IdRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  void ReadFields(TkvDataSet*) override {}
  void WriteFields(TkvDBFields*) override {}
};

// What each way of putting an id into a statement makes of one template and id.
struct IdForms {
  QString Replaced;  // ReplaceSQLID
  QString Filled;    // FillRowTemplate (the one-pass walker)
};

// ErrorOf answers "<no error>" when nothing was thrown, and only then is the result returned.
// Otherwise the error message takes its place, so a test compares either outcome as one string.
template <class F>
QString ResultOrError(F f) {
  QString result;
  const QString error = ErrorOf([&] { result = f(); });
  return error == QStringLiteral("<no error>") ? result : error;
}

// No table name and no fields are passed, so templates used here may hold $ITEM_ID$ as their only
// variable.
IdForms FormsOf(const QString& tmpl, const QString& id) {
  IdRow row;
  row.SetID(id);
  return {ResultOrError([&] { return ReplaceSQLID(tmpl, sqlvItemID, id); }),
          ResultOrError([&] { return FillRowTemplate(tmpl, QString(), &row, nullptr, {}); })};
}

TEST(SQLIds, EveryIdBecomesOneValueBareOrBetweenTheTemplatesQuotes) {
  const QString bare = QStringLiteral("DELETE FROM t WHERE id=$ITEM_ID$ AND k=1;");
  const QString quoted = QStringLiteral("DELETE FROM t WHERE id='$ITEM_ID$' AND k=1;");
  // A number stays bare where the template has no quotes, and most other ids become literals. A
  // quote in the id is doubled and calls for the E form, in which a backslash is doubled as well:
  // O'x gives E'O''x'. An empty id is NULL when bare but an empty string between quotes.
  struct Case {
    QString Id;
    QString Bare;    // what stands for $ITEM_ID$
    QString Quoted;  // what stands for '$ITEM_ID$'
  } cases[] = {
      {QStringLiteral("42"), QStringLiteral("42"), QStringLiteral("'42'")},
      {QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), QStringLiteral("'3f2504e0-4f89-11d3-9a0c-0305e82c3301'"),
       QStringLiteral("'3f2504e0-4f89-11d3-9a0c-0305e82c3301'")},
      {QStringLiteral("O'x"), QStringLiteral("E'O''x'"), QStringLiteral("E'O''x'")},
      {QStringLiteral("1 OR true"), QStringLiteral("'1 OR true'"), QStringLiteral("'1 OR true'")},
      // plain tokens are no bare values: "id" would be the column, "1--" a comment
      {QStringLiteral("id"), QStringLiteral("'id'"), QStringLiteral("'id'")},
      {QStringLiteral("1--"), QStringLiteral("'1--'"), QStringLiteral("'1--'")},
      {QStringLiteral("x');DROP TABLE t;--"), QStringLiteral("E'x'');DROP TABLE t;--'"),
       QStringLiteral("E'x'');DROP TABLE t;--'")},
      {QStringLiteral("\\';SELECT 1;--"), QStringLiteral("E'\\\\'';SELECT 1;--'"), QStringLiteral("E'\\\\'';SELECT 1;--'")},
      {QStringLiteral("a/*b"), QStringLiteral("'a/*b'"), QStringLiteral("'a/*b'")},
      {QStringLiteral("Пример"), QStringLiteral("'Пример'"), QStringLiteral("'Пример'")},
      {QStringLiteral("$VALUES$%s"), QStringLiteral("'$VALUES$%s'"), QStringLiteral("'$VALUES$%s'")},
      {QString(), QStringLiteral("NULL"), QStringLiteral("''")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id.toStdString());
    // For id 42 this is id=42 and the quoted variant id='42'. The condition after it shows that
    // the rest of the template survives, even for an id containing a comment mark.
    const QString wantBare = QStringLiteral("DELETE FROM t WHERE id=") + c.Bare + QStringLiteral(" AND k=1;");
    const QString wantQuoted = QStringLiteral("DELETE FROM t WHERE id=") + c.Quoted + QStringLiteral(" AND k=1;");
    const IdForms b = FormsOf(bare, c.Id);
    EXPECT_EQ(b.Replaced, wantBare);
    EXPECT_EQ(b.Filled, wantBare);
    const IdForms q = FormsOf(quoted, c.Id);
    EXPECT_EQ(q.Replaced, wantQuoted);
    EXPECT_EQ(q.Filled, wantQuoted);
    // the builders and the "%s" forms agree
    EXPECT_EQ(FormatSQLID(QStringLiteral("DELETE FROM t WHERE id=%s AND k=1;"), c.Id), wantBare);
    EXPECT_EQ(FormatSQLID(QStringLiteral("DELETE FROM t WHERE id='%s' AND k=1;"), c.Id), wantQuoted);
    // An empty id is left out because a delete builder may answer it with no statement at all, as
    // the server test allows.
    if (!c.Id.isEmpty()) {
      EXPECT_EQ(BuildDeleteSQLForID(QString(), quoted, c.Id), wantQuoted);
      EXPECT_EQ(BuildDeleteSQLForID(QString(), QStringLiteral("DELETE FROM t WHERE id=%s AND k=1;"), c.Id), wantBare);
      IdRow row;
      row.SetID(c.Id);
      EXPECT_EQ(BuildRowDeleteSQL(QString(), bare, &row, {}), wantBare);
    }
  }
}

// Inside a longer literal or a comment an id cannot become a literal of its own, so it goes in
// unchanged or is refused.
TEST(SQLIds, InsideALongerLiteralOrACommentOnlyACheckedIdGoesIn) {
  // In the last template the quote before the placeholder is escaped by a backslash. It does not
  // open a literal, so the id must not be treated as standing between its own quotes.
  const QString tmpls[] = {
      QStringLiteral("SELECT 'row $ITEM_ID$' AS r;"),
      QStringLiteral("SELECT 1; -- row $ITEM_ID$\nSELECT 2;"),
      QStringLiteral("SELECT /* row $ITEM_ID$ */ 2;"),
      QStringLiteral("SELECT E'a\\'$ITEM_ID$' AS r;"),
  };
  for (const QString& tmpl : tmpls) {
    SCOPED_TRACE(tmpl.toStdString());
    const IdForms ok = FormsOf(tmpl, QStringLiteral("a-1_B"));
    // The template is copied first because QString::replace changes the string it is called on.
    EXPECT_EQ(ok.Replaced, QString(tmpl).replace(sqlvItemID, QStringLiteral("a-1_B")));
    EXPECT_EQ(ok.Filled, ok.Replaced);
    for (const QString& id : {QStringLiteral("x'; DROP TABLE t; --"), QStringLiteral("a\nDROP TABLE t;"),
                              QStringLiteral("*/ DROP TABLE t; /*"), QStringLiteral("{1}")}) {
      const IdForms bad = FormsOf(tmpl, id);
      EXPECT_EQ(bad.Replaced, BadIDPrefix + id + QStringLiteral("' нельзя подставить в текст SQL."));
      EXPECT_EQ(bad.Filled, bad.Replaced);
    }
  }
}

// The id contains the markers of the values and the value contains the marker of the id. Filling
// one after the other would expand those markers too, so both must go in during a single pass.
TEST(SQLIds, UpdateValuesAndIdAreNotSearchedForEachOther) {
  TkvDBFields fields;
  fields.SetText(QStringLiteral("name"), QStringLiteral("$ITEM_ID$ 100%s"));
  const QString id = QStringLiteral("$VALUES$ %s 'x");
  // $TABLE$ ends at its second dollar sign, so the suffix stays and the function name becomes t_u.
  EXPECT_EQ(BuildUpdateSQLForID(QStringLiteral("t"), QStringLiteral("SELECT $TABLE$_u($ITEM_ID$, $VALUES$);"), id,
                                &fields),
            QStringLiteral("SELECT t_u(E'$VALUES$ %s ''x', '$ITEM_ID$ 100%s');"));
  // The template's own %% shrinks to one percent sign, while the %s inside the id and the value
  // stay as they are.
  EXPECT_EQ(BuildUpdateSQLForID(QStringLiteral("t"), QStringLiteral("SELECT f('$ITEM_ID$', %s, '5%%');"), id, &fields),
            QStringLiteral("SELECT f(E'$VALUES$ %s ''x', '$ITEM_ID$ 100%s', '5%');"));
}

TEST(SQLIds, OtherIdVariablesTakeTheSameForm) {
  // The prelude's placeholder is bare, so the id brings its own quotes, in the E form because of
  // the apostrophe.
  EXPECT_EQ(ReplaceSQLID(sqlPreludeUser, sqlvUserID, QStringLiteral("u'1")), QStringLiteral("SET var.id_user = E'u''1'; "));
  EXPECT_EQ(ReplaceSQLID(QStringLiteral("SELECT * FROM v WHERE itf = '%interf_id%';"), sqlvInterfID, QStringLiteral("a'b")),
            QStringLiteral("SELECT * FROM v WHERE itf = E'a''b';"));
  // text inside a dollar-quoted string is not the template's
  EXPECT_EQ(ReplaceSQLID(QStringLiteral("SELECT $q$'$ITEM_ID$'$q$, '$ITEM_ID$'"), sqlvItemID, QStringLiteral("7")),
            QStringLiteral("SELECT $q$'$ITEM_ID$'$q$, '7'"));
}

// Walks a template, filling each variable from `values` (name=value lines).
QString Walk(const QString& tmpl, const QStringList& values) {
  // Next stops at each variable in turn and ReplaceFrom fills it from the list; a name missing
  // there raises an error. The result is complete only once Next has returned false.
  TSQLTemplateParser p(tmpl);
  while (p.Next()) p.ReplaceFrom(values);
  return p.GetResult();
}

TEST(TSQLTemplateParser, DollarQuotedStringsPassUntouched) {
  const QStringList values = {QStringLiteral("$ITEM_ID$=7"), QStringLiteral("$TABLE$=s.t")};
  // A dollar-quoted string runs from its tag to the same tag again, and everything between is
  // copied: in the second case the inner $TABLE$ stays while the one after FROM becomes s.t. The
  // apostrophe in it's must not open a literal either.
  struct Case {
    const char16_t* Template;
    const char16_t* Expected;
  } cases[] = {
      {u"DO $body$ BEGIN PERFORM '$x$'; RAISE NOTICE '$ITEM_ID$'; END $body$; SELECT $ITEM_ID$",
       u"DO $body$ BEGIN PERFORM '$x$'; RAISE NOTICE '$ITEM_ID$'; END $body$; SELECT 7"},
      {u"SELECT $$ it's $TABLE$ $$ FROM $TABLE$", u"SELECT $$ it's $TABLE$ $$ FROM s.t"},
      {u"CREATE FUNCTION f() RETURNS int AS $fn$ SELECT $1 $fn$ LANGUAGE sql; SELECT $ITEM_ID$",
       u"CREATE FUNCTION f() RETURNS int AS $fn$ SELECT $1 $fn$ LANGUAGE sql; SELECT 7"},
      // an upper-case tag nobody fills, closed later by itself, is a tag
      {u"AS $BODY$ SELECT $NOBODY$; $BODY$; SELECT $ITEM_ID$", u"AS $BODY$ SELECT $NOBODY$; $BODY$; SELECT 7"},
      // a variable used twice is still a variable
      {u"SELECT $ITEM_ID$, '$ITEM_ID$'", u"SELECT 7, '7'"},
      // "$$" inside a literal or a comment opens nothing
      {u"SELECT '$$', $ITEM_ID$, '$$'", u"SELECT '$$', 7, '$$'"},
      {u"-- it's $$\nSELECT $ITEM_ID$ /* $$ */, $ITEM_ID$", u"-- it's $$\nSELECT 7 /* $$ */, 7"},
      {u"SELECT E'\\'$$', $ITEM_ID$, '$$'", u"SELECT E'\\'$$', 7, '$$'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Template).toStdString());
    QStringList filled = values;
    // Gives $x$ a value, so that a parser which wrongly took the one inside $body$ for a variable
    // would visibly write X there.
    filled.append(QStringLiteral("$x$=X"));
    EXPECT_EQ(Walk(QString::fromUtf16(c.Template), filled), QString::fromUtf16(c.Expected));
  }
  // without its twin a tag is a variable as before
  EXPECT_TRUE(ErrorOf([] { Walk(QStringLiteral("SELECT $q$ FROM t"), {}); })
                  .startsWith(QStringLiteral("Шаблон SQL содержит неизвестную переменную '$q$'.")));
  // The name occurs twice, but each time inside an ordinary literal, where no dollar quote can
  // open. It therefore remains a variable, unlike the $BODY$ pair above.
  EXPECT_TRUE(ErrorOf([] { Walk(QStringLiteral("SELECT '$NOBODY$', '$NOBODY$'"), {}); })
                  .startsWith(QStringLiteral("Шаблон SQL содержит неизвестную переменную '$NOBODY$'.")));
}

// Each thread makes its own random GUIDs: threads started together must not repeat each
// other's, and every text reads back as a random (version 4) GUID of the usual variant.
TEST(NewGUIDText, RandomGUIDsAreVersionFourAndNeverRepeatAcrossThreads) {
  constexpr int Threads = 8;
  constexpr int PerThread = 2000;
  // All eight slots exist before the threads start and each thread appends only to its own, so no
  // lock is needed.
  std::vector<std::vector<QString>> made(Threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t)
    workers.emplace_back([&made, t] {
      for (int i = 0; i < PerThread; ++i) made[size_t(t)].push_back(NewGUIDText());
    });
  // Joined before the outer vector grows below, since growing it may move the slots the threads
  // are writing to.
  for (std::thread& worker : workers) worker.join();
  made.emplace_back();
  // The main thread adds a ninth batch, so its GUIDs are compared with those of the workers too.
  for (int i = 0; i < PerThread; ++i) made.back().push_back(NewGUIDText());

  // The 4 that opens the third group is the version, and 8, 9, a or b at the start of the fourth
  // is the variant. Only lower-case digits match.
  const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  QSet<QString> seen;
  for (const std::vector<QString>& texts : made)
    for (const QString& text : texts) {
      ASSERT_TRUE(form.match(text).hasMatch()) << text.toStdString();
      const QUuid uuid(text);
      ASSERT_EQ(uuid.version(), QUuid::Random) << text.toStdString();
      ASSERT_EQ(uuid.variant(), QUuid::DCE) << text.toStdString();
      // Writing the parsed value back must give the same text, so the form is exactly Qt's own
      // without braces.
      ASSERT_EQ(uuid.toString(QUuid::WithoutBraces), text);
      seen.insert(text);
    }
  // The set keeps one copy of equal texts, so a single repeat would leave it below 9 * 2000 =
  // 18000.
  EXPECT_EQ(seen.size(), (Threads + 1) * PerThread);

  // an installed source is asked instead, and none brings the random ones back
  SetNewGUIDTextSource([] { return QStringLiteral("00000000-0000-0000-0000-000000000001"); });
  EXPECT_EQ(NewGUIDText(), QStringLiteral("00000000-0000-0000-0000-000000000001"));
  // Also needed for whatever runs later in this process, which would otherwise keep getting the
  // fixed GUID.
  SetNewGUIDTextSource(nullptr);
  EXPECT_TRUE(form.match(NewGUIDText()).hasMatch());
}

}  // namespace sqlids_test
