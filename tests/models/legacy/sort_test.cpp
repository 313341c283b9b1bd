/*
 * Checks the older units' Shell sort: the gaps picked for a row count, the keys read from texts,
 * and the order that follows. legacy_sort_order answers with row indices, so most checks turn them
 * back into values first. The decimal separator is shared state, set before number keys are read
 * and reset at the end of the test.
 */
#include <gtest/gtest.h>

#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_sort.h"

#include <algorithm>
#include <numeric>

TEST(LegacySort, GapsFollowTheRowCount) {
  struct Case {
    int n;
    std::vector<int> gaps;
  };
  // In these cases a gap joins once the row count exceeds three times its size: 5 at 16 rows (3*5
  // = 15), 19 at 58 (3*19 = 57). Gap 1 is there even for no rows.
  const Case cases[] = {
      {0, {1}},  {1, {1}},       {15, {1}},    {16, {5, 1}},
      {57, {5, 1}}, {58, {19, 5, 1}}, {1000, {209, 109, 41, 19, 5, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(legacy_sort_gaps(c.n), c.gaps) << c.n;
}

TEST(LegacySort, KeysOfNumberAndIntegerTexts) {
  set_decimal_separator(QLatin1Char(','));
  EXPECT_EQ(legacy_number_key(QStringLiteral("2,5")), 2.5);
  EXPECT_EQ(legacy_number_key(QStringLiteral("2.5")), 1e300);  // the other separator is no number
  EXPECT_EQ(legacy_number_key(QStringLiteral("abc")), 1e300);
  EXPECT_EQ(legacy_number_key(QString()), 1e300);
  EXPECT_EQ(legacy_integer_key(QStringLiteral("12abc")), 12);
  EXPECT_EQ(legacy_integer_key(QString()), 0);
  EXPECT_EQ(legacy_integer_key(QStringLiteral("  -7x")), -7);
  EXPECT_EQ(legacy_integer_key(QStringLiteral("x7")), 0);
  EXPECT_GT(legacy_integer_key(QStringLiteral("99999999999999999999999")), 0);  // no wrap to negative
  set_decimal_separator(QChar());
}

namespace legacy_sort_test {
std::vector<QString> Texts(std::initializer_list<const char*> list) {
  std::vector<QString> v;
  for (const char* s : list) v.push_back(QString::fromUtf8(s));
  return v;
}
// order[i] is the index in texts of the row that goes to place i.
std::vector<QString> Apply(const std::vector<QString>& texts, const std::vector<int>& order) {
  std::vector<QString> v;
  for (int i : order) v.push_back(texts[i]);
  return v;
}
}  // namespace legacy_sort_test
using legacy_sort_test::Apply;
using legacy_sort_test::Texts;

TEST(LegacySort, OrdersByKind) {
  set_decimal_separator(QLatin1Char('.'));
  const auto numbers = Texts({"10", "x", "2.5", "", "-1"});
  // "x" and the empty text share the key 1e300, so they come last going up and first going down,
  // with "x" ahead both times.
  EXPECT_EQ(Apply(numbers, legacy_sort_order(numbers, sk_number, true)), Texts({"-1", "2.5", "10", "x", ""}));
  EXPECT_EQ(Apply(numbers, legacy_sort_order(numbers, sk_number, false)), Texts({"x", "", "10", "2.5", "-1"}));
  const auto integers = Texts({"12abc", "3", "", "-2"});
  // The empty text counts as 0, hence its place between -2 and 3.
  EXPECT_EQ(Apply(integers, legacy_sort_order(integers, sk_integer, true)), Texts({"-2", "", "3", "12abc"}));
  const auto words = Texts({"a", "B", "b", "А"});
  // code units: capitals before small letters, Latin before Cyrillic
  EXPECT_EQ(Apply(words, legacy_sort_order(words, sk_text, true)), Texts({"B", "a", "b", "А"}));
  const auto unsortable = Texts({"b", "a"});
  EXPECT_EQ(legacy_sort_order(unsortable, sk_none, true), (std::vector<int>{0, 1}));
  EXPECT_EQ(legacy_sort_order(unsortable, 7, true), (std::vector<int>{0, 1}));
  set_decimal_separator(QChar());
}

// Equal keys end up where the Shell sort's gaps put them, not where a stable sort
// would: the user sees this order, so it is pinned.
TEST(LegacySort, EqualKeysFollowTheGaps) {
  const std::vector<int> keys{2, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<QString> texts;
  for (int k : keys) texts.push_back(QString::number(k));
  // Sixteen rows use gaps 5 and 1. Gap 5 sorts places 0, 5, 10 and 15 (keys 2, 0, 1, 1) into rows
  // 5, 10, 15, 0; gap 1 then moves nothing. A stable sort would put row 10 after row 9.
  const std::vector<int> expected{5, 1, 2, 3, 4, 10, 6, 7, 8, 9, 15, 11, 12, 13, 14, 0};
  EXPECT_EQ(legacy_sort_order(texts, sk_integer, true), expected);
  EXPECT_EQ(legacy_sort_order(keys, true), expected);
}

TEST(LegacySort, MapKeysRestoreTheFillOrder) {
  std::vector<int> map(1000);
  std::iota(map.begin(), map.end(), 1);
  std::reverse(map.begin(), map.end());
  std::vector<int> sorted;
  for (int i : legacy_sort_order(map, true)) sorted.push_back(map[i]);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  std::vector<int> descending;
  for (int i : legacy_sort_order(map, false)) descending.push_back(map[i]);
  // The keys are distinct and already fall from 1000 to 1, so sorting downwards must leave them as
  // they were.
  EXPECT_EQ(descending, map);
}
