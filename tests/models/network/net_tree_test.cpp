// The segment tree of the network models: linking from the id_parent texts (unknown parents
// and cycles refused, the first of two equal ids wins), roles, openings put in and taken out,
// deletes that re-link the children, copies, inflow links that would break the tree, and
// new ids for a subtree.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUuid>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_tree_test {

using TPlot = _RARADURU_NET_MODEL_PLOT_;

TPlot* add(Raraduru_net_model_calc& c, const char* id, const char* parent, const char* number, int32_t type = 0) {
  auto s = std::make_unique<TPlot>();
  s->id = QString::fromUtf8(id);
  s->id_parent = QString::fromUtf8(parent);
  s->number = QString::fromUtf8(number);
  s->type_index = type;
  s->people_count = 1;
  return c.segment(c.append_segment(std::move(s)));
}

// "number(child,child)" for every root in list order, children in their order.
std::string shape(const Raraduru_net_model_calc& c) {
  std::string out;
  std::function<void(const TPlot*)> walk = [&](const TPlot* s) {
    out += s->number.toStdString();
    if (s->children.empty()) return;
    out += '(';
    for (size_t i = 0; i < s->children.size(); ++i) {
      if (i) out += ',';
      EXPECT_EQ(s->children[i]->parent, s) << "child " << s->children[i]->number.toStdString();
      walk(s->children[i]);
    }
    out += ')';
  };
  for (int32_t i = 0; i < c.count(); ++i)
    if (!c.segment(i)->parent) {
      if (!out.empty()) out += ' ';
      walk(c.segment(i));
    }
  return out;
}

std::string roles(const Raraduru_net_model_calc& c) {
  std::string out;
  for (int32_t i = 0; i < c.count(); ++i) out += std::to_string(c.segment(i)->role);
  return out;
}

TEST(NetTree, BuildsLinksAndRolesAndRefusesBrokenTrees) {
  struct TCase {
    const char* name;
    std::vector<std::array<const char*, 4>> rows;  // id, id_parent, number, type ("1" opening)
    bool builds;
    std::string shape;
    std::string roles;
  } cases[] = {
      {"chain with a lone segment and an opening root",
       {{"a", "", "1", "0"}, {"b", "a", "2", "0"}, {"c", "b", "3", "0"}, {"d", "", "4", "0"}, {"e", "", "5", "1"}},
       true, "1(2(3)) 4 5", "20126"},
      {"children keep list order", {{"c1", "r", "2", "0"}, {"r", "", "1", "0"}, {"c2", "r", "3", "1"}}, true,
       "2 1(2,3)", "125"},
      {"unknown parent", {{"a", "", "1", "0"}, {"b", "x", "2", "0"}}, false, "", ""},
      {"segment its own parent", {{"a", "a", "1", "0"}}, false, "", ""},
      {"two segments parents of each other", {{"r", "", "0", "0"}, {"a", "b", "1", "0"}, {"b", "a", "2", "0"}}, false,
       "", ""},
      {"a cycle hanging below a good tree",
       {{"r", "", "0", "0"}, {"x", "r", "1", "0"}, {"a", "c", "2", "0"}, {"b", "a", "3", "0"}, {"c", "b", "4", "0"}},
       false, "", ""},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    Raraduru_net_model_calc c;
    for (const auto& r : t.rows) add(c, r[0], r[1], r[2], std::string(r[3]) == "1" ? 1 : 0);
    ASSERT_EQ(c.build_tree(), t.builds);
    if (t.builds) {
      // list order, not tree order: the shape walks roots in list order
      EXPECT_EQ(roles(c), t.roles);
      if (std::string(t.name) != "children keep list order") EXPECT_EQ(shape(c), t.shape);
      else {
        EXPECT_EQ(c.segment(1)->children.size(), 2u);
        EXPECT_EQ(c.segment(1)->children[0]->number, "2");
        EXPECT_EQ(c.segment(1)->children[1]->number, "3");
      }
    } else if (std::string(t.name) != "unknown parent") {
      // a refused cycle leaves no link a walk up or down could loop on
      for (int32_t i = 0; i < c.count(); ++i) {
        EXPECT_EQ(c.segment(i)->parent, nullptr);
        EXPECT_TRUE(c.segment(i)->children.empty());
      }
    }
  }
}

TEST(NetTree, EqualIdsLinkToTheFirstSegmentLikeTheLinearSearch) {
  Raraduru_net_model_calc c;
  TPlot* first = add(c, "dup", "", "1");
  TPlot* second = add(c, "dup", "", "2");
  TPlot* child = add(c, "k", "dup", "3");
  ASSERT_TRUE(c.build_tree());
  EXPECT_EQ(child->parent, first);
  EXPECT_TRUE(second->children.empty());
  EXPECT_EQ(c.index_of_segment_id(QStringLiteral("dup")), 0);
  EXPECT_EQ(c.index_of_segment_id(QStringLiteral("DUP")), -1);  // exact comparison
}

TEST(NetTree, OpeningsDeletesCopiesAndInflows) {
  // r <- a <- (b, c); b <- d
  Raraduru_net_model_calc c;
  TPlot* r = add(c, "r", "", "1");
  TPlot* a = add(c, "a", "r", "2");
  TPlot* b = add(c, "b", "a", "3");
  TPlot* cc = add(c, "c", "a", "4");
  TPlot* d = add(c, "d", "b", "5");
  ASSERT_TRUE(c.build_tree());
  ASSERT_EQ(shape(c), "1(2(3(5),4))");

  // an opening between b and a keeps b's place among a's children
  ASSERT_TRUE(c.insert_opening(b, 0.9));
  TPlot* o = b->parent;
  EXPECT_EQ(o->number, QStringLiteral("3д"));
  EXPECT_EQ(o->type_index, 1);
  EXPECT_EQ(o->width, 0.9);
  EXPECT_EQ(o->length, 0.0);
  EXPECT_EQ(o->people_count, 0);
  EXPECT_EQ(b->exit_opening_width, 0.9);
  EXPECT_EQ(shape(c), "1(2(3д(3(5)),4))");
  // an opening on a root becomes the new root
  ASSERT_TRUE(c.insert_opening(r, 1.2));
  EXPECT_EQ(shape(c), "1д(1(2(3д(3(5)),4)))");
  c.assign_roles();
  EXPECT_EQ(r->parent->role, 6);
  EXPECT_EQ(o->role, 5);

  // deleting b takes its opening too; d moves up to a, first among a's children
  ASSERT_TRUE(c.delete_segment(b));
  EXPECT_EQ(shape(c), "1д(1(2(5,4)))");
  EXPECT_EQ(c.count(), 5);
  EXPECT_EQ(c.index_of_segment_id(QStringLiteral("b")), -1);
  // an opening holding two children is not taken out with one of them
  TPlot* top = c.segment(c.index_of_segment_number(QStringLiteral("1д")));
  TPlot* r2 = add(c, "r2", "", "9");
  ASSERT_TRUE(c.add_inflow(top, r2));
  EXPECT_FALSE(c.delete_segment(r));
  EXPECT_EQ(shape(c), "1д(1(2(5,4)),9)");
  // a root's children become roots
  ASSERT_TRUE(c.detach_segment(r2));
  ASSERT_TRUE(c.delete_segment(a));
  EXPECT_EQ(shape(c), "1д(1(5,4)) 9");

  // descendants
  EXPECT_TRUE(c.is_descendant(top, d));
  EXPECT_TRUE(c.is_descendant(r, cc));
  EXPECT_FALSE(c.is_descendant(d, top));
  EXPECT_FALSE(c.is_descendant(d, d));
  EXPECT_FALSE(c.is_descendant(nullptr, d));

  // inflows that would break the tree are refused and change nothing
  EXPECT_FALSE(c.add_inflow(d, top));   // the parent lies below the child: a cycle
  EXPECT_FALSE(c.add_inflow(d, r));     // r is below top too
  EXPECT_FALSE(c.add_inflow(r, d));     // already r's child
  EXPECT_FALSE(c.add_inflow(r2, d));    // d still has a parent: detach first
  EXPECT_FALSE(c.add_inflow(d, d));
  EXPECT_EQ(shape(c), "1д(1(5,4)) 9");
  EXPECT_EQ(c.tree_order().size(), static_cast<size_t>(c.count()));
  ASSERT_TRUE(c.detach_segment(cc));
  ASSERT_TRUE(c.add_inflow(d, cc));
  EXPECT_EQ(shape(c), "1д(1(5(4))) 9");
  EXPECT_FALSE(c.detach_segment(r2));  // a root has nothing to leave

  // copies: value fields, no links
  d->geometry.points.push_back({1, 2, 3});
  const int32_t first = c.append_segment_copies(d, 2);
  ASSERT_EQ(first, c.count() - 2);
  for (int32_t i = first; i < c.count(); ++i) {
    EXPECT_EQ(c.segment(i)->number, QStringLiteral("5"));
    EXPECT_EQ(c.segment(i)->parent, nullptr);
    EXPECT_TRUE(c.segment(i)->children.empty());
    EXPECT_EQ(c.segment(i)->geometry.points.size(), 1u);
  }
  EXPECT_EQ(c.append_segment_copies(d, 0), -1);
  EXPECT_EQ(c.append_segment_copies(nullptr, 3), -1);

  // a new segment with an exit width gets its opening on append
  auto e = std::make_unique<TPlot>();
  e->number = QStringLiteral("7");
  e->exit_opening_width = 1.5;
  const int32_t ei = c.append_segment(std::move(e));
  EXPECT_EQ(c.segment(ei + 1)->number, QStringLiteral("7д"));
  EXPECT_EQ(c.segment(ei)->parent, c.segment(ei + 1));
}

TEST(NetTree, RenewedIdsAreLowerCaseAndChainParentsFirst) {
  Raraduru_net_model_calc c;
  TPlot* r = add(c, "r", "", "1");
  TPlot* a = add(c, "a", "r", "2");
  TPlot* b = add(c, "b", "a", "3");
  TPlot* other = add(c, "o", "", "4");
  ASSERT_TRUE(c.build_tree());
  c.renew_segment_ids(a);
  const QRegularExpression guid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  EXPECT_TRUE(guid.match(a->id).hasMatch()) << a->id.toStdString();
  EXPECT_TRUE(guid.match(b->id).hasMatch());
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(a->id_parent, QStringLiteral("r"));
  EXPECT_EQ(b->id_parent, a->id);
  EXPECT_EQ(r->id, QStringLiteral("r"));
  EXPECT_EQ(other->id, QStringLiteral("o"));
}

TEST(NetTree, MultiStreamOpeningStartsAtZero) {
  Raraduru_net_ms_model_calc c;
  auto s = std::make_unique<_RARADURU_NET_MS_MODEL_PLOT_>();
  s->number = QStringLiteral("7");
  s->time_start = 120;
  auto* seg = c.segment(c.append_segment(std::move(s)));
  ASSERT_TRUE(c.insert_opening(seg, 1.0));
  EXPECT_EQ(seg->parent->number, QStringLiteral("7д"));
  EXPECT_EQ(seg->parent->time_start, 0.0);
}

TEST(NetTree, LeadingIntegerOfNumbers) {
  const std::pair<const char*, int32_t> cases[] = {{"12a", 12}, {"  -3x", -3}, {"+7", 7},   {"x12", 0},
                                                   {"", 0},     {"1 2", 1},    {"99999999999", 2147483647}};
  for (const auto& [text, value] : cases) EXPECT_EQ(kv_net_leading_int(QString::fromUtf8(text)), value) << text;
}

// The id map answers as the linear search over many ids: duplicates (the first wins), ids
// of every length up to a few hash words, prefixes of each other, empty, non-ASCII, and
// absent ids; small maps run their probes round the end of the table.
TEST(NetTree, IdMapAnswersAsTheLinearSearch) {
  std::mt19937 rng(61);
  for (int32_t size : {1, 2, 3, 5, 8, 13, 40, 3000}) {
    SCOPED_TRACE(size);
    Raraduru_net_model_calc c;
    std::vector<QString> asked;
    for (int32_t i = 0; i < size; ++i) {
      QString id;
      switch (i % 6) {
        case 0: id = QUuid::createUuid().toString(QUuid::WithoutBraces); break;
        case 1: id = QString(static_cast<qsizetype>(rng() % 12), QLatin1Char('a')) + QString::number(i); break;
        case 2:  // an id given before
          if (c.count() > 0) id = c.segment(static_cast<int32_t>(rng() % static_cast<unsigned>(c.count())))->id;
          break;
        case 3: id = QStringLiteral("участок-") + QString::number(i); break;
        case 4: id = i % 12 == 4 ? QString() : QStringLiteral("x").repeated(i % 10 + 1); break;
        default: id = QString::number(i * 7919); break;
      }
      auto s = std::make_unique<TPlot>();
      s->id = id;
      c.append_segment(std::move(s));
      asked.push_back(id);
      asked.push_back(id + QLatin1Char('z'));  // absent, or a longer id present
      if (!id.isEmpty()) asked.push_back(id.left(id.size() - 1));
    }
    const TkvNetIdMap map = c.id_map();
    std::vector<QStringView> views;
    std::vector<uint64_t> hashes;
    for (int32_t i = 0; i < c.count(); ++i) {
      views.push_back(c.segment(i)->id);
      hashes.push_back(kv_net_id_hash(c.segment(i)->id));
    }
    const TkvNetIdMap hashed(views, &hashes);
    for (const QString& id : asked) {
      const int32_t linear = c.index_of_segment_id(id);
      ASSERT_EQ(map.find(id), linear) << id.toStdString();
      ASSERT_EQ(hashed.find(id, kv_net_id_hash(id)), linear) << id.toStdString();
    }
  }
  EXPECT_EQ(TkvNetIdMap().find(QStringLiteral("a")), -1);
}

// Every unit, the length and the tail after the last whole word reach the hash: ids of one
// length differing in one unit, and an id and its prefixes, hash apart (a hash blind to
// part of a GUID would put most ids of a calculation into the same slots).
TEST(NetTree, IdHashTakesEveryUnit) {
  const QString id = QStringLiteral("0f3c9a4e-7b21-4c0d-9e55-a1b2c3d4e5f6");
  std::set<uint64_t> seen;
  for (qsizetype n = 0; n <= id.size(); ++n)
    EXPECT_TRUE(seen.insert(kv_net_id_hash(QStringView(id).left(n))).second) << n;
  for (qsizetype at = 0; at < id.size(); ++at) {
    QString other = id;
    other[at] = QLatin1Char('g');
    EXPECT_TRUE(seen.insert(kv_net_id_hash(other)).second) << at;
    // the same length, the last unit changed: a whole word or the tail after the last one
    const QString prefix = id.left(at + 1);
    EXPECT_NE(kv_net_id_hash(prefix), kv_net_id_hash(prefix.left(at) + QLatin1Char('g'))) << at;
  }
  // the slot comes from the low bits: ids differing only in the last unit spread over them
  std::set<uint64_t> low;
  for (char16_t u = u'0'; u <= u'9'; ++u) low.insert(kv_net_id_hash(id.left(id.size() - 1) + QChar(u)) & 1023);
  EXPECT_GE(low.size(), 9u);
}

}  // namespace net_tree_test
