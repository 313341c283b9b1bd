/*
 * Checks two ways of comparing doubles that must not be confused: SameDouble accepts a gap of up
 * to one hundred-thousandth, while CompareDoubles is exact and gives 1 when the second value is
 * larger. Two tests run tables of pairs, and the last one sorts with CompareDoubles to show which
 * order its sign produces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "models/evacuation/eteit/kv_eteit_filename.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TSameCase {
  double A, B;
  bool Same;
};

TEST(EteItDoubles, SameDoubleAllowsOneHundredThousandth) {
  const TSameCase cases[] = {
      {1.0, 1.000005, true},  {1.0, 1.00002, false}, {0.0, 0.00001, true},   {0.0, -0.00001, true},
      {0.0, 0.0000101, false}, {-3.5, -3.5, true},   {1e6, 1e6 + 0.1, false}, {2.0, 1.999995, true},
  };
  for (const TSameCase& c : cases) {
    EXPECT_EQ(kv_eteit::SameDouble(c.A, c.B), c.Same) << c.A << " " << c.B;
    // The tolerance must not depend on the argument order, so each pair is also asked reversed.
    EXPECT_EQ(kv_eteit::SameDouble(c.B, c.A), c.Same) << c.B << " " << c.A;
  }
}

struct TCompareCase {
  double A, B;
  int Result;
};

TEST(EteItDoubles, CompareDoublesAnswersForTheLargerSecond) {
  const TCompareCase cases[] = {
      {1.0, 2.0, 1},   {2.0, 1.0, -1},  {1.0, 1.0, 0},  {-1.0, 0.0, 1}, {1e300, 3.5, -1},
      {1.0, 1.000001, 1},  // no tolerance here, unlike SameDouble
      {kNaN, 1.0, 0},  {1.0, kNaN, 0},  {kNaN, kNaN, 0},
  };
  for (const TCompareCase& c : cases)
    EXPECT_EQ(kv_eteit::CompareDoubles(c.A, c.B), c.Result) << c.A << " " << c.B;
}

TEST(EteItDoubles, SortingWithCompareDoublesPutsLargerFirst) {
  std::vector<double> times = {3.5, 7.25, 1e300, 0.0, 7.25, 2.0};
  // Negative puts x first: CompareDoubles(7.25, 3.5) is -1, so the order is descending.
  std::stable_sort(times.begin(), times.end(),
                   [](double x, double y) { return kv_eteit::CompareDoubles(x, y) < 0; });
  EXPECT_EQ(times, (std::vector<double>{1e300, 7.25, 7.25, 3.5, 2.0, 0.0}));
}

}  // namespace
