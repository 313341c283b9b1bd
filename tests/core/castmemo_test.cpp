// The remembered cast answers as dynamic_cast does for any walk over objects of mixed
// classes: down, across, to a base held twice, through a virtual base, and refused.

#include <gtest/gtest.h>

#include <vector>

#include "core/kv_castmemo.h"

namespace castmemo_test {

struct TBase {
  virtual ~TBase() = default;
  int BaseValue = 1;
};
struct TWanted {
  virtual ~TWanted() = default;
  int WantedValue = 2;
};
struct TPlain : TBase {
  int PlainValue = 3;
};
// the wanted part after the base: the cast moves the pointer
struct TBoth : TBase, TWanted {
  int BothValue = 4;
};
// the wanted part first: the base lies further in
struct TBothSwapped : TWanted, TBase {
  double Padding[3] = {};
};
// the base twice: which one the pointer names decides the answer's place
struct TLeft : TBase {};
struct TRight : TBase {};
struct TTwice : TLeft, TRight, TWanted {};
// the wanted class as a virtual base
struct TVirtualWanted : virtual TWanted {};
struct TDiamond : TBase, TVirtualWanted, virtual TWanted {
  long Extra = 5;
};

TEST(CastMemo, AnswersAsDynamicCastOverMixedClassesInAnyOrder) {
  TPlain plain;
  TBoth both, both2;
  TBothSwapped swapped;
  TTwice twice;
  TDiamond diamond;
  TBase* twiceLeft = static_cast<TLeft*>(&twice);
  TBase* twiceRight = static_cast<TRight*>(&twice);
  const std::vector<TBase*> walk = {
      &both,     &both2,      &both,   &plain, &both, &swapped, &swapped, &both,    twiceLeft, twiceRight,
      twiceLeft, twiceRight, nullptr, &diamond, &diamond, &plain,  &plain,   nullptr, &swapped, twiceRight};
  TkvCastMemo<TWanted> toWanted;
  TkvCastMemo<TBoth> toBoth;
  for (size_t i = 0; i < walk.size(); ++i) {
    SCOPED_TRACE(i);
    TBase* object = walk[i];
    EXPECT_EQ(toWanted(object), dynamic_cast<TWanted*>(object));
    EXPECT_EQ(toBoth(object), dynamic_cast<TBoth*>(object));
  }
  // what the answers point at is the object's own part
  EXPECT_EQ(toWanted(static_cast<TBase*>(&both2))->WantedValue, 2);
  EXPECT_EQ(toBoth(static_cast<TBase*>(&both2)), &both2);
}

TEST(CastMemo, ConstObjectsAndCastsFromTheWantedSide) {
  const TBoth both;
  const TPlain plain;
  TkvCastMemo<const TBase> toBase;
  const std::vector<const TWanted*> walk = {&both, nullptr, &both};
  for (const TWanted* object : walk) EXPECT_EQ(toBase(object), dynamic_cast<const TBase*>(object));
  TkvCastMemo<const TWanted> toWanted;
  EXPECT_EQ(toWanted(static_cast<const TBase*>(&plain)), nullptr);
  EXPECT_EQ(toWanted(static_cast<const TBase*>(&both)), static_cast<const TWanted*>(&both));
  EXPECT_EQ(toWanted(static_cast<const TBase*>(&plain)), nullptr);
}

}  // namespace castmemo_test
