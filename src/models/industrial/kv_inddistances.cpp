/*
 * Measures how far apart two shapes are by reducing the search to distances from a point to a
 * segment. IndastrialShapesDistance picks the case from the shapes' flags and hands it to the
 * outline or point routines. Those first ask whether a closed outline contains a point of the
 * other shape, which settles the answer at 0, and only then go edge by edge for the smallest
 * distance. Nothing here keeps state between calls.
 */
#include "models/industrial/kv_inddistances.h"

#include <algorithm>
#include <cmath>

#include "graphics/engine/kv_geometryutils.h"

namespace {

// Projects p onto the line through a and b and clamps the foot to the segment. With a (0,0,0), b
// (10,0,0) and p (3,4,0), t is 30 and vv 100, so the foot is (3,0,0) and the distance 4.
double UnscaledPointSegment(const TPoint3& p, const TPoint3& a, const TPoint3& b) {
  const TPoint3 v = b - a;
  const TPoint3 w = p - a;
  const double t = w.Dot(v);
  if (t <= 0)  // also a == b
    return Distance(p, a);
  // Past both tests 0 < t < vv holds, so the division below is never by zero.
  const double vv = v.Dot(v);
  if (t >= vv)
    return Distance(b, p);
  return Distance(a + v * (t / vv), p);
}

// Above this the squares and dot products of coordinate differences may overflow.
constexpr double ScaleAbove = 1e150;

}  // namespace

// Coordinates near the largest double would give an infinite distance: such points are
// measured scaled down by a power of two (exact) and the length scaled back.
double DistancePointSegment(const TPoint3& p, const TPoint3& a, const TPoint3& b) {
  double largest = 0;
  for (const TPoint3* q : {&p, &a, &b})
    largest = std::max({largest, std::fabs(q->X), std::fabs(q->Y), std::fabs(q->Z)});
  if (!(largest > ScaleAbove)) return UnscaledPointSegment(p, a, b);
  int exponent = 0;
  // The exponent brings the largest coordinate below 1: for 2^600 it is 601, and that coordinate
  // becomes 0.5.
  std::frexp(largest, &exponent);
  const auto down = [exponent](const TPoint3& q) {
    return TPoint3(std::ldexp(q.X, -exponent), std::ldexp(q.Y, -exponent), std::ldexp(q.Z, -exponent));
  };
  return std::ldexp(UnscaledPointSegment(down(p), down(a), down(b)), exponent);
}

double DistanceSegmentSegment(const TPoint3& a1, const TPoint3& a2, const TPoint3& b1, const TPoint3& b2) {
  // Must come first: (0,0)-(2,2) and (0,2)-(2,0) cross, yet each end lies about 1.41 from the
  // other segment.
  if (SegmentsIntersect2D(a1, a2, b1, b2))
    return 0;
  return std::min({DistancePointSegment(a1, b1, b2), DistancePointSegment(a2, b1, b2),
                   DistancePointSegment(b1, a1, a2), DistancePointSegment(b2, a1, a2)});
}

bool CrossesUpward(const TPoint3& p, const TPoint3& a, const TPoint3& b) {
  if (a.X != b.X) {
    if (!(std::min(a.X, b.X) < p.X && p.X <= std::max(a.X, b.X)))
      return false;
    return p.Y <= a.Y + (b.Y - a.Y) / (b.X - a.X) * (p.X - a.X);
  }
  return p.X == a.X && std::min(a.Y, b.Y) < p.Y && p.Y <= std::max(a.Y, b.Y);
}

bool AnyPointInside(const std::vector<TPoint3>& points, const std::vector<TPoint3>& outline) {
  if (points.empty() || outline.empty())
    return false;
  // The parity test could never match here, because the only edge would run from the point to
  // itself.
  if (outline.size() == 1) {
    const TPoint3& only = outline.front();
    return std::any_of(points.begin(), points.end(),
                       [&](const TPoint3& p) { return p.X == only.X && p.Y == only.Y && p.Z == only.Z; });
  }
  const size_t n = outline.size();
  for (const TPoint3& p : points) {
    int crossings = 0;
    for (size_t i = 0; i < n; ++i)
      if (CrossesUpward(p, outline[i], outline[(i + 1) % n]))
        ++crossings;
    if (crossings % 2 == 1)
      return true;
  }
  return false;
}

double DistancePointOutline(const TPoint3& p, const std::vector<TPoint3>& outline, bool closed) {
  const size_t n = outline.size();
  if (closed && AnyPointInside({p}, outline))
    return 0;
  double result = kvIndFarDistance;
  // The closing edge counts only for a closed outline; testing n first keeps n - 1 from wrapping
  // round at 0.
  const size_t edges = closed ? n : (n > 0 ? n - 1 : 0);
  for (size_t i = 0; i < edges; ++i)
    result = std::min(result, DistancePointSegment(p, outline[i], outline[(i + 1) % n]));
  return result;
}

double DistanceOutlineOutline(const std::vector<TPoint3>& first, const std::vector<TPoint3>& second,
                              bool firstClosed, bool secondClosed) {
  if (first.size() == 1)
    return DistancePointOutline(first.front(), second, secondClosed);
  if (second.size() == 1)
    return DistancePointOutline(second.front(), first, firstClosed);
  std::vector<TPoint3> a = first;
  std::vector<TPoint3> b = second;
  if (firstClosed) {
    // A 2 by 2 square centred in a 10 by 10 one meets none of its edges and would otherwise
    // measure 4.
    if (AnyPointInside(second, first))
      return 0;
    // Repeating the first point lets the pairwise loop below cover the closing edge too.
    if (!a.empty())
      a.push_back(a.front());
  }
  if (secondClosed) {
    if (AnyPointInside(first, second))
      return 0;
    if (!b.empty())
      b.push_back(b.front());
  }
  double result = kvIndFarDistance;
  for (size_t j = 0; j + 1 < b.size(); ++j)
    for (size_t i = 0; i + 1 < a.size(); ++i)
      result = std::min(result, DistanceSegmentSegment(b[j], b[j + 1], a[i], a[i + 1]));
  return result;
}

kvDouble IndastrialShapesDistance(const TkvIndShapePoints& a, const TkvIndShapePoints& b) {
  kvDouble result;
  if (a.Points.empty() || b.Points.empty())
    return result;
  const auto doubled = [](const TkvIndShapePoints& shape) {
    std::vector<TPoint3> points = shape.Points;
    // Doubling gives the pipeline one edge of length 0 to measure from, where a single open point
    // has none.
    if (shape.Pipeline && points.size() == 1)
      points.push_back(points.front());
    return points;
  };
  const std::vector<TPoint3> pa = doubled(a);
  const std::vector<TPoint3> pb = doubled(b);
  // A shape without an outline counts by its first vertex alone.
  if (a.Outline && b.Outline)
    result = DistanceOutlineOutline(pa, pb, a.Closed, b.Closed);
  else if (a.Outline)
    result = DistancePointOutline(pb.front(), pa, a.Closed);
  else if (b.Outline)
    result = DistancePointOutline(pa.front(), pb, b.Closed);
  else
    result = DistancePointSegment(pa.front(), pb.front(), pb.front());
  return result;
}
