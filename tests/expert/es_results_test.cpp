// The result tree of the expert-system calculations: result rows matched to the
// knowledge base's clauses, the chain of report parts above them (also when the structure
// runs in a circle), and the page numbering of items and clauses.

#include <gtest/gtest.h>

#include "es_fixture.h"

#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"

using namespace estest;

namespace {

// Result ids level by level ("a", "a/b", ...).
void Paths(TEsResultTable* table, const QString& prefix, QStringList& out) {
  for (int i = 0; i < table->GetCount(); ++i) {
    TEsResult* item = table->Result(i);
    const QString path = prefix + item->Title;
    out << path;
    if (TEsResultTable* children = item->ChildrenIfAny()) Paths(children, path + QLatin1Char('/'), out);
  }
}

}  // namespace

TEST_F(EsTest, ResultChainsEndAlsoWhenTheReportStructureRunsInACircle) {
  struct Case {
    const char* what;
    QList<QPair<QString, QString>> parts;  // title, parent title
    QString target;
    QStringList paths;
  };
  const Case cases[] = {
      {"a chain", {{"R", ""}, {"M", "R"}, {"L", "M"}}, "L", {"R", "R/M", "R/M/L"}},
      {"two parts naming each other", {{"A", "B"}, {"B", "A"}, {"C", "A"}}, "C", {"A", "A/C"}},
      {"a part its own parent", {{"S", "S"}, {"T", "S"}}, "T", {"S", "S/T"}},
      // the part that closes the circle counts as a top part
      {"three in a circle", {{"X", "Z"}, {"Y", "X"}, {"Z", "Y"}, {"W", "Z"}}, "W", {"Z", "Z/W"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto structure = TkvTable::Create<T_kv_ReportPartTable>();
    QHash<QString, T_kv_ReportPart*> byTitle;
    for (const auto& [title, parent] : c.parts) {
      auto* part = static_cast<T_kv_ReportPart*>(structure->Items()->AddItem());
      part->AfterConstruction();
      part->SetID(kbtest::NewID());
      part->Title = title;
      byTitle.insert(title, part);
    }
    for (const auto& [title, parent] : c.parts)
      if (!parent.isEmpty()) byTitle[title]->SetParentID(byTitle[parent]->GetID());
    auto results = TkvTable::Create<TEsResultTable>();
    TEsResult* item = FindOrAddResult(results.get(), byTitle[c.target]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetID(), byTitle[c.target]->GetID());
    // asked again: the same item, nothing added
    EXPECT_EQ(FindOrAddResult(results.get(), byTitle[c.target]), item);
    QStringList paths;
    Paths(results.get(), QString(), paths);
    EXPECT_EQ(paths, c.paths);
  }
  EXPECT_EQ(FindOrAddResult(TkvTable::Create<TEsResultTable>().get(), nullptr), nullptr);
}

TEST_F(EsTest, ResultRowsFindTheirClausesAndNumberItemsAndClausesApart) {
  // a second clause directly under the middle part, and one under the top part
  Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc_part (num, id_doc, body, id_report_part_fs, sort, "
                   "paragraph) VALUES ('2', '%1', 'Второе', '%2', 2, 'п. 5') RETURNING id")
        .arg(Document, Parts[1]));
  const QString top = Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc_part (num, id_doc, body, "
                                       "id_report_part_fs, sort, paragraph) VALUES ('3', '%1', 'Верхнее', '%2', 3, "
                                       "'п. 1') RETURNING id")
                            .arg(Document, Parts[0]));
  const QString second = Q(QStringLiteral("SELECT id FROM sh_knowledge_base.tbl_sys_s_doc_part WHERE id_doc = '%1' AND "
                                          "num = '2'")
                               .arg(Document));
  struct Case {
    const char* what;
    QStringList rows;
    bool incomplete;
    QStringList numbers;
  };
  const Case cases[] = {
      {"blanks around the id", {"(doc_part, " + Clause + " )"}, false, {"1", "1.1", "1.1.1", "1.1.1.1"}},
      {"no closing bracket", {"(doc_part," + Clause}, true, {}},
      {"not a clause", {"Текст без ссылки"}, true, {}},
      // the middle part holds a child (1.1.1) and a clause (1.1.1 too), the top one a clause 1.1
      {"items and clauses numbered apart",
       {"(doc_part," + Clause + ")", "(doc_part," + second + ")", "(doc_part," + top + ")"},
       false,
       {"1", "1.1", "1.1.1", "1.1.1.1", "1.1.1", "1.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeKnowledgeBase();
    EsPtr calc = NewCalc(kvEsFsrCode);
    calc->SetStatus(kvInt(3));
    QStringList values;
    for (const QString& row : c.rows) values << "(" + QuoteSQLString(row) + ")";
    TkvQuery query(nullptr, FConnection.get());
    query.ExecSQL(QStringLiteral("SELECT * FROM (VALUES %1) AS t (res);").arg(values.join(',')));
    calc->Results()->BuildTree(&query);
    EXPECT_EQ(calc->Results()->Incomplete(), c.incomplete);
    QStringList numbers;
    for (const QString& line : calc->BuildResultHtml().split(QStringLiteral("\r\n")))
      if (line.startsWith(QStringLiteral("<B>"))) numbers << line.mid(3, line.indexOf(QStringLiteral("</B>")) - 3);
    EXPECT_EQ(numbers, c.numbers);
  }
}
