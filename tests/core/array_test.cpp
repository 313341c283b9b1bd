/*
 * Checks an array template whose copies share one reference-counted block until an operation on
 * the count or capacity needs a block of its own. The tests build arrays with Filled, compare
 * contents through Items, and use RefCount, GetCapacity and raw element pointers to tell whether a
 * block was shared, replaced or changed in place. Writes to elements go through to the other
 * arrays on the same block. Failing calls must leave contents, capacity and sharing as they were.
 */
#include "core/kv_array.h"

#include <gtest/gtest.h>

#include "support/kv_test_errors.h"

#include <functional>

namespace kv_array_test {

// Without member initialisers, so a zero read from a new element can only come from the array
// value-initialising it.
struct Point {
  double X, Y;
};

using kvtest::ErrorOf;

TkvIntArray Filled(std::initializer_list<int> values) {
  TkvIntArray a;
  for (int v : values) a.Add(v);
  return a;
}

std::vector<int> Items(const TkvIntArray& a) { return std::vector<int>(a.begin(), a.end()); }

TEST(KvArray, NewArrayHasEmptyUnsharedBlockOfFour) {
  TkvDoubleArray a;
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetCapacity(), 4);
  EXPECT_EQ(a.RefCount(), 1);
}

TEST(KvArray, DefaultCapacityRuleInStepsOfFour) {
  // A block made for n elements gets (n div 4) * 4 + 4 places.
  const TkvIntArray src = Filled({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Ten elements give 10 div 4 = 2 and 2 * 4 + 4 = 12 places. An exact multiple still gets four
  // spare ones: 4 gives 8.
  const struct {
    int Count, Capacity;
  } made[] = {{-1, 4}, {3, 4}, {4, 8}, {5, 8}, {8, 12}, {10, 12}};
  for (const auto& c : made) EXPECT_EQ(TkvIntArray(src, 0, c.Count).GetCapacity(), c.Capacity) << c.Count;

  // Growing makes a new block only when the places run out.
  const struct {
    // Four elements fit the places a new array already has, so the block stays at 4; a block made
    // afresh for 4 would have 8. Eight do not fit and give 8 div 4 * 4 + 4 = 12.
    int Count, Capacity;
  } grown[] = {{1, 4}, {4, 4}, {5, 8}, {8, 12}, {13, 16}};
  for (const auto& c : grown) {
    TkvIntArray a;
    a.SetCount(c.Count);
    EXPECT_EQ(a.GetCapacity(), c.Capacity) << "count " << c.Count;
  }
  TkvIntArray full = Filled({1, 2, 3, 4});
  ASSERT_EQ(full.GetCapacity(), 4);
  full.Add(5);
  EXPECT_EQ(full.GetCapacity(), 8);
  EXPECT_EQ(Items(full), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(KvArray, CopiesShareUntilCountChanges) {
  TkvIntArray a = Filled({1, 2, 3});
  TkvIntArray b(a);
  EXPECT_EQ(a.RefCount(), 2);

  *b.ItemPtr(1) = 20;  // element writes never detach
  EXPECT_EQ(a.GetItem(1), 20);
  EXPECT_EQ(b.RefCount(), 2);

  // The new block takes over the three old elements, zeroes the two added ones and has 5 div 4 * 4
  // + 4 = 8 places.
  b.SetCount(5);
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_EQ(b.RefCount(), 1);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 20, 3}));
  EXPECT_EQ(Items(b), (std::vector<int>{1, 20, 3, 0, 0}));
  EXPECT_EQ(b.GetCapacity(), 8);

  TkvIntArray c;
  c = a;
  c.SetCount(1);  // shrinking a shared block detaches too
  EXPECT_EQ(Items(a), (std::vector<int>{1, 20, 3}));
  EXPECT_EQ(Items(c), (std::vector<int>{1}));
  EXPECT_EQ(c.GetCapacity(), 4);
  EXPECT_EQ(a.RefCount(), 1);
}

TEST(KvArray, DeleteOnSharedBlockLeavesTheOtherArray) {
  TkvIntArray a = Filled({1, 2, 3, 4, 5});
  TkvIntArray b(a);
  b.Delete(1);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Items(b), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(b.GetCapacity(), 8);
  EXPECT_EQ(a.RefCount(), 1);
}

TEST(KvArray, DeleteOnUnsharedBlockMovesDownAndClearsLastPlace) {
  TkvIntArray a = Filled({1, 2, 3});
  // Kept to look at places past the count: Delete on an unshared block works in place and keeps
  // the four places, so data[2] can still be read when the count is 2.
  const int* data = a.ItemPtr(0);
  a.Delete(0);
  EXPECT_EQ(Items(a), (std::vector<int>{2, 3}));
  EXPECT_EQ(data[2], 0);
  a.Delete(1);
  EXPECT_EQ(Items(a), (std::vector<int>{2}));
  EXPECT_EQ(data[1], 0);
  EXPECT_EQ(a.GetCapacity(), 4);
}

TEST(KvArray, ShrinkAndRegrowInPlaceValueInitialises) {
  TkvIntArray a = Filled({7, 8, 9});
  const int* data = a.ItemPtr(0);
  a.SetCount(1);
  a.SetCount(3);
  EXPECT_EQ(a.GetCapacity(), 4);
  EXPECT_EQ(a.ItemPtr(0), data);
  EXPECT_EQ(Items(a), (std::vector<int>{7, 0, 0}));

  TkvArray<Point> points;
  points.SetCount(2);
  EXPECT_EQ(points.GetItem(1).X, 0.0);
  TkvArray<Point*> pointers;
  pointers.SetCount(6);
  EXPECT_EQ(pointers.GetItem(5), nullptr);
}

TEST(KvArray, SetCapacity) {
  TkvIntArray a = Filled({1, 2, 3, 4, 5});
  a.SetCapacity(3);  // below the count: ignored
  EXPECT_EQ(a.GetCapacity(), 8);
  a.SetCapacity(100);
  EXPECT_EQ(a.GetCapacity(), 100);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3, 4, 5}));

  TkvIntArray shared(a);
  // An explicit capacity is taken exactly, without rounding to fours. The shared array gets its
  // own block for it, and the 100 places of a stay.
  shared.SetCapacity(5);
  EXPECT_EQ(shared.GetCapacity(), 5);
  EXPECT_EQ(a.GetCapacity(), 100);
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_EQ(Items(shared), Items(a));
}

TEST(KvArray, SubRangeCopiesIntoOwnBlock) {
  const TkvIntArray src = Filled({10, 11, 12, 13, 14, 15});
  const struct {
    int Start, Count;
    std::vector<int> Expected;
    int Capacity;
  } cases[] = {
      {1, 3, {11, 12, 13}, 4},
      {2, 100, {12, 13, 14, 15}, 8},  // cut at the end of the source
      {5, -3, {}, 4},
      {0, 6, {10, 11, 12, 13, 14, 15}, 8},
  };
  for (const auto& c : cases) {
    TkvIntArray part(src, c.Start, c.Count);
    EXPECT_EQ(Items(part), c.Expected) << c.Start << "," << c.Count;
    EXPECT_EQ(part.GetCapacity(), c.Capacity);
    EXPECT_EQ(part.RefCount(), 1);
  }
  EXPECT_EQ(src.RefCount(), 1);
}

TEST(KvArray, ErrorsLeaveTheArrayUnchanged) {
  TkvIntArray a = Filled({1, 2, 3});
  // The second owner makes an early detach visible: RefCount would fall from 2 to 1 if a failing
  // call separated the block before checking its argument.
  TkvIntArray other(a);
  const TkvIntArray empty;
  const struct {
    std::function<void()> Action;
    const char* Message;
  } cases[] = {
      {[&] { a.GetItem(-1); }, "Invalid index -1"},
      {[&] { a.GetItem(3); }, "Invalid index 3"},
      {[&] { a.ItemPtr(3); }, "Invalid index 3"},
      {[&] { a.Delete(-2); }, "Invalid index -2"},
      {[&] { a.SetCount(-1); }, "Invalid count value -1"},
      {[&] { TkvIntArray part(empty, 0, 1); }, "Invalid index 0"},
      {[&] { TkvIntArray part(a, 3, 1); }, "Invalid index 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.Action), QString::fromUtf8(c.Message));
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.GetCapacity(), 4);
    EXPECT_EQ(a.RefCount(), 2);
  }
}

TEST(KvArray, ConstructingFromItselfRaises) {
  alignas(TkvIntArray) unsigned char storage[sizeof(TkvIntArray)];
  // No array lives in this storage yet, so the constructor has to recognise the source by its
  // address before it reads any field.
  auto* self = reinterpret_cast<TkvIntArray*>(storage);
  EXPECT_EQ(ErrorOf([&] { new (storage) TkvIntArray(*self, 0, 1); }), QStringLiteral("Itself constructor"));
}

TEST(KvArray, AssignSharesAndReleasesTheOldBlock) {
  TkvIntArray a = Filled({1, 2});
  TkvIntArray b = Filled({3});
  // Holds the old block of b, so that its count can be seen to fall from 2 to 1 when b moves to
  // the block of a.
  TkvIntArray bCopy(b);
  b.Assign(b);
  EXPECT_EQ(b.RefCount(), 2);
  b.Assign(a);
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(bCopy.RefCount(), 1);
  EXPECT_EQ(Items(b), (std::vector<int>{1, 2}));
  b.Assign(a);  // already sharing: counts stay
  EXPECT_EQ(a.RefCount(), 2);
}

TEST(KvArray, AddOfOwnElementWhileGrowing) {
  TkvIntArray a = Filled({42, 1, 2, 3});
  for (int i = 0; i < 40; ++i) a.Add(*a.ItemPtr(0));  // the source moves with the block
  EXPECT_EQ(a.GetCount(), 44);
  EXPECT_EQ(a.GetItem(43), 42);
}

TEST(KvArray, LongGrowthKeepsEveryElement) {
  TkvDoubleArray a;
  for (int i = 0; i < 5001; ++i) a.Add(i * 0.5);
  ASSERT_EQ(a.GetCount(), 5001);
  // 5001 div 4 = 1250, and 1250 * 4 + 4 = 5004.
  EXPECT_EQ(a.GetCapacity(), 5004);
  for (int i = 0; i < 5001; i += 97) ASSERT_EQ(a.GetItem(i), i * 0.5);
  TkvDoubleArray shared(a);
  shared.Add(1.0);
  EXPECT_EQ(a.GetCount(), 5001);
  EXPECT_EQ(shared.GetItem(5000), 5000 * 0.5);
}

}  // namespace kv_array_test
