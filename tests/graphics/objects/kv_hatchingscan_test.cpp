// Scan lines through a doubled outline vertex: the zero-length edge between the two copies
// lies along the line, and the side it sits on must still be crossed once. Outlines get
// such vertices from a repeated click or from a closing point that repeats the first.

#include "graphics/objects/kv_hatching.h"

#include <gtest/gtest.h>

namespace hatchingscan_test {

TEST(HatchingScan, ADoubledSideVertexOnTheLineIsCrossedOnce) {
  struct Case {
    const char* Name;
    std::vector<TPoint2> Outline;
  };
  const Case cases[] = {
      {"doubled on the left side", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}, {0, 2}}},
      {"closed by repeating the first point", {{0, 2}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}}},
  };
  const std::vector<TPoint2> full = {{0, 1}, {4, 1}, {0, 2}, {4, 2}, {0, 3}, {4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvHatchingCalc calc;
    calc.Step = 1;
    calc.Compute(c.Outline);
    ASSERT_EQ(calc.GetResult().size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
      EXPECT_DOUBLE_EQ(calc.GetResult()[i].X, full[i].X) << i;
      EXPECT_DOUBLE_EQ(calc.GetResult()[i].Y, full[i].Y) << i;
    }
  }
}

}  // namespace hatchingscan_test
