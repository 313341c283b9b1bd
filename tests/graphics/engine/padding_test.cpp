/*
 * Checks that a padding object stores the margins it is given and reports only real changes. A
 * subclass counts calls to the virtual change hook, and a table of small edits runs against it,
 * each on a fresh object so that counts don't carry over between rows. Construction and scaling
 * are checked by reading the margins back.
 */
#include "graphics/engine/kv_padding.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kv_padding_test {

class CountingPadding : public TkvPadding3 {
public:
  using TkvPadding3::TkvPadding3;
  // Replaces the base hook, so a row's count is exactly the number of times the base class called
  // it.
  void Changed() override { ++ChangedCount; }
  int ChangedCount = 0;
};

TEST(KvPadding, Construction) {
  const TkvPadding3 none;
  EXPECT_EQ(none.GetMode(), 0);
  EXPECT_EQ(none.GetLeft() + none.GetRight() + none.GetTop() + none.GetBottom(), 0.0);
  EXPECT_EQ(none.GetBack() + none.GetFront(), 0.0);
  const TkvPadding2 flat(2, 3);
  EXPECT_EQ(flat.GetLeft(), 2.0);
  EXPECT_EQ(flat.GetRight(), 2.0);
  EXPECT_EQ(flat.GetTop(), 3.0);
  EXPECT_EQ(flat.GetBottom(), 3.0);
  const TkvPadding3 deep(2, 3, 4);
  EXPECT_EQ(deep.GetTop(), 3.0);
  EXPECT_EQ(deep.GetBack(), 4.0);
  EXPECT_EQ(deep.GetFront(), 4.0);
}

// Starting from margins 1 (left, right, top, bottom, back, front) in mode 0.
TEST(KvPadding, ChangedOnlyOnARealChangeAndOnceABatch) {
  const struct {
    std::string What;
    std::function<void(TkvPadding3&)> Change;
    int ChangedCount;
  } cases[] = {
      {"Set with the current values", [](TkvPadding3& p) { p.Set(1, 1); }, 0},
      {"SetAll with the current values", [](TkvPadding3& p) { p.SetAll(1, 1, 1, 1); }, 0},
      {"Set of all four", [](TkvPadding3& p) { p.Set(2, 3); }, 1},
      {"SetAll of two", [](TkvPadding3& p) { p.SetAll(1, 5, 1, 6); }, 1},
      {"each setter, same value",
       [](TkvPadding3& p) {
         p.SetMode(0);
         p.SetLeft(1);
         p.SetRight(1);
         p.SetTop(1);
         p.SetBottom(1);
         p.SetBack(1);
         p.SetFront(1);
       },
       0},
      {"each setter, new value",
       [](TkvPadding3& p) {
         // Separate setter calls are not merged: the mode and six margins give 7, while one Set or
         // SetAll above counts 1 however many margins it alters.
         p.SetMode(1);
         p.SetLeft(2);
         p.SetRight(2);
         p.SetTop(2);
         p.SetBottom(2);
         p.SetBack(2);
         p.SetFront(2);
       },
       7},
      {"Scale by 1", [](TkvPadding3& p) { p.Scale(1, 1); }, 0},
      {"Scale", [](TkvPadding3& p) { p.Scale(2, 3); }, 1},
  };
  for (const auto& c : cases) {
    CountingPadding p(1, 1, 1);
    c.Change(p);
    EXPECT_EQ(p.ChangedCount, c.ChangedCount) << c.What;
  }
}

TEST(KvPadding, SetAllAndScaleStoreEveryMargin) {
  CountingPadding p;
  // Four different values, so that a mix-up of two sides would show.
  p.SetAll(1, 2, 3, 4);
  EXPECT_EQ(p.GetLeft(), 1.0);
  EXPECT_EQ(p.GetRight(), 2.0);
  EXPECT_EQ(p.GetTop(), 3.0);
  EXPECT_EQ(p.GetBottom(), 4.0);
  p.SetBack(5);
  p.SetFront(6);
  // The first factor goes to left and right (2 * 10 = 20), the second to top and bottom (3 * 100 =
  // 300).
  p.Scale(10, 100);
  EXPECT_EQ(p.GetLeft(), 10.0);
  EXPECT_EQ(p.GetRight(), 20.0);
  EXPECT_EQ(p.GetTop(), 300.0);
  EXPECT_EQ(p.GetBottom(), 400.0);
  EXPECT_EQ(p.GetBack(), 5.0);  // depth margins are not scaled
  EXPECT_EQ(p.GetFront(), 6.0);
}

}  // namespace kv_padding_test
