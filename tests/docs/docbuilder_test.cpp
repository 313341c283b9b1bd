// The document builder: marker replacement with comment absorption, dates and lists,
// table blocks over an in-memory row source, and the data-set source over the server
// through the HTML data view.

#include <gtest/gtest.h>

#include <QDate>
#include <QList>
#include <QLocale>
#include <QMap>

#include <memory>
#include <unistd.h>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_query.h"
#include "docs/kv_docbuilder.h"
#include "docs/kv_docs.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "ui/kv_exportintf.h"
#include "ui/kv_fr_htmldataview.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_pdfviewbase.h"

namespace docbuilder_test {

// Rows of exact (case-sensitive) field names; records the names it is asked for.
class TRows : public IkvDocTableData {
public:
  QList<QMap<QString, QString>> Rows;
  int Current = -1;
  int Firsts = 0;
  QStringList Asked;
  bool First() override {
    ++Firsts;
    Current = 0;
    return !Rows.isEmpty();
  }
  bool Next() override { return ++Current < Rows.size(); }
  QString GetValue(const QString& name) override {
    Asked << name;
    return Rows.value(Current).value(name);
  }
};

TRows NameRows(const QStringList& names) {
  TRows rows;
  for (const QString& n : names) rows.Rows.append({{QStringLiteral("NAME"), n}});
  return rows;
}

TEST(DocBuilder, ReplaceSwallowsCommentsAroundMarkersAndNeverRescansValues) {
  struct Case {
    QString text, marker, value, expected;
    bool found;
  } cases[] = {
      {"a %X% b %X%", "%X%", "v", "a v b v", true},
      {"%X%%X%", "%X%", "[%X%]", "[%X%][%X%]", true},  // inserted values are not searched again
      {"a <!-- %X% --> b", "%X%", "v", "a v b", true},
      {"a <!--  %X%-->b", "%X%", "v", "a vb", true},
      {"<!--%X%-->", "%X%", "v", "v", true},  // comment at both ends of the text
      {"a <!--x %X% --> b", "%X%", "v", "a <!--x v b", true},  // other character: the opening stays
      {"a <!-- %X% -- > b", "%X%", "v", "a v -- > b", true},
      {"a <!-- %X% -->b", "%X%", "", "a b", true},  // empty value removes the marker
      {"a %x% b", "%X%", "v", "a %x% b", false},  // case-sensitive
      {"abc", "%X%", "v", "abc", false},
      {"", "%X%", "v", "", false},
      {"a %X% b", "", "v", "a %X% b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    TkvDocBuilder builder(c.text);
    EXPECT_EQ(builder.Replace(c.marker, c.value), c.found);
    EXPECT_EQ(builder.Text, c.expected);
  }

  TkvDocBuilder custom("[ %X% ]");
  custom.CommentOpen = "[";
  custom.CommentClose = "]";
  EXPECT_TRUE(custom.Replace("%X%", "v"));
  EXPECT_EQ(custom.Text, "v");
}

class TVetoBuilder : public TkvDocBuilder {
public:
  using TkvDocBuilder::TkvDocBuilder;
  QStringList Asked;

protected:
  void DoGetValue(const QString& name, QString& value, bool& handled) override {
    Asked << name;
    handled = name == "%KEEP%";
    TkvDocBuilder::DoGetValue(name, value, handled);
  }
};

TEST(DocBuilder, OwnerMaySupplyOrVetoValues) {
  TkvDocBuilder builder("%A% %B%");
  builder.OnGetValue = [](const QString& name, QString& value, bool& handled) {
    if (name == "%A%") value = "из события";
    if (name == "%B%") handled = true;
  };
  EXPECT_TRUE(builder.Replace("%A%", "исходное"));
  EXPECT_FALSE(builder.Replace("%B%", "b"));
  EXPECT_EQ(builder.Text, "из события %B%");

  TVetoBuilder derived("%KEEP% %GO%");
  EXPECT_FALSE(derived.Replace("%KEEP%", "x"));
  EXPECT_TRUE(derived.ReplaceList("%GO%", {"1", "2"}, "+"));
  EXPECT_EQ(derived.Text, "%KEEP% 1+2");
  EXPECT_EQ(derived.Asked, QStringList({"%KEEP%", "%GO%"}));
}

TEST(DocBuilder, DatesAndLists) {
  const TDateTime day = QDate(1899, 12, 30).daysTo(QDate(2024, 1, 5)) + 0.75 + 5.0 / 1440;  // 18:05
  struct DateCase {
    QString format;
    TDateTime date;
    QString expected;
  } dates[] = {
      {"dd.mm.yyyy", day, "05.01.2024"},
      {"d/m/yy", day, "5.1.24"},
      {"dd mmmm yyyy 'г.'", day, "05 января 2024 г."},
      {"hh:mm:ss", day, "18:05:00"},  // m after h is minutes
      {"hh:nn", day, "18:05"},
      {"dd.mm.yyyy", 0, ""},
      {"dd.mm.yyyy", 1, "31.12.1899"},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.format.toStdString());
    TkvDocBuilder builder("<!-- %D% -->;");
    EXPECT_TRUE(builder.ReplaceDate("%D%", c.format, c.date));
    EXPECT_EQ(builder.Text, c.expected + ";");
  }

  struct ListCase {
    QStringList texts;
    QString expected;
  } lists[] = {
      {{"a", "", "b"}, "a, b"},
      {{"", "", "a"}, "a"},  // nothing before the first
      {{"", ""}, ""},
      {{}, ""},
  };
  for (const ListCase& c : lists) {
    TkvDocBuilder builder("(%L%)");
    EXPECT_TRUE(builder.ReplaceList("%L%", c.texts, ", "));
    EXPECT_EQ(builder.Text, "(" + c.expected + ")") << c.texts.join('|').toStdString();
  }
}

// The composite letters (date and time together, the short and long forms) and the
// 12-hour marks, which used to come out as the letters themselves.
TEST(DocBuilder, CompositeAndTwelveHourLetters) {
  const TDateTime friday = QDate(1899, 12, 30).daysTo(QDate(2024, 1, 5));
  const TDateTime evening = friday + 0.75 + 5.0 / 1440;  // 18:05
  const TDateTime morning = friday + (9 * 60 + 7 + 30.0 / 60) / 1440;  // 09:07:30
  const TDateTime afterMidnight = friday + 30.0 / 1440;  // 00:30
  const TDateTime noon = friday + 0.5;
  struct TCase {
    QString Format;
    TDateTime Date;
    QString Expected;
  } cases[] = {
      {"c", evening, "05.01.2024 18:05:00"},
      {"c", morning, "05.01.2024 9:07:30"},
      {"c", friday, "05.01.2024"},  // no time at midnight
      {"t", evening, "18:05"},
      {"tt", morning, "9:07:30"},
      {"'Время:' t", evening, "Время: 18:05"},
      {"ddddd", evening, "05.01.2024"},
      {"dddddd", evening, "5 января 2024 г."},
      {"aaaa, d mmmm", evening, "пятница, 5 января"},
      {"aaa", evening, "пт"},
      {"h:nn am/pm", evening, "6:05 pm"},
      {"hh:mm AM/PM", morning, "09:07 AM"},  // m after the hour stays minutes
      {"h a/p", evening, "6 p"},
      {"h A/P", morning, "9 A"},
      {"h:nn ampm", evening, "6:05 PM"},
      {"h:nn ampm", afterMidnight, "12:30 AM"},
      {"h:nn ampm", noon, "12:00 PM"},
      {"am/pm h", evening, "pm 6"},  // the mark before the hour counts too
      {"hh 'am/pm'", evening, "18 am/pm"},  // a quoted mark is text
      {"hh-h am/pm", evening, "18-6 pm"},  // only the hour right before the mark
      {"a", evening, "a"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format.toStdString());
    EXPECT_EQ(TkvDocBuilder::FormatDate(c.Format, c.Date), c.Expected);
    TkvDocBuilder builder("[%D%]");
    EXPECT_TRUE(builder.ReplaceDate("%D%", c.Format, c.Date));
    EXPECT_EQ(builder.Text, "[" + c.Expected + "]");
  }
}

// The system speaks English here: month and day names stay Russian all the same.
class DocBuilderUnderEnglish : public ::testing::Test {
protected:
  void SetUp() override {
    FOldLocale = QLocale();
    for (const char* name : {"LANG", "LC_TIME", "LC_ALL"}) FOldEnv.append(qgetenv(name));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_TIME", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
  }
  void TearDown() override {
    QLocale::setDefault(FOldLocale);
    const char* names[] = {"LANG", "LC_TIME", "LC_ALL"};
    for (int i = 0; i < 3; ++i) {
      if (FOldEnv[i].isNull())
        qunsetenv(names[i]);
      else
        qputenv(names[i], FOldEnv[i]);
    }
  }

private:
  QLocale FOldLocale;
  QList<QByteArray> FOldEnv;
};

TEST_F(DocBuilderUnderEnglish, MonthAndDayNamesAreRussian) {
  ASSERT_EQ(QLocale().monthName(1), "January");  // the fixture took effect
  const TDateTime friday = QDate(1899, 12, 30).daysTo(QDate(2024, 1, 5));
  const TDateTime may = QDate(1899, 12, 30).daysTo(QDate(2025, 5, 12));
  struct TCase {
    QString Format;
    TDateTime Date;
    QString Expected;
  } cases[] = {
      {"dd mmmm yyyy 'г.'", friday, "05 января 2024 г."},
      {"d mmm yyyy", may, "12 мая 2025"},
      {"dddd, d mmmm", friday, "пятница, 5 января"},
      {"ddd dd.mm", may, "пн 12.05"},
      // a month without a day number is named in the nominative (a mend: "января 2024" is not Russian)
      {"mmmm yyyy", friday, "январь 2024"},
      {"mmm yyyy", may, "май 2025"},
      {"'d' mmmm", may, "d май"},  // a quoted d is no day number
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format.toStdString());
    EXPECT_EQ(TkvDocBuilder::FormatDate(c.Format, c.Date), c.Expected);
  }
  TkvDocBuilder builder("<!-- %DATE_DD_MON_YYYY% -->");
  EXPECT_TRUE(builder.ReplaceDate("%DATE_DD_MON_YYYY%", "dd mmmm yyyy", may));
  EXPECT_EQ(builder.Text, "12 мая 2025");
}

TEST(DocBuilder, TableBlocksRepeatTheirBodyPerRow) {
  struct Case {
    QString text;
    QStringList names;
    QString expected;
    bool found;
  } cases[] = {
      {"<table>%kv.t.begin<td>%t.NAME</td>%kv.t.end</table>", {"p", "q"}, "<table><td>p</td><td>q</td></table>", true},
      {"<tr><!-- %kv.t.begin<td>%t.NAME</td>%kv.t.end --></tr>", {"p", "q"}, "<tr><td>p</td><td>q</td></tr>", true},
      {"%kv.t.begin[%t.RowCounter/%t.rowcounter]%kv.t.end", {"p", "q", "r"}, "[1/1][2/2][3/3]", true},
      {"%kv.t.begin%t.NAME-%t.name;%kv.t.end", {"p", "q"}, "p-p;q-q;", true},  // one operator
      {"%kv.t.begin<%t x>%kv.t.end", {"p", "q"}, "< x>< x>", true},  // a lone prefix disappears
      {"%kv.t.begin<%t.-%t.NAME>%kv.t.end", {"p"}, "<-p>", true},  // so does a prefix with "." alone
      {"%kv.t.begin%t.NAME.x%kv.t.end", {"p"}, "p.x", true},  // names stop at other characters
      {"a%kv.t.begin(%t.NAME)", {"p", "q"}, "a(p)(q)", true},  // no end: the rest is the body
      {"%kv.t.begin%t.NAME%kv.t.end|%kv.t.begin%t.NAME%kv.t.end", {"p", "q"}, "pq|pq", true},
      {"%kv.t.begin%t.NAME%kv.t.end", {"%kv.t.begin%t.NAME"}, "%kv.t.begin%t.NAME", true},  // output not rescanned
      {"x%kv.t.begin%kv.t.end y", {"p"}, "x y", true},
      {"x%kv.t.begin<%t.NAME>%kv.t.end y", {}, "x y", true},  // no rows
      {"%kv.u.begin%u.NAME%kv.u.end", {"p"}, "%kv.u.begin%u.NAME%kv.u.end", false},
      {"%KV.t.begin%t.NAME%KV.t.end", {"p"}, "%KV.t.begin%t.NAME%KV.t.end", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    TRows rows = NameRows(c.names);
    TkvDocBuilder builder(c.text);
    EXPECT_EQ(builder.ReplaceTable("t", &rows), c.found);
    EXPECT_EQ(builder.Text, c.expected);
  }

  // An empty body does not read the source.
  TRows rows = NameRows({"p"});
  TkvDocBuilder empty("%kv.t.begin%kv.t.end");
  EXPECT_TRUE(empty.ReplaceTable("t", &rows));
  EXPECT_EQ(rows.Firsts, 0);
  // Repeated uses of a field ask the source by the first spelling met.
  TkvDocBuilder spelled("%kv.t.begin%t.NAME%t.Name%kv.t.end");
  spelled.ReplaceTable("t", &rows);
  EXPECT_EQ(rows.Asked, QStringList({"NAME", "NAME"}));
}

TEST(DocBuilder, TableFormatsAndMissingArguments) {
  TRows rows = NameRows({"p", "q"});
  TkvDocBuilder builder("{{t}} t.NAME|{{/t}}");
  builder.BlockBeginFormat = "{{%s}}";
  builder.BlockEndFormat = "{{/%s}}";
  builder.FieldPrefixFormat.clear();  // the block name itself
  EXPECT_TRUE(builder.ReplaceTable("t", &rows));
  EXPECT_EQ(builder.Text, " p| q|");

  TkvDocBuilder plain("%kv.t.begin%t.NAME%kv.t.end");
  EXPECT_FALSE(plain.ReplaceTable("t", nullptr));
  EXPECT_FALSE(plain.ReplaceTable("", &rows));
  EXPECT_EQ(plain.Text, "%kv.t.begin%t.NAME%kv.t.end");
  TkvDocBuilder nothing("");
  EXPECT_FALSE(nothing.ReplaceTable("t", &rows));

  struct Case {
    QString begin, end, message;
  } errors[] = {
      {"", "%%kv.%s.end", "Не указан открывающий тэг"},
      {"%%kv.%s.begin", "", "Не указан закрывающий тэг"},
  };
  for (const Case& c : errors) {
    plain.BlockBeginFormat = c.begin;
    plain.BlockEndFormat = c.end;
    try {
      plain.ReplaceTable("t", &rows);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// ---------------------------------------------------------------- over a query

// Rows held in memory, read through the data set's own cursor.
class TMemoryRows : public TkvDataSet {
public:
  explicit TMemoryRows(QList<QMap<QString, QString>> rows) : FRows(std::move(rows)) {
    FActive = true;
    FRecordCount = static_cast<int32_t>(FRows.size());
  }
  void FetchRecord() override {}
  QString GetStringDef(const QString& name, const QString& defaultValue) override {
    return FRecNo >= 0 && FRecNo < FRows.size() ? FRows[FRecNo].value(name, defaultValue) : defaultValue;
  }

private:
  QList<QMap<QString, QString>> FRows;
};

// Deliberate change, without a server: the HTML data view's row source hands every value
// escaped, row after row, while the plain data-set source keeps them as given.
TEST(DocBuilder, HtmlDataViewSourceEscapesEveryValue) {
  const QList<QMap<QString, QString>> rows{{{"NAME", "<b>A & B</b>"}}, {{"NAME", "\"x\" <script>"}}, {{"NAME", "plain"}}};
  struct Case {
    const char* name;
    bool html;
    QString expected;
  } cases[] = {
      {"html view", true, "[1:&lt;b&gt;A &amp; B&lt;/b&gt;|][2:&quot;x&quot; &lt;script&gt;|][3:plain|]"},
      {"plain source", false, "[1:<b>A & B</b>|][2:\"x\" <script>|][3:plain|]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryRows data(rows);
    TkvDocBuilder builder("%kv.r.begin[%r.RowCounter:%r.NAME|%r.missing]%kv.r.end");
    std::unique_ptr<TkvDocBuilderDataSetIntf> source;
    if (c.html)
      source = std::make_unique<TkvDocBuilderHtmlDataSetIntf>(&data);
    else
      source = std::make_unique<TkvDocBuilderDataSetIntf>(&data);
    EXPECT_TRUE(builder.ReplaceTable("r", source.get()));
    EXPECT_EQ(builder.Text, c.expected);
  }
}

class DocBuilderServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped()) return;
    FSchema = QString::fromStdString(OwnSchema("kvtest_docbuilder"));
    Scalar("CREATE TABLE " + FSchema.toStdString() + ".t (id int, name text)");
    Scalar("INSERT INTO " + FSchema.toStdString() + ".t VALUES (1, 'Один'), (2, 'Два')");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-docbuilder-%1").arg(getpid()));
    KvApplication()->SetConnectionService(FConnection.get());
    InstallKvDocumentOutput();
  }
  void TearDown() override {
    SetKvHtmlTemplateFiller(nullptr);
    SetPDFViewFactory({});
    SetKvGridExporterFactory(kvekWord, {});
    SetKvGridExporterFactory(kvekExcel, {});
    if (KvApplicationIfExists()) KvApplication()->SetConnectionService(nullptr);
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  QString Sql(const QString& where) const {
    return QStringLiteral("SELECT id, name FROM %1.t WHERE %2 ORDER BY id").arg(FSchema, where);
  }

  QString FSchema;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(DocBuilderServer, HtmlDataViewFillsTheBlockWithTheRows) {
  TFr_kv_HtmlDataView view;
  view.LoadFromTemplate("rows",
                        "<table><!--%kv.rows.begin<tr><td>%rows.RowCounter</td><td>%rows.NAME</td></tr>%kv.rows.end-->"
                        "</table>",
                        Sql("true"));
  EXPECT_EQ(view.View()->HTMLText(),
            "<table><tr><td>1</td><td>Один</td></tr><tr><td>2</td><td>Два</td></tr></table>");

  // A result without rows still renders the block once, numbered 1.
  TkvQuery query(nullptr, FConnection.get());
  query.ExecSQL(Sql("false"));
  TkvDocBuilder builder("[%kv.r.begin%r.RowCounter:%r.name:%r.missing%kv.r.end]");
  TkvDocBuilderDataSetIntf source(&query);
  EXPECT_TRUE(builder.ReplaceTable("r", &source));
  EXPECT_TRUE(builder.Text.startsWith("[1:")) << builder.Text.toStdString();
  EXPECT_TRUE(builder.Text.endsWith(":]")) << builder.Text.toStdString();  // unknown field: empty
}

// Deliberate change: query values are text, so the HTML data view shows them escaped
// instead of pasting them into the page as markup.
TEST_F(DocBuilderServer, HtmlDataViewEscapesTheQueryValues) {
  Scalar("INSERT INTO " + FSchema.toStdString() + ".t VALUES (3, '<b>A & B</b> \"x\" <script>')");
  TFr_kv_HtmlDataView view;
  view.LoadFromTemplate("rows", "<p>%kv.rows.begin<i title=\"%rows.NAME\">%rows.NAME</i>%kv.rows.end</p>", Sql("id = 3"));
  EXPECT_EQ(view.View()->HTMLText(),
            "<p><i title=\"&lt;b&gt;A &amp; B&lt;/b&gt; &quot;x&quot; &lt;script&gt;\">"
            "&lt;b&gt;A &amp; B&lt;/b&gt; &quot;x&quot; &lt;script&gt;</i></p>");

  // The builder itself keeps inserting values as given.
  TkvQuery query(nullptr, FConnection.get());
  query.ExecSQL(Sql("id = 3"));
  TkvDocBuilder builder("%kv.r.begin%r.name%kv.r.end");
  TkvDocBuilderDataSetIntf source(&query);
  EXPECT_TRUE(builder.ReplaceTable("r", &source));
  EXPECT_EQ(builder.Text, "<b>A & B</b> \"x\" <script>");
}

}  // namespace docbuilder_test
