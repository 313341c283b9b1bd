// The legislation library's data: the placing of label-tree rows in any order (two
// links, orphans, cycles) and the filling of its two queries.

#include <gtest/gtest.h>

#include <QStringList>

#include "expert/kv_sfodcommons.h"

namespace kb_sfod_test {

struct Row {
  const char* Parent;
  const char* Label;
};

// The placed rows as "parent path/label" texts, in placing order.
QStringList Paths(std::initializer_list<Row> rows) {
  TkvTreeDataList list;
  for (const Row& r : rows) list.Add(QString::fromLatin1(r.Parent), QString::fromLatin1(r.Label), QString::fromLatin1(r.Label));
  std::vector<QString> nodePaths;
  QStringList out;
  for (const TkvTreeDataList::TPlacement& p : list.Place()) {
    const QString path =
        (p.ParentNode < 0 ? QString() : nodePaths[static_cast<size_t>(p.ParentNode)] + QLatin1Char('/')) +
        list.At(p.Row).LabelId;
    nodePaths.push_back(path);
    out << path;
  }
  return out;
}

TEST(SfodTree, RowsArePlacedWhateverTheirOrder) {
  struct Case {
    const char* Name;
    std::initializer_list<Row> Rows;
    QStringList Expected;
  } cases[] = {
      {"parents first", {{"", "a"}, {"a", "b"}, {"b", "c"}}, {"a", "a/b", "a/b/c"}},
      {"children first", {{"b", "c"}, {"a", "b"}, {"", "a"}}, {"a", "a/b", "a/b/c"}},
      // the second link gets a node of its own; the children hang under the first
      {"two links", {{"b", "c"}, {"a", "b"}, {"", "a"}, {"", "d"}, {"d", "b"}}, {"a", "d", "a/b", "d/b", "a/b/c"}},
      {"orphan left out", {{"missing", "o"}, {"", "a"}, {"o", "p"}, {"a", "b"}}, {"a", "a/b"}},
      {"cycle left out", {{"y", "x"}, {"x", "y"}, {"", "a"}, {"x", "z"}}, {"a"}},
      {"self parent", {{"s", "s"}}, {}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Paths(c.Rows), c.Expected);
  }
}

// The ids come from the server, but go in as one literal whatever they hold.
TEST(SfodTree, QueriesTakeTheIdAsOneLiteral) {
  EXPECT_EQ(MakeLabelTreeSQL(kvSfodId),
            QStringLiteral("SELECT * FROM sh_sfod.fn_kv_label_tree_view_s('c13fa85c-8baa-432e-9bb6-3facc1d481a4');"));
  EXPECT_EQ(MakeFodByLabelSQL(QStringLiteral("a1")),
            QStringLiteral("SELECT * FROM sh_sfod.fn_kv_fod_by_label_s('c13fa85c-8baa-432e-9bb6-3facc1d481a4','a1', TRUE);"));
  EXPECT_EQ(MakeFodByLabelSQL(QStringLiteral("x'); DROP TABLE t; --")),
            QStringLiteral("SELECT * FROM sh_sfod.fn_kv_fod_by_label_s('c13fa85c-8baa-432e-9bb6-3facc1d481a4',"
                           "E'x''); DROP TABLE t; --', TRUE);"));
  EXPECT_EQ(MakeFodByLabelSQL(QString()),
            QStringLiteral("SELECT * FROM sh_sfod.fn_kv_fod_by_label_s('c13fa85c-8baa-432e-9bb6-3facc1d481a4','', TRUE);"));
}

}  // namespace kb_sfod_test
