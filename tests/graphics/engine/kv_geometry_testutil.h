/*
 * Lets GoogleTest show points, rectangles and bounds as coordinates, and compares 3D points within
 * a tolerance, putting both values in the failure text.
 */
#pragma once
// Readable failure output and near-comparison for the geometry value types.

#include "graphics/engine/kv_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so moving these overloads into kvgeomtest
// would hide them from it.
inline void PrintTo(const TPoint2& p, std::ostream* os) { *os << '(' << p.X << ", " << p.Y << ')'; }
inline void PrintTo(const TPoint3& p, std::ostream* os) { *os << '(' << p.X << ", " << p.Y << ", " << p.Z << ')'; }
inline void PrintTo(const TRect2& r, std::ostream* os) {
  *os << "rect(" << r.X1 << ", " << r.Y1 << ", " << r.X2 << ", " << r.Y2 << ')';
}
inline void PrintTo(const TkvBounds& b, std::ostream* os) {
  // The corners still follow, so a box flagged empty also shows what it holds.
  if (b.Empty) *os << "empty ";
  PrintTo(b.Min, os);
  *os << "..";
  PrintTo(b.Max, os);
}

namespace kvgeomtest {

constexpr double Tol = 1e-12;

inline ::testing::AssertionResult Near(const TPoint3& actual, const TPoint3& expected, double tol = Tol) {
  if (actual.SameValue(expected, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not near "
                                       << ::testing::PrintToString(expected);
}

}  // namespace kvgeomtest
