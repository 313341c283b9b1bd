// The 3D model script: every command against two squares sharing an edge, the parser's
// rules, the first error ending a run quietly, and numbers that must stay finite.

#include "graphics/objects/solids/kv_script3d.h"

#include "graphics/engine/kv_geometry_testutil.h"
#include "graphics/objects/solids/kv_model3d.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kv_script3d_test {

using kvtest::ErrorOf;

// Face 0 = 0 1 2 3 with edge 1 from (0, 0, 0) to (4, 0, 0); face 1 = 1 4 5 2 shares that
// edge as its closing edge.
void Build(TkvObject3dModel& m) {
  for (const TPoint3& p : {TPoint3(0, 4, 0), TPoint3(0, 0, 0), TPoint3(4, 0, 0), TPoint3(4, 4, 0), TPoint3(0, -4, 0),
                           TPoint3(4, -4, 0)})
    m.BaseVertices()->AddVertex(p);
  m.Faces()->AddFaceRange(0, 3, TPoint3(0, 0, 1));
  // Both faces run the same way round, so face 1 passes the shared edge from 2 to 1 while face 0
  // goes from 1 to 2.
  const quint16 second[] = {1, 4, 5, 2};
  m.Faces()->AddFaceByIndices(4, second, TPoint3(0, 0, 1));
}

// Lists the vertices by their place in BaseVertices, in outline order, so a face that starts
// elsewhere or runs the other way gives another string.
std::string Outline(const TkvObject3dModel& m, int f) {
  std::string s;
  for (TkvMdlVertex* v : m.Faces()->Get(f)->Vertices.Items())
    s += (s.empty() ? "" : " ") + std::to_string(m.BaseVertices()->IndexOf(v));
  return s;
}

struct ScriptCase {
  const char* Script;
  // base vertices that moved or were added; every other one stays where Build put it
  std::map<int, TPoint3> Vertices;
  // New faces are appended, so a cut-off part comes last. Cases that leave both outlines alone
  // keep this default.
  std::vector<std::string> Faces = {"0 1 2 3", "1 4 5 2"};
};

// One case on a fresh model; a failed assertion ends only this case.
void CheckCase(const ScriptCase& c) {
  // Must list the same points as Build, since vertices without an entry in the case are compared
  // with it.
  const TPoint3 start[] = {{0, 4, 0}, {0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, -4, 0}, {4, -4, 0}};
  TkvObject3dModel m;
  Build(m);
  // RunScript ends quietly at a bad line, so even the failing cases must not throw.
  EXPECT_NO_THROW(m.RunScript(QString::fromUtf8(c.Script)));
  int added = 0;
  // Build makes vertices 0 to 5, so each expected entry from 6 on stands for one that the script
  // added.
  for (const auto& [i, p] : c.Vertices) added += i >= 6;
  ASSERT_EQ(m.BaseVertices()->Count(), 6 + added);
  ASSERT_EQ(m.VertexTable()->Count(), 6 + added);
  for (int i = 0; i < m.BaseVertices()->Count(); ++i) {
    const auto it = c.Vertices.find(i);
    EXPECT_EQ(m.BaseVertices()->Get(i)->GetPoint(), it != c.Vertices.end() ? it->second : start[i]) << i;
  }
  ASSERT_EQ(m.Faces()->Count(), int(c.Faces.size()));
  for (int f = 0; f < m.Faces()->Count(); ++f) EXPECT_EQ(Outline(m, f), c.Faces[size_t(f)]) << f;
}

// A failing line ends the run: what earlier lines did stays, and later lines are not carried out.
// Three shifts of 1 with a bad one in the middle therefore raise vertex 0 by 1, not 2. The same
// holds inside СместитьВершины: with the indices 2, 9, 3 vertex 2 has moved before 9 fails, and 3
// stays.
TEST(Script3d, EveryCommandAndEveryWayALineCanFail) {
  // Edge 1 of face 0 runs 4 units from vertex 1 to vertex 2. A cut at 50% lands at x = 2, a cut at
  // 1 lands at x = 1, and a fourth argument of 1 measures from the other end: 4 - 1 = 3. A cut at
  // 0% or at the full length 4 adds nothing. The new vertex 6 follows 1 in face 0, but in face 1
  // that edge closes the outline, so 6 goes to its end.
  const ScriptCase cases[] = {
      {"СместитьВершину(0, 0, 0, 1.5);", {{0, {0, 4, 1.5}}}},
      {"СместитьВершину(0, 0, 0, 1,5);", {}},  // decimal comma: five arguments
      {"СместитьВершину(0, 0, 0, \"1,5\");", {}},
      {"СместитьВершину(0, 0, 0, \"1.5\");", {{0, {0, 4, 1.5}}}},
      {"смеСтитьВершину(0, 0, 0, 1.5);", {}},  // Cyrillic letters compare exactly
      {"СместитьВершину (0, 0, 0, 1.5);", {}},  // the blank belongs to the name
      {"СместитьВершину(0 0 0 1.5) ; anything ) after", {{0, {0, 4, 1.5}}}},
      {"\r\n   \r\nСместитьВершину(0, 0, 0, 1)\r\n\nСместитьВершину(0, 0, 0, 1)", {{0, {0, 4, 2}}}},
      {"СместитьВершину(1, 0, 0, 1);\nСместитьВершину 1, 0, 0, 1;\nСместитьВершину(2, 0, 0, 1);",
       {{1, {0, 0, 1}}}},
      {"СместитьВершину(0, 0, 0, 1);\nСместитьВершину(0, 0, 0, 1;\nСместитьВершину(0, 0, 0, 1);", {{0, {0, 4, 1}}}},
      {"СместитьВершину(0, 0, 0, 1);\nСместитьВершину(0, 0, , 1);\nСместитьВершину(0, 0, 0, 1);", {{0, {0, 4, 1}}}},
      {"СместитьВершину(6, 0, 0, 1);\nСместитьВершину(0, 0, 0, 1);", {}},
      {"СместитьВершины(1, 0, 0, 2, 3, 5);", {{2, {5, 0, 0}}, {3, {5, 4, 0}}, {5, {5, -4, 0}}}},
      {"СместитьВершины(1, 0, 0, 2, 9, 3);", {{2, {5, 0, 0}}}},  // moved one by one
      {"СместитьВершины(1, 0, 0);", {}},
      {"СместитьРебро(0, 1, 0, 0, 2);", {{1, {0, 0, 2}}, {2, {4, 0, 2}}}},
      {"СместитьРебро(0, 3, 0, 0, 2);", {{3, {4, 4, 2}}, {0, {0, 4, 2}}}},  // the closing edge
      {"СместитьГрань(1, 1, 1, 1);", {{1, {1, 1, 1}}, {4, {1, -3, 1}}, {5, {5, -3, 1}}, {2, {5, 1, 1}}}},
      {"РазрезатьРебро(0, 1, 50%);", {{6, {2, 0, 0}}}, {"0 1 6 2 3", "1 4 5 2 6"}},
      {"РазрезатьРебро(0, 1, 1);", {{6, {1, 0, 0}}}, {"0 1 6 2 3", "1 4 5 2 6"}},
      {"РазрезатьРебро(0, 1, 1, 1);", {{6, {3, 0, 0}}}, {"0 1 6 2 3", "1 4 5 2 6"}},
      {"РазрезатьРебро(0, 1, 4);", {}},
      {"РазрезатьРебро(0, 1, 0%);", {}},
      {"РазрезатьРебро(0, 1, -1);", {}},
      {"РазрезатьРебро(0, 1);\nСместитьВершину(0, 0, 0, 1);", {}},
      {"РазрезатьРебро(0, 1, 1, 1, 1);", {}},
      // an edge of no length: a length is an error that ends the run, a percentage cuts nothing
      {"СместитьВершину(2, -4, 0, 0);\nРазрезатьРебро(0, 1, 1);\nСместитьВершину(0, 0, 0, 1);", {{2, {0, 0, 0}}}},
      {"СместитьВершину(2, -4, 0, 0);\nРазрезатьРебро(0, 1, 0);\nСместитьВершину(0, 0, 0, 1);", {{2, {0, 0, 0}}}},
      {"СместитьВершину(2, -4, 0, 0);\nРазрезатьРебро(0, 1, 50%);\nСместитьВершину(0, 0, 0, 1);",
       {{2, {0, 0, 0}}, {0, {0, 4, 1}}}},
      {"РазрезатьГрань(0, 0, 2);", {}, {"0 2 3", "1 4 5 2", "0 1 2"}},
      {"РазрезатьГрань(0, 0, 1);", {}},
      {"РазрезатьГрань(2, 0, 2);", {}},
      {"ДобавитьВершину(0, 1, 1, -1, 0);", {{6, {1, -1, 0}}}, {"0 1 6 2 3", "1 4 5 2 6"}},
      {"ДобавитьВершину(0, 0, 0, 0, 0);", {}},
      {"ДобавитьГрань(0, 1, 1, -1, 0);", {{6, {1, -1, 0}}}, {"0 1 2 3", "1 4 5 2 6", "1 6 2"}},
      {"ДобавитьГрань(0, 4, 1, -1, 0);", {}},
      {"Abc(1);\nСместитьВершину(0, 0, 0, 1);", {}},
      // numbers and moves must stay finite: the run ends at the first that does not
      {"СместитьВершину(0, 0, 0, INF);\nСместитьВершину(1, 0, 0, 1);", {}},
      {"СместитьВершину(0, 0, 0, NaN);", {}},
      {"СместитьВершину(0, 0, 0, 1e308);\nСместитьВершину(0, 0, 0, 1e308);\nСместитьВершину(1, 0, 0, 1);",
       {{0, {0, 4, 1e308}}}},
      {"СместитьГрань(0, 0, 0, 1e308);\nСместитьРебро(1, 0, 0, 0, 1e308);", {{0, {0, 4, 1e308}}, {1, {0, 0, 1e308}},
                                                                            {2, {4, 0, 1e308}}, {3, {4, 4, 1e308}}}},
      {"СместитьВершину(1, 0, 0, 1e308);\nДобавитьВершину(0, 1, 0, 0, 1e308);", {{1, {0, 0, 1e308}}}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.Script);
    CheckCase(c);
  }
}

TEST(Script3d, CommandErrorsCarryTheirMessages) {
  TkvObject3dModel m;
  Build(m);
  // ExecuteCommand raises where RunScript is quiet. One model serves all the calls and successful
  // shifts stay in it, so their order counts.
  const auto run = [&](const char* name, QStringList args) {
    return ErrorOf([&] { m.ExecuteCommand(QString::fromUtf8(name), args); });
  };
  EXPECT_EQ(run("Abc", {"1"}), QStringLiteral("Неизвестная функция: 'Abc'"));
  EXPECT_EQ(run("РазрезатьРебро", {"0", "1"}), QStringLiteral("Ошибочное количество аргументов 2, ожидается 3"));
  EXPECT_EQ(run("РазрезатьРебро", {"0", "1", "1", "0", "0"}),
            QStringLiteral("Ошибочное количество аргументов 5, ожидается 3"));
  EXPECT_EQ(run("СместитьВершины", {"0", "0", "0"}), QStringLiteral("Ошибочное количество аргументов 3, ожидается 4"));
  EXPECT_EQ(run("СместитьГрань", {"0", "0", "0", "0", "0"}),
            QStringLiteral("Ошибочное количество аргументов 5, ожидается 4"));
  EXPECT_EQ(run("СместитьВершину", {"0", "0", "0", "INF"}),
            QStringLiteral("'INF' не является числом с плавающей точкой."));
  EXPECT_EQ(run("СместитьВершину", {"x", "0", "0", "0"}), QStringLiteral("'x' не является целым числом."));
  EXPECT_EQ(run("СместитьВершину", {"9", "0", "0", "0"}), QStringLiteral("Индекс 9 выходит за пределы границ."));
  // The first shift fits, but the second would make 2e308, beyond the largest double of about
  // 1.8e308. The sum is refused with the same message as a typed INF, and Z keeps 1e308.
  EXPECT_EQ(run("СместитьВершину", {"0", "0", "0", "1e308"}), QStringLiteral("<no error>"));
  EXPECT_EQ(run("СместитьВершину", {"0", "0", "0", "1e308"}),
            QStringLiteral("'INF' не является числом с плавающей точкой."));
  EXPECT_EQ(m.BaseVertices()->Get(0)->GetZ(), 1e308);
  // Puts vertex 2 on vertex 1 at the origin, so edge 1 of face 0 has no length to measure along.
  m.BaseVertices()->Get(2)->SetX(0);
  EXPECT_EQ(run("РазрезатьРебро", {"0", "1", "2"}),
            QStringLiteral("Ребро 1 грани 0 имеет нулевую длину: место разреза можно задать только в процентах"));
  EXPECT_EQ(m.BaseVertices()->Count(), 6);
  CheckArgCount({"a", "b"}, 2);
  EXPECT_EQ(ErrorOf([] { CheckArgCount({"a"}, 2); }), QStringLiteral("Ошибочное количество аргументов 1, ожидается 2"));
}

// The name is everything before the first opening bracket without the line's leading blanks, so
// the blank in "Имя (1)" stays in it. The arguments end at the first closing bracket: "F(1, (2))
// x" gives "1, (2", and the rest is dropped.
TEST(Script3d, LinesSplitAtTheFirstParentheses) {
  const struct {
    const char* Line;
    bool Ok;
    const char* Name;
    const char* Args;
  } cases[] = {
      {"  F(1, 2);  ", true, "F", "1, 2"},
      {"Имя (1)", true, "Имя ", "1"},
      {"F(1, (2)) x", true, "F", "1, (2"},
      {"F()", true, "F", ""},
      {"\t \r", false, "", ""},
      {"F 1, 2", false, "", ""},
      {"F(1, 2", false, "", ""},
      {"F)1(", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    QString name = "old", args = "old";
    EXPECT_EQ(ParseScriptLine(QString::fromUtf8(c.Line), name, args, false), c.Ok);
    EXPECT_EQ(name, QString::fromUtf8(c.Name));
    EXPECT_EQ(args, QString::fromUtf8(c.Args));
    // A blank line gives false yet raises nothing even when errors are asked for, so scripts may
    // hold empty lines.
    const bool blank = QString::fromUtf8(c.Line).trimmed().isEmpty();
    EXPECT_EQ(ErrorOf([&] { ParseScriptLine(QString::fromUtf8(c.Line), name, args, true); }),
              c.Ok || blank ? QStringLiteral("<no error>") : QStringLiteral("Ошибка в строке скрипта"));
  }
}

// A comma with blanks around it is one separator, and blanks alone are one too. Quotes keep commas
// and blanks in an item, and a doubled quote inside them stands for one. An empty item fails the
// split, even when written as a pair of quotes; empty text passes and gives no items.
TEST(Script3d, ArgumentsSplitAtCommasAndBlanks) {
  const struct {
    const char* Text;
    bool Ok;
    QStringList Items;
  } cases[] = {
      {"", true, {}},
      {"1, 2.5,3", true, {"1", "2.5", "3"}},
      {"  1 ,\t2  ", true, {"1", "2"}},
      {"1 2", true, {"1", "2"}},
      {"\"a, b\" 3", true, {"a, b", "3"}},
      {"\"say \"\"hi\"\"\",x", true, {"say \"hi\"", "x"}},
      {"1,", false, {"1", ""}},
      {"1,,2", false, {"1", "", "2"}},
      {", 1", false, {"", "1"}},
      {"\"\"", false, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    QStringList list{"old"};
    EXPECT_EQ(SplitScriptArgs(QString::fromUtf8(c.Text), list, false), c.Ok);
    // The list is compared on failure as well: "1,,2" still leaves "1", "" and "2" in it.
    EXPECT_EQ(list, c.Items);
    EXPECT_EQ(ErrorOf([&] { SplitScriptArgs(QString::fromUtf8(c.Text), list, true); }),
              c.Ok ? QStringLiteral("<no error>") : QStringLiteral("Ошибка в строке скрипта"));
  }
}


// A long script tells how far it has come, in order, up to its last line; an error ends
// the replay and is raised.
TEST(Script3d, LongScriptTellsItsProgressAndRaisesItsFirstError) {
  const int lines = 3 * ScriptProgressStep + 5;
  QString script;
  for (int k = 0; k < lines; ++k) script += QStringLiteral("СместитьВершину(1, 0, 0, 0.001)\r\n");
  TkvObject3dModel m;
  Build(m);
  std::vector<std::pair<int, int>> told;
  ExecuteScript(m, script, [&](int done, int total) { told.emplace_back(done, total); });
  ASSERT_GE(told.size(), 4u);
  for (size_t i = 0; i < told.size(); ++i) {
    // The total leaves out the empty piece after the last line break.
    EXPECT_EQ(told[i].second, lines);
    if (i > 0) EXPECT_GT(told[i].first, told[i - 1].first);
  }
  EXPECT_EQ(told.front().first, 0);
  EXPECT_EQ(told.back().first, lines);
  EXPECT_NEAR(m.BaseVertices()->Get(1)->GetZ(), 0.001 * lines, 1e-9);

  told.clear();
  // The bad line stands right after the first copy, at place lines + 1 of 2 * lines + 1.
  EXPECT_EQ(ErrorOf([&] { ExecuteScript(m, script + QStringLiteral("Нет(1)\n") + script, [&](int d, int t) {
              told.emplace_back(d, t);
            }); }),
            QStringLiteral("Неизвестная функция: 'Нет'"));
  // A replay that ran on to the end of the second copy would report more than this, so a smaller
  // last figure shows that it stopped early.
  EXPECT_LT(told.back().first, 2 * lines);
}

}  // namespace kv_script3d_test
