/*
 * Checks the CRC-32 functions for strings and raw buffers, and a quicksort that works on vectors
 * of pointers and on collections. The list tests move only pointers, so the values behind them
 * stay put and must outlive the call; results are read back through the pointers. The collection
 * tests use the same kind of tagged keys and also watch the update bracket, the item positions and
 * what is left after a throwing comparison. Exact orders of equal keys are expected, so a
 * different choice of pivot or scan fails here even if it still sorts correctly.
 */
#include "core/kv_crc32.h"
#include "core/kv_sort.h"

#include "platform/collection.h"
#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kv_sort_crc_test {

// --- CRC-32 (expected values computed independently of this code)

TEST(KvCrc32, TextsOverUtf16LittleEndian) {
  // Each UTF-16 unit counts as two bytes, low byte first: "a" is summed as 61 00, starting from
  // zero as in the buffer test below.
  const struct {
    QString Text;
    uint32_t Crc;
  } cases[] = {
      {QStringLiteral("abc"), 0x1C57DB13u},
      {QString(), 0u},
      {QStringLiteral("a"), 0x7CE65AE6u},
      {QStringLiteral("Ширина"), 0x9534F2F0u},
      {QString::fromUtf8("\xF0\x9F\x98\x80"), 0xE0B0BB27u},  // a surrogate pair, unit by unit
  };
  for (const auto& c : cases) EXPECT_EQ(StringCRC32(c.Text), c.Crc) << c.Text.toStdString();
}

// The register starts at zero and is returned as it stands, so a result can serve as the start of
// the next call. The price is that a zero byte leaves a zero register unchanged: "\0" and the
// empty buffer both give 0.
TEST(KvCrc32, BuffersStartAtZeroWithoutFinalInversion) {
  const QByteArray digits("123456789");
  EXPECT_EQ(CRC32OfBuffer(digits.constData(), size_t(digits.size())), 0x2DFD2D88u);  // not 0xCBF43926
  // From a zero register, four ff bytes give the same state as four zero bytes from a register of
  // all ones.
  const QByteArray ones = QByteArray::fromHex("ffffffff");
  EXPECT_EQ(CRC32OfBuffer(ones.constData(), 4), 0xDEBB20E3u);
  EXPECT_EQ(CRC32OfBuffer("\0", 1), 0u);
  EXPECT_EQ(CRC32OfBuffer(nullptr, 0), 0u);
  // Feeding the text in two parts must match one pass over "hello world"; a final inversion inside
  // the update would break this.
  const uint32_t part = CRC32Update(0, "hello ", 6);
  EXPECT_EQ(CRC32Update(part, "world", 5), 0x66CDA069u);
  EXPECT_EQ(CRC32OfBuffer("hello world", 11), 0x66CDA069u);
}

// --- SortList

using Tagged = std::pair<int, char>;  // key, tag

// Negative puts a first. Plain subtraction is enough because the test keys are tiny and cannot
// overflow.
int CompareKeys(void*, const Tagged* a, const Tagged* b) { return a->first - b->first; }

std::string SortedTags(std::vector<Tagged> input) {
  // The pointers lead into the by-value parameter, which does not grow after the first address is
  // taken, so they hold until the tags are read.
  std::vector<const Tagged*> list;
  for (const Tagged& t : input) list.push_back(&t);
  SortList(list, CompareKeys, nullptr);
  std::string tags;
  for (const Tagged* t : list) tags += t->second;
  return tags;
}

TEST(KvSortList, LeavesEqualKeysWhereTheQuicksortPutsThem) {
  // Expected orders from an independent run of the middle-pivot quicksort.
  EXPECT_EQ(SortedTags({{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}}), "dbac");
  // Pivot c: a and e swap, then b and d, giving edcba; the halves "ed" and "ba" then swap in turn,
  // giving decab.
  EXPECT_EQ(SortedTags({{1, 'a'}, {1, 'b'}, {1, 'c'}, {1, 'd'}, {1, 'e'}}), "decab");
  EXPECT_EQ(SortedTags({{3, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {3, 'e'}, {2, 'f'}, {1, 'g'}}), "dgbfcae");
  EXPECT_EQ(SortedTags({{5, 'a'}, {5, 'b'}}), "ba");  // two equal keys trade places
  EXPECT_EQ(SortedTags({{5, 'a'}, {6, 'b'}}), "ab");
}

TEST(KvSortList, ShortListsAreNotCompared) {
  int calls = 0;
  // Counts the calls and answers "equal"; with no pair to compare, the count must stay 0.
  auto counting = [&calls](void*, int*, int*) { return ++calls, 0; };
  int one = 1;
  std::vector<int*> single{&one}, empty;
  SortList(single, counting, nullptr);
  SortList(empty, counting, nullptr);
  EXPECT_EQ(calls, 0);
}

TEST(KvSortList, PassesTheContext) {
  std::vector<int> values{5, 3, 9, 1};
  std::vector<void*> list;
  for (int& v : values) list.push_back(&v);
  // The context multiplies the difference: for 5 and 3 it gives -1 * 2 = -2, so the larger value
  // goes first.
  int descending = -1;
  SortList(list, [](void* context, void* a, void* b) {
    return *static_cast<int*>(context) * (*static_cast<int*>(a) - *static_cast<int*>(b));
  }, &descending);
  std::vector<int> sorted;
  for (void* p : list) sorted.push_back(*static_cast<int*>(p));
  EXPECT_EQ(sorted, (std::vector<int>{9, 5, 3, 1}));
}

TEST(KvSortList, SortsRandomListsWithDuplicates) {
  // The fixed seed repeats the same lists on every run. With up to 300 values drawn from 0 to 19,
  // most rounds are full of duplicates.
  std::mt19937 random(12345);
  for (int round = 0; round < 50; ++round) {
    std::vector<int> values(static_cast<size_t>(1 + random() % 300));
    for (int& v : values) v = static_cast<int>(random() % 20);
    std::vector<int*> list;
    for (int& v : values) list.push_back(&v);
    SortList(list, [](void*, int* a, int* b) { return *a - *b; }, nullptr);
    std::vector<int> sorted, expected(values);
    for (int* p : list) sorted.push_back(*p);
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(sorted, expected);
  }
}

TEST(KvSortList, InconsistentComparisonStaysInsideTheList) {
  // Such comparisons (a NaN key, a buggy callback) once drove the scans off the ends.
  std::vector<int> values(37);
  std::vector<int*> list;
  for (int& v : values) list.push_back(&v);
  // A constant verdict never meets a stopping element, so only a bounds check can end the scans.
  for (int verdict : {-1, 1}) {
    SortList(list, [verdict](void*, int*, int*) { return verdict; }, nullptr);
    EXPECT_EQ(list.size(), 37u);
  }
  std::mt19937 random(7);
  SortList(list, [&random](void*, int*, int*) { return int(random() % 3) - 1; }, nullptr);
  // Sorting by address brings any pointer stored twice side by side, where unique would drop it
  // and return an earlier end.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(std::unique(list.begin(), list.end()), list.end());  // still a permutation
}

// --- SortCollection

class Entry : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;
  int Key = 0;
  char Tag = ' ';
};

// Counts Update calls, which tells one notification for the whole sort from one per moved item.
class Entries : public TTypedCollection<Entry> {
public:
  int Updates = 0;

protected:
  void Update(TCollectionItem*) override { ++Updates; }
};

std::string Tags(const Entries& entries) {
  std::string tags;
  for (int i = 0; i < entries.Count(); ++i) tags += entries[i]->Tag;
  return tags;
}

void Fill(Entries& entries, std::vector<Tagged> items) {
  for (const Tagged& t : items) {
    Entry* e = entries.Add();
    e->Key = t.first;
    e->Tag = t.second;
  }
}

int CompareEntries(void*, TCollectionItem* a, TCollectionItem* b) {
  return static_cast<Entry*>(a)->Key - static_cast<Entry*>(b)->Key;
}

TEST(KvSortCollection, SortsInOneUpdateBracket) {
  Entries entries;
  Fill(entries, {{3, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {3, 'e'}, {2, 'f'}, {1, 'g'}});
  // Forget whatever filling the collection raised, so that only the sort is counted.
  entries.Updates = 0;
  SortCollection(&entries, CompareEntries, nullptr);
  EXPECT_EQ(Tags(entries), "dgbfcae");
  EXPECT_EQ(entries.Updates, 1);
  EXPECT_EQ(entries.UpdateCount(), 0);
  for (int i = 0; i < entries.Count(); ++i) EXPECT_EQ(entries[i]->Index(), i);
}

// The exception must reach the caller with the bracket closed and all five items still in the
// collection. Their order is left open, so the tags are sorted before the comparison.
TEST(KvSortCollection, ThrowingComparisonGivesEveryItemBack) {
  Entries entries;
  Fill(entries, {{4, 'a'}, {2, 'b'}, {9, 'c'}, {1, 'd'}, {5, 'e'}});
  int calls = 0;
  auto failing = [&calls](void*, TCollectionItem* a, TCollectionItem* b) {
    // Ordering five items takes at least four comparisons, so the third is always reached, in the
    // middle of the sort.
    if (++calls == 3) throw Exception(QStringLiteral("сбой сравнения"));
    return CompareEntries(nullptr, a, b);
  };
  EXPECT_THROW(SortCollection(&entries, failing, nullptr), Exception);
  ASSERT_EQ(entries.Count(), 5);
  EXPECT_EQ(entries.UpdateCount(), 0);
  std::string tags = Tags(entries);
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, "abcde");
  for (int i = 0; i < entries.Count(); ++i) EXPECT_EQ(entries[i]->Collection(), &entries);
}

// A null collection is accepted, and a single item causes neither a comparison, which would throw
// here, nor an update.
TEST(KvSortCollection, NothingForFewerThanTwoItems) {
  SortCollection(nullptr, CompareEntries, nullptr);
  Entries entries;
  Fill(entries, {{1, 'a'}});
  entries.Updates = 0;
  SortCollection(&entries, [](void*, TCollectionItem*, TCollectionItem*) -> int { throw std::logic_error("called"); },
                 nullptr);
  EXPECT_EQ(entries.Updates, 0);
}

}  // namespace kv_sort_crc_test
