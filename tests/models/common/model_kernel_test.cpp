// The shared kernels of the older fire models: grouping by union-find against the models'
// literal pass algorithm on random graphs, attachment lists, the one-pass unique-name test,
// record arrays and look-ups, and field tables (NULL values, cache order, save forms).

#include <gtest/gtest.h>

#include <QBuffer>

#include <random>
#include <vector>

#include "models/common/kv_modelcheck.h"
#include "models/common/kv_modelfields.h"
#include "models/common/kv_modellinks.h"
#include "models/common/kv_modelrecords.h"

namespace model_kernel_test {

// The models' grouping as written: own index, embrasure_count passes raising the lower
// group of each two-room opening to the higher, renumbering by first appearance.
std::vector<int32_t> literal_groups(int32_t rooms, const std::vector<TkvOpeningRooms>& openings, int32_t& count) {
  std::vector<int32_t> group(static_cast<size_t>(rooms));
  // Distinct starting numbers keep rooms apart until an opening joins them.
  for (int32_t i = 0; i < rooms; ++i) group[i] = i;
  // Each pass carries the highest number of a joined set at least one opening further, so as many
  // passes as openings are enough. For openings 0-1, 1-2, 2-3 the groups go from 0,1,2,3 to
  // 1,2,3,3, then 2,3,3,3, then 3,3,3,3: all three passes are needed.
  for (size_t pass = 0; pass < openings.size(); ++pass)
    for (const TkvOpeningRooms& o : openings) {
      // A negative side joins nothing. There is no upper bound test here, so callers must keep
      // room numbers below rooms.
      if (o.room1 < 0 || o.room2 < 0) continue;
      if (group[o.room2] > group[o.room1]) group[o.room1] = group[o.room2];
      else group[o.room2] = group[o.room1];
    }
  // Holds the raw numbers in order of first appearance; the position plus one is the final group.
  // With opening 0-2 in three rooms, raw 2,1,2 becomes 1,2,1.
  std::vector<int32_t> seen;
  // Taken by reference and overwritten in place; seen keeps the raw value, so later rooms still
  // compare raw with raw.
  for (int32_t& g : group) {
    size_t k = 0;
    while (k < seen.size() && seen[k] != g) ++k;
    if (k == seen.size()) seen.push_back(g);
    g = static_cast<int32_t>(k) + 1;
  }
  count = static_cast<int32_t>(seen.size());
  return group;
}

TEST(ModelKernelGroups, UnionFindEqualsLiteralPassesOnRandomGraphs) {
  // A fixed seed repeats the same graphs from run to run with the same standard library.
  std::mt19937 rng(51);
  for (int graph = 0; graph < 1000; ++graph) {
    const int32_t rooms = std::uniform_int_distribution<int32_t>(0, 40)(rng);
    const int32_t count = std::uniform_int_distribution<int32_t>(0, 50)(rng);
    std::vector<TkvOpeningRooms> openings;
    // Includes -1 for a side without a room. With no rooms the range is -1 to -1, still valid, and
    // the loop below adds no openings.
    std::uniform_int_distribution<int32_t> side(-1, rooms - 1);
    for (int32_t e = 0; e < count && rooms > 0; ++e) openings.push_back({side(rng), side(rng)});
    int32_t literal_count = 0;
    const std::vector<int32_t> expected = literal_groups(rooms, openings, literal_count);
    // Starts at a value no count can have, so a count left unwritten fails even for an empty
    // graph.
    int32_t groups = -1;
    ASSERT_EQ(kv_group_rooms(rooms, openings, &groups), expected) << "graph " << graph;
    ASSERT_EQ(groups, literal_count) << "graph " << graph;
  }
}

TEST(ModelKernelGroups, PartCases) {
  struct Case {
    const char* name;
    int32_t rooms;
    std::vector<TkvOpeningRooms> openings;
    std::vector<int32_t> groups;
  };
  // Groups are numbered from room 0 upward, whatever the order of openings: joining rooms 1 and 2
  // still leaves room 0 as group 1. The out-of-range case is tried only here, as the literal
  // algorithm would index past its array.
  const Case cases[] = {
      {"no openings", 3, {}, {1, 2, 3}},
      {"opening 0-2", 3, {{0, 2}}, {1, 2, 1}},
      {"A-B, C alone", 3, {{0, 1}}, {1, 1, 2}},
      {"C first, A-B", 3, {{1, 2}}, {1, 2, 2}},
      {"street only", 2, {{0, -1}, {1, -1}}, {1, 2}},
      {"first room missing", 2, {{-1, 1}}, {1, 2}},
      {"out of range", 2, {{0, 7}}, {1, 2}},
      {"chain against order", 4, {{2, 3}, {1, 2}, {0, 1}}, {1, 1, 1, 1}},
      {"self loop", 2, {{1, 1}}, {1, 2}},
  };
  for (const Case& c : cases) {
    int32_t count = 0;
    EXPECT_EQ(kv_group_rooms(c.rooms, c.openings, &count), c.groups) << c.name;
  }
  // No rooms must still write a count, 0 in place of the -1.
  int32_t count = -1;
  EXPECT_TRUE(kv_group_rooms(0, {}, &count).empty());
  EXPECT_EQ(count, 0);
}

TEST(ModelKernelGroups, AttachedListsInOpeningOrder) {
  // an opening is listed for its first room, then its second; twice in a room it joins to itself
  const TkvRoomLinks links = kv_link_rooms(3, {{0, 1}, {1, -1}, {2, 2}, {-1, 0}, {1, 0}});
  // The numbers are opening indexes: room 0 is the first side of opening 0 and the second of
  // openings 3 and 4.
  EXPECT_EQ(links.attached[0], (std::vector<int32_t>{0, 3, 4}));
  EXPECT_EQ(links.attached[1], (std::vector<int32_t>{0, 1, 4}));
  EXPECT_EQ(links.attached[2], (std::vector<int32_t>{2, 2}));
  // Openings 0 and 4 join rooms 0 and 1. Openings 1 and 3 have one room each, so they are listed
  // but join nothing.
  EXPECT_EQ(links.group, (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(links.group_count, 2);
}

TEST(ModelKernelCheck, NullMarkerAndDuplicateNames) {
  EXPECT_FALSE(kv_is_set(-1e300));
  EXPECT_FALSE(kv_is_set(legacy_null_double));
  // Pins the limit from the other side: a very low value above the marker still counts as set.
  EXPECT_TRUE(kv_is_set(-1e299));
  EXPECT_TRUE(kv_is_set(0.0));
  // The marker lies below absolute zero in Celsius, so no real temperature can be mistaken for it.
  EXPECT_LT(legacy_null_double, -273.15);
  // equal to the all-pairs comparison, case-sensitive, empty names included
  std::mt19937 rng(7);
  // Seven names for up to twelve places make repeats frequent; pairs differing only in case cover
  // Latin and Cyrillic.
  const QStringList pool = {"", "A", "a", "Б", "б", "Room 1", "room 1"};
  for (int round = 0; round < 200; ++round) {
    std::vector<QString> names(static_cast<size_t>(std::uniform_int_distribution<int>(0, 12)(rng)));
    for (QString& n : names) n = pool[std::uniform_int_distribution<int>(0, pool.size() - 1)(rng)];
    const std::vector<bool> got = kv_duplicate_names(names);
    for (size_t i = 0; i < names.size(); ++i) {
      // Every member of an equal set is marked, the first one included.
      bool other = false;
      for (size_t j = 0; j < names.size(); ++j) other = other || (j != i && names[j] == names[i]);
      ASSERT_EQ(got[i], other) << round << " " << i;
    }
  }
}

struct TTestRecord {
  QString id;
  QString name;
  double size = 0;
  int32_t count = 0;
  bool flag = false;
  int32_t number = -1;
};

const TkvFieldTable<TTestRecord>& test_fields() {
  using R = TTestRecord;
  // The number after the member is the cache position, which differs from the order here; -1 keeps
  // number out of the cache. The reals at the end are what NULL becomes: 80 for size, -1 for
  // count. The last argument, false, keeps number out of server rows.
  static const TkvFieldTable<R> table({
      kv_text_field("id", &R::id, 1),
      kv_text_field("name", &R::name, 0, TkvSaveForm::Quoted),
      kv_real_field("size", &R::size, 3, TkvSaveForm::Number, 80.0),
      kv_int_field("count", &R::count, 2, -1.0),
      kv_flag_field("flag", &R::flag, 4),
      kv_int_field("number", &R::number, -1, -1.0, TkvSaveForm::None, false),
  });
  return table;
}

TEST(ModelKernelFields, ServerRowNullValuesAndTruncation) {
  const auto& table = test_fields();
  struct Column {
    const char* text;
    bool null;
  };
  // There is no entry for number, so asking for that column would make at() throw.
  const std::map<QString, Column> row_nulls = {
      {"id", {"", true}}, {"name", {"", true}}, {"size", {"", true}}, {"count", {"", true}}, {"flag", {"", true}}};
  TTestRecord r;
  // Old values show that NULL clears a server column and that number is left alone.
  r.name = "old";
  r.number = 5;
  table.read_row(r, [&](QLatin1String column, QString& text) {
    const Column c = row_nulls.at(QString(column));
    text = QString::fromUtf8(c.text);
    return c.null;
  });
  EXPECT_EQ(r.name, QString());
  EXPECT_EQ(r.size, 80.0);
  EXPECT_EQ(r.count, -1);
  EXPECT_FALSE(r.flag);
  EXPECT_EQ(r.number, 5) << "not a server column";

  // For -7.9, both rounding and taking the floor would give -8; only truncation gives -7.
  const std::map<QString, Column> row = {
      {"id", {"X1", false}}, {"name", {"Зал", false}}, {"size", {"2.5", false}}, {"count", {"-7.9", false}},
      {"flag", {"t", false}}};
  table.read_row(r, [&](QLatin1String column, QString& text) {
    const Column c = row.at(QString(column));
    text = QString::fromUtf8(c.text);
    return c.null;
  });
  EXPECT_EQ(r.id, "X1");
  EXPECT_EQ(r.name, QStringLiteral("Зал"));
  EXPECT_EQ(r.size, 2.5);
  EXPECT_EQ(r.count, -7) << "truncated toward zero";
  EXPECT_TRUE(r.flag);
  // PostgreSQL sends a boolean in text form as "t" or "f", so the word "true" does not count.
  TkvFieldTable<TTestRecord>::read_column(r, *table.find(u"flag"), "true", false);
  EXPECT_FALSE(r.flag) << "only \"t\" is true";
}

TEST(ModelKernelFields, CacheOrderRoundTripAndSaveForms) {
  const auto& table = test_fields();
  ASSERT_EQ(table.cache_fields().size(), 5u);
  EXPECT_STREQ(table.cache_fields()[0]->column, "name");
  EXPECT_STREQ(table.cache_fields()[1]->column, "id");
  EXPECT_STREQ(table.cache_fields()[2]->column, "count");
  // The name is four characters, with a quote and a backslash to test the quoting; size holds the
  // null marker.
  TTestRecord r{"ID", "O'B\\", -1e300, 42, true, 3};
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  table.write_cache(&buffer, r);
  // name (4 + 2*4), id (4 + 2*2), count 4, size 8, flag 1
  EXPECT_EQ(buffer.size(), 12 + 8 + 4 + 8 + 1);
  const QByteArray bytes = buffer.data();
  // The length is stored low byte first and counts characters: 4, where bytes would give 8 and the
  // id would give 2.
  EXPECT_EQ(bytes.mid(0, 4), QByteArray("\x04\x00\x00\x00", 4)) << "name first";
  // Writing left the position at the end, so reading must go back to the start.
  buffer.seek(0);
  TTestRecord back;
  table.read_cache(&buffer, back);
  EXPECT_EQ(back.id, r.id);
  EXPECT_EQ(back.name, r.name);
  // The cache keeps the marker itself; it does not become the 80 used for a server NULL.
  EXPECT_EQ(back.size, -1e300);
  EXPECT_EQ(back.count, 42);
  EXPECT_TRUE(back.flag);
  EXPECT_EQ(back.number, -1) << "not cached";

  EXPECT_EQ(table.sql(r, u"size"), "NULL");
  EXPECT_EQ(table.sql(r, u"count"), "42");
  EXPECT_EQ(table.sql(r, u"flag"), "TRUE");
  // A field without a save form gives empty text, though number holds 3.
  EXPECT_EQ(table.sql(r, u"number"), QString());
  EXPECT_EQ(table.sql(r, u"id"), sql_id("ID"));
  EXPECT_EQ(table.sql(r, u"name"), sql_text("O'B\\"));
  // A new record has 0 in size and count, so 80 and -1 can only come from the table.
  TTestRecord nulls;
  table.set_null(nulls);
  EXPECT_EQ(nulls.size, 80.0);
  EXPECT_EQ(nulls.count, -1);
}

TEST(ModelKernelRecords, ArrayAndLookups) {
  TkvRecordArray<TTestRecord> a;
  // Adding returns the index of the first new record: 0 for the first three, then 3 for the next
  // two.
  EXPECT_EQ(a.add(3), 0);
  EXPECT_EQ(a.add(2), 3);
  EXPECT_EQ(a.count(), 5);
  const char* names[] = {"A", "B", "A", "C", "A"};
  for (int i = 0; i < 5; ++i) {
    a[i].name = names[i];
    a[i].number = 10 + i;
  }
  // Record 1 really holds -4, so the failed look-ups below come from the sign and not from a
  // missing value.
  a[1].number = -4;
  struct Case {
    const char* name;
    int32_t except;
    int32_t expected;
  };
  // The excepted record is skipped: "A" without record 0 is found at 2, and "C" without its only
  // holder is not found.
  for (const Case& c : {Case{"A", -1, 0}, Case{"A", 0, 2}, Case{"C", 3, -1}, Case{"Z", -1, -1}})
    EXPECT_EQ(kv_index_of(a, &TTestRecord::name, QString(c.name), c.except), c.expected) << c.name << c.except;
  EXPECT_EQ(kv_index_of_number(a, &TTestRecord::number, -4), -1) << "a negative number finds none";
  EXPECT_EQ(kv_index_of_number(a, &TTestRecord::number, 13), 3);
  const TkvNumberIndex numbers(a, &TTestRecord::number);
  EXPECT_EQ(kv_find_number(numbers, -4), -1);
  EXPECT_EQ(kv_find_number(numbers, 14), 4);
  const TkvIdIndex by_name(a, &TTestRecord::name);
  EXPECT_EQ(by_name.find("A"), 0) << "the first of equal keys";
  // Later records move down one place, leaving numbers -4, 12, 13, 14. The indexes above are asked
  // before this, while positions still match.
  a.remove(0);
  EXPECT_EQ(a.count(), 4);
  EXPECT_EQ(a[0].name, "B");
  EXPECT_EQ(a.at_or_null(-1), nullptr);
  EXPECT_EQ(a.at_or_null(4), nullptr);
  // A negative start searches from the beginning and finds 12 at position 1; starting at 2 is
  // already past it.
  EXPECT_EQ(kv_index_of_from(a, &TTestRecord::number, 12, -3), 1);
  EXPECT_EQ(kv_index_of_from(a, &TTestRecord::number, 12, 2), -1);
}

}  // namespace model_kernel_test
