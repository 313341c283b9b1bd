/*
 * Computes distances, segment crossings, projections, angles, areas and polygon hits from plain
 * values. Both SegmentsIntersect functions and the polygon test rest on CrossingParams, which
 * solves for the positions along two segments, while the angle functions all forward to
 * TPoint3::AngleBetween. The polygon test counts crossings of a randomly slanted ray and draws
 * from a generator whose state advances with each draw. That generator is the one piece of state
 * kept between calls, one per thread.
 */
#include "graphics/engine/kv_geometryutils.h"

#include "graphics/engine/kv_points.h"

#include <cmath>
#include <utility>
#include <vector>

// --- TkvgRandom

quint64 TkvgRandom::Next64() {
  quint64 z = (State += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int TkvgRandom::Below(int n) {
  if (n < 1) return 0;
  // Scales the upper 32 bits to the range without a division: for n = 6 an upper half of
  // 0x80000000 gives 3. Both factors fit in 32 bits, so the product cannot overflow 64.
  return int(((Next64() >> 32) * quint64(n)) >> 32);
}

TkvgRandom& KvgRandom() {
  thread_local TkvgRandom generator;
  return generator;
}

// Seeds the calling thread's generator only; other threads keep their own sequence.
void KvgSeedRandom(quint64 seed) { KvgRandom().Seed(seed); }

// --- distances and interpolation

double Length3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

double Distance3D(double x1, double y1, double z1, double x2, double y2, double z2) {
  return Length3(x2 - x1, y2 - y1, z2 - z1);
}

double Distance2D(const TPoint3& a, const TPoint3& b) { return std::sqrt(DistanceSquared2({a.X, a.Y}, {b.X, b.Y})); }

double Distance(const TPoint3& a, const TPoint3& b) { return Distance3D(a.X, a.Y, a.Z, b.X, b.Y, b.Z); }

double DistanceSquared2(const TPoint2& a, const TPoint2& b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  return dx * dx + dy * dy;
}

// t is not clamped, so values outside 0 to 1 extrapolate beyond the ends.
TPoint2 Lerp2(const TPoint2& a, const TPoint2& b, float t) { return a + (b - a) * double(t); }

TPoint2 PointTowards2(const TPoint2& from, const TPoint2& to, double distance) {
  if (from == to) return to;
  const TPoint2 d = to - from;
  return from + d * (distance / d.Length());
}

TPoint2 MidPoint2(double x1, double y1, double x2, double y2) { return {(x1 + x2) / 2, (y1 + y2) / 2}; }

TPoint2 MidPoint2(const TPoint2& a, const TPoint2& b) { return MidPoint2(a.X, a.Y, b.X, b.Y); }

TPoint3 MidPoint3(const TPoint3& a, const TPoint3& b) { return (a + b) / 2; }

TPoint3 Centroid(const TPoint3& a, const TPoint3& b, const TPoint3& c) { return (a + b + c) / 3; }

// --- segments

namespace {

template <class P>
void ResizeSegment(P& p1, P& p2, double length) {
  if (p1 == p2) return;
  if (length == 0) {
    p2 = p1;
    return;
  }
  const P d = p2 - p1;
  const double l = d.Length();
  if (length == l) return;
  // Half of the new length, directed along the segment. For (0, 0)-(4, 0) and length 10, h is (5,
  // 0) and the middle is (2, 0), giving (-3, 0)-(7, 0). Both are computed before either end is
  // overwritten.
  const P h = d * (length / l / 2);
  const P m = (p1 + p2) / 2;
  p1 = m - h;
  p2 = m + h;
}

// Line parameters of the crossing: ua along the first segment, ub along the second.
// False for parallel or collinear segments and for a crossing beyond either.
bool CrossingParams(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                    double& ua, double& ub) {
  const double d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  if (d == 0) return false;
  // For (0, 0)-(10, 0) against (4, -1)-(4, 3), d is 40, ua is 0.4 and ub is 0.25. When ua is out
  // of range the function returns before setting ub, so the outputs may be read only after true.
  ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / d;
  if (ua < 0 || ua > 1) return false;
  ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / d;
  return ub >= 0 && ub <= 1;
}

}  // namespace

void ResizeSegment2(TPoint2& p1, TPoint2& p2, double length) { ResizeSegment(p1, p2, length); }

void ResizeSegment3(TPoint3& p1, TPoint3& p2, double length) { ResizeSegment(p1, p2, length); }

bool ProjectPointOnSegment2(const TPoint2& a, const TPoint2& b, const TPoint2& p, TkvProjectionMode mode,
                            TPoint2& foot) {
  if (a == b) return false;
  const TPoint2 d = b - a;
  const double s = d.Dot(p - a);
  // A negative dot product puts the foot before a, which is settled here without a division.
  if (s < 0 && mode != pmLine) {
    if (mode != pmClamp) return false;
    foot = a;
    return true;
  }
  // a != b can still square to 0 when the difference underflows.
  const double l2 = d.Dot(d);
  if (l2 == 0) return false;
  const TPoint2 k = d * (s / l2);
  TPoint2 candidate = a + k;
  // In these modes s is not negative, so k points towards b and comparing squared lengths is
  // enough to find a foot past b. With a = (0, 0), b = (10, 0) and p = (13, 5), k is (13, 0) and
  // 169 > 100: pmClamp gives b, pmSegment fails and pmLine gives (13, 0).
  if (mode != pmLine && k.Dot(k) > l2) {
    if (mode != pmClamp) return false;
    candidate = b;
  }
  // Written only once the foot is accepted, so a rejected projection leaves the caller's value
  // alone.
  foot = candidate;
  return true;
}

bool SegmentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                       double* x, double* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  double ua, ub;
  if (!CrossingParams(x1, y1, x2, y2, x3, y3, x4, y4, ua, ub)) return false;
  if (x) *x = x1 + (x2 - x1) * ua;
  if (y) *y = y1 + (y2 - y1) * ua;
  return true;
}

bool SegmentsIntersect2D(const TPoint3& p1, const TPoint3& p2, const TPoint3& p3, const TPoint3& p4,
                         TPoint2* point) {
  if (!point) return SegmentsIntersect(p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, p4.X, p4.Y);
  point->Clear();
  double x, y;
  if (!SegmentsIntersect(p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, p4.X, p4.Y, &x, &y)) return false;
  *point = TPoint2(x, y);
  return true;
}

TPoint2 SegmentNormal2(double x1, double y1, double x2, double y2, bool unit) {
  // Without `unit` the normal is as long as the segment: (0, 0)-(3, 0) gives (0, 3), or (0, 1)
  // when normalized.
  TPoint2 n(y1 - y2, x2 - x1);
  // A zero-length segment keeps (0, 0) rather than borrowing the start point.
  if (unit) n.Normalize();
  return n;
}

TPoint2 SegmentNormal2(const TPoint2& p1, const TPoint2& p2, bool unit) {
  return SegmentNormal2(p1.X, p1.Y, p2.X, p2.Y, unit);
}

// --- angles

double AngleBetween(double ax, double ay, double az, double bx, double by, double bz) {
  return TPoint3::AngleBetween(TPoint3(ax, ay, az), TPoint3(bx, by, bz));
}

double AngleBetweenSegments(const TPoint3& a, const TPoint3& b, const TPoint3& c, const TPoint3& d) {
  return TPoint3::AngleBetween(b - a, d - c);
}

double AngleAtVertex(const TPoint3& v, const TPoint3& a, const TPoint3& b) {
  // The order of the rays matters: from (1, 0) to (0, 1) about the origin is 90 degrees, the
  // reverse is 270.
  return TPoint3::AngleBetween(a - v, b - v);
}

// --- triangles, curves and circles

namespace {

TPoint3 TriangleCross(const TPoint3& a, const TPoint3& b, const TPoint3& c) {
  TPoint3 n;
  // Its length is twice the area and its direction follows the winding. (0, 0), (4, 0), (0, 3)
  // give (0, 0, 12), hence area 6 and normal (0, 0, 1); swapping two corners flips the normal.
  return n.Cross(b - a, c - a);
}

constexpr double KvPi = 3.141592653589793;

}  // namespace

double TriangleArea(const TPoint3& a, const TPoint3& b, const TPoint3& c) {
  return TriangleCross(a, b, c).Length() * 0.5;
}

TPoint3 TriangleNormal(const TPoint3& a, const TPoint3& b, const TPoint3& c) {
  TPoint3 n = TriangleCross(a, b, c);
  n.Normalize();
  return n;
}

TPoint3 CubicBezier(const TPoint3& p0, const TPoint3& p1, const TPoint3& p2, const TPoint3& p3, float t) {
  const float u = 1 - t;
  // The weights sum to 1 up to rounding; t = 0.5 gives 0.125, 0.375, 0.375 and 0.125. At t = 0 and
  // t = 1 only p0 or p3 keeps a weight.
  const float w0 = u * u * u;
  const float w1 = 3 * t * u * u;
  const float w2 = 3 * t * t * u;
  const float w3 = t * t * t;
  return p0 * w0 + p1 * w1 + p2 * w2 + p3 * w3;
}

double CircleArea(double r) { return r * r * KvPi; }

double RadiusFromArea(double area) { return std::sqrt(area / KvPi); }

// --- polygons and pixels

bool PointInPolygon2(const TPoint2& p, const TPoint3* points, qsizetype count, TkvgRandom& random) {
  if (!points || count < 1) return false;
  if (count == 1) return points[0].X == p.X && points[0].Y == p.Y;
  // A ray through a vertex would count both of its edges, so such a ray is drawn
  // again; a point that is itself a vertex touches every ray and takes the last.
  constexpr int kTries = 8;
  int crossings = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // r runs from -9999 to 10000, so over a rise of 10000000000 the ray is almost vertical. It is
    // a finite segment, and edges above its far end are not counted.
    const double r = 10000 - random.Below(20000);
    const double fx = p.X + r, fy = p.Y + 10000000000.0;
    bool throughVertex = false;
    // Crossings counted along a rejected ray must not carry over into the next attempt.
    crossings = 0;
    for (qsizetype i = 0; i < count; ++i) {
      const TPoint3& a = points[i];
      // After the last point the edge returns to the first, so the outline need not repeat its
      // starting point.
      const TPoint3& b = points[i + 1 < count ? i + 1 : 0];
      double ua, ub;
      if (!CrossingParams(p.X, p.Y, fx, fy, a.X, a.Y, b.X, b.Y, ua, ub)) continue;
      ++crossings;
      // ub is the position along the edge, so exactly 0 or 1 means the ray met one of its
      // vertices.
      if (ub == 0 || ub == 1) throughVertex = true;
    }
    if (!throughVertex) break;
  }
  return crossings % 2 == 1;
}

bool PointInPolygon2(const TPoint2& p, const TkvPoints& points, TkvgRandom& random) {
  // The copy has to live until the test returns, since only a pointer to its elements is passed
  // on. An empty collection gives count 0 and thus false.
  const std::vector<TPoint3> outline = points.GetValues();
  return PointInPolygon2(p, outline.data(), qsizetype(outline.size()), random);
}

void SwapRedBlue(uchar* bytes, qsizetype count) {
  if (!bytes || count < 1 || count % 3 != 0) return;
  // The != test reaches the end exactly only because count is a multiple of 3. Bytes 1 2 3 4 5 6
  // become 3 2 1 6 5 4, and a second call restores them.
  for (uchar* end = bytes + count; bytes != end; bytes += 3) std::swap(bytes[0], bytes[2]);
}
