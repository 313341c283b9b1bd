/*
 * Carries out the vector, rectangle, box and rotation arithmetic of the engine's value types.
 * Directions are measured through AngleBetween, which takes the size of the angle from the dot
 * product and its side from the xy cross product. The rectangle tests bring the corners into
 * normalized order first, and IntersectsSegment computes edge crossings only when the region codes
 * of the two ends leave the answer open. A box starts out Empty; the first point or box sets its
 * corners and later ones widen them, so the corners mean nothing until Empty has been checked.
 */
#include "graphics/engine/kv_geometry.h"

#include "graphics/engine/kv_matrix3d.h"

#include <algorithm>
#include <utility>

// --- TPoint2

void TPoint2::Normalize() {
  const double length = Length();
  // The zero vector has no direction and stays as it is instead of becoming NaN.
  if (length != 0) *this /= length;
}

// --- TPoint3

double TPoint3::DistanceTo(const TPoint3& other) const { return (other - *this).Length(); }

void TPoint3::Normalize() {
  const double s = LengthSquared();
  if (s > 0 && s != 1) *this = *this / std::sqrt(s);
}

// The whole result is built in a temporary before the assignment, which is what lets a or b be
// this same point.
TPoint3& TPoint3::Cross(const TPoint3& a, const TPoint3& b) {
  *this = TPoint3(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
  return *this;
}

double TPoint3::AngleBetween(const TPoint3& a, const TPoint3& b) {
  if (a == b) return 0;
  const double lengths = a.Length() * b.Length();
  // A zero vector has no direction; the angle is defined as 0 here, which also avoids dividing by
  // zero.
  if (lengths == 0) return 0;
  // Rounding can push the cosine of (anti)parallel vectors just past +-1.
  const double cosine = std::clamp(a.Dot(b) / lengths, -1.0, 1.0);
  const double v = std::acos(cosine) * KvRadToDeg;
  // acos covers only 0 to 180, so a negative xy cross product marks a clockwise turn. From (1, 0,
  // 0) to (0, -1, 0) acos gives 90 and the cross product is -1, so the result is 270.
  return a.X * b.Y - b.X * a.Y < 0 ? 360 - v : v;
}

double TPoint3::Angle() const { return AngleBetween(TPoint3(1, 0, 0), *this); }

double TPoint3::AngleTo(const TPoint3& other) const {
  if (other == *this) return 0;
  return AngleBetween(TPoint3(1, 0, 0), other - *this);
}

TPoint3 TPoint3::PointTowards(const TPoint3& from, const TPoint3& to, double distance) {
  if (from == to) return to;
  const TPoint3 d = to - from;
  // The distance is not limited to the segment: a larger one goes past `to`, a negative one goes
  // behind `from`.
  return from + d * (distance / d.Length());
}

void TPoint3::RotateXY(double angle, const TPoint3&) {
  if (angle == 0) return;
  const double a = angle * KvDegToRad;
  RotateXY(std::sin(a), std::cos(a));
}

void TPoint3::RotateXYAround(const TPoint3& centre, double angle, const TPoint3& axis) {
  if (angle == 0) return;
  TPoint3 p = *this - centre;
  p.RotateXY(angle, axis);
  *this = centre + p;
}

// --- TSegment3

void TSegment3::Extend(double d) {
  // Both old ends are needed, since P1 is overwritten before P2 is computed. Ends at x = 0 and x =
  // 10 with d = 100 become -90 and 100. A zero-length segment stays unchanged.
  const TPoint3 a = P1, b = P2;
  P1 = TPoint3::PointTowards(b, a, d);
  P2 = TPoint3::PointTowards(a, b, d);
}

// --- TRect2

void TRect2::Normalize() {
  if (X1 > X2) std::swap(X1, X2);
  // The y test is the reverse of the x test because Y1 is the top edge: (5, 1, 2, 8) becomes (2,
  // 8, 5, 1).
  if (Y2 > Y1) std::swap(Y1, Y2);
}

TPoint2 TRect2::Center() const {
  return {std::min(X1, X2) + Width() / 2, std::min(Y1, Y2) + Height() / 2};
}

bool TRect2::Contains(const TRect2& other) const {
  const TRect2 r = Normalized(), o = other.Normalized();
  return o.X1 >= r.X1 && o.X2 <= r.X2 && o.Y1 <= r.Y1 && o.Y2 >= r.Y2;
}

int TRect2::OutCode(double x, double y) const {
  const TRect2 r = Normalized();
  int code = 0;
  if (y > r.Y1)
    code = 8;
  else if (y < r.Y2)
    code = 4;
  // The x part is added to the y part, so corners get combined codes: for a rectangle from (0, 10)
  // to (10, 0), the point (12, 15) gives 8 + 2 = 10. Points on an edge give 0.
  if (x > r.X2)
    code += 2;
  else if (x < r.X1)
    code += 1;
  return code;
}

namespace {

// Whether segment p-q crosses edge a-b (ends included); parallel edges never do.
bool SegmentCrossesEdge(const TPoint3& p, const TPoint3& q, const TPoint2& a, const TPoint2& b) {
  const double d = (q.X - p.X) * (b.Y - a.Y) - (q.Y - p.Y) * (b.X - a.X);
  if (d == 0) return false;
  // u is the position along p-q and v the position along a-b, each running from 0 at the first end
  // to 1 at the second.
  const double u = ((p.Y - a.Y) * (b.X - a.X) - (p.X - a.X) * (b.Y - a.Y)) / d;
  const double v = ((p.Y - a.Y) * (q.X - p.X) - (p.X - a.X) * (q.Y - p.Y)) / d;
  return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}

}  // namespace

bool TRect2::IntersectsSegment(const TPoint3& p, const TPoint3& q) const {
  const TRect2 r = Normalized();
  const int a = r.OutCode(p);
  if (a == 0) return true;
  const int b = r.OutCode(q);
  if (b == 0) return true;
  // A shared bit means both ends lie beyond the same edge. This has to come before the sums below:
  // codes 10 and 2 also add up to 12, yet both ends are to the right.
  if ((a & b) != 0) return false;
  // Straight across: above to below within the x range, or left to right within the y range.
  if (a + b == 12 || a + b == 3) return true;
  const TPoint2 topLeft(r.X1, r.Y1), topRight(r.X2, r.Y1);
  const TPoint2 bottomLeft(r.X1, r.Y2), bottomRight(r.X2, r.Y2);
  return SegmentCrossesEdge(p, q, topLeft, topRight) || SegmentCrossesEdge(p, q, bottomLeft, bottomRight) ||
         SegmentCrossesEdge(p, q, topLeft, bottomLeft) || SegmentCrossesEdge(p, q, topRight, bottomRight);
}

// --- TkvBounds

void TkvBounds::Add(const TPoint3& p) {
  if (Empty) {
    Min = Max = p;
    Empty = false;
    return;
  }
  Min.MinWith(p);
  Max.MaxWith(p);
}

namespace {

template <class Point>
void AddPlanarPoints(TkvBounds& bounds, const Point* points, int count, bool resetZ) {
  if (count <= 0 || !points) return;
  int first = 0;
  if (bounds.Empty) {
    bounds.Min.X = bounds.Max.X = points[0].X;
    bounds.Min.Y = bounds.Max.Y = points[0].Y;
    if (resetZ) bounds.Min.Z = bounds.Max.Z = 0;
    // The first point has already set both corners, so the loop starts at the second. From then on
    // Min <= Max holds, which lets the loop use else-if.
    first = 1;
  }
  for (int i = first; i < count; ++i) {
    const double x = points[i].X, y = points[i].Y;
    if (x < bounds.Min.X)
      bounds.Min.X = x;
    else if (x > bounds.Max.X)
      bounds.Max.X = x;
    if (y < bounds.Min.Y)
      bounds.Min.Y = y;
    else if (y > bounds.Max.Y)
      bounds.Max.Y = y;
  }
  bounds.Empty = false;
}

}  // namespace

void TkvBounds::AddPoints2(const TPoint2* points, int count) { AddPlanarPoints(*this, points, count, true); }

void TkvBounds::AddPoints2F(const TPoint2F* points, int count) { AddPlanarPoints(*this, points, count, false); }

void TkvBounds::Transform(const TkvMatrix3D& matrix) {
  if (matrix.IsIdentity() || Empty) return;
  // All eight corners: four are not enough once the box turns about x or y.
  // A local array keeps the matrix's point buffer free for the caller's points.
  TPoint3 corners[8];
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks one coordinate: i = 5 takes Max.X, Min.Y and Max.Z.
    const TPoint3 corner((i & 1) ? Max.X : Min.X, (i & 2) ? Max.Y : Min.Y, (i & 4) ? Max.Z : Min.Z);
    matrix.TransformPoint(corner, corners[i]);
  }
  // The old corners may be overwritten only now, after the loop has read them for all eight
  // combinations.
  Min = Max = corners[0];
  for (int i = 1; i < 8; ++i) {
    Min.MinWith(corners[i]);
    Max.MaxWith(corners[i]);
  }
  UpdateEmpty();
}

void TkvBounds::Union(const TkvBounds& other) {
  if (other.Empty) return;
  if (Empty) {
    Min = other.Min;
    Max = other.Max;
    Empty = false;
    return;
  }
  Min.MinWith(other.Min);
  Max.MaxWith(other.Max);
}

bool TkvBounds::Contains(const TkvBounds& other) const {
  // An empty box neither contains anything nor is contained, whatever its corners hold.
  if (Empty || other.Empty) return false;
  return other.Min.X >= Min.X && other.Min.Y >= Min.Y && other.Min.Z >= Min.Z && other.Max.X <= Max.X &&
         other.Max.Y <= Max.Y && other.Max.Z <= Max.Z;
}

bool TkvBounds::Intersects2D(const TkvBounds& other) const {
  if (Empty || other.Empty) return false;
  return other.Min.X <= Max.X && other.Max.X >= Min.X && other.Min.Y <= Max.Y && other.Max.Y >= Min.Y;
}

bool TkvBounds::Intersects(const TkvBounds& other, double tolerance) const {
  if (Empty || other.Empty) return false;
  // Only the other box is widened, so a gap equal to the tolerance still counts: Max.X = 10 and
  // other.Min.X = 12 meet at tolerance 2.
  return other.Min.X - tolerance <= Max.X && other.Max.X + tolerance >= Min.X &&
         other.Min.Y - tolerance <= Max.Y && other.Max.Y + tolerance >= Min.Y &&
         other.Min.Z - tolerance <= Max.Z && other.Max.Z + tolerance >= Min.Z;
}

// --- TkvQuaternion

void TkvQuaternion::ToMatrix(float* out) const {
  if (!out) return;
  // These formulas give a pure rotation only for a unit quaternion. A quarter turn about z has Z =
  // W = 0.7071, which makes out[0] about 0 and out[1] about 1, so the x axis turns onto y.
  out[0] = 1 - 2 * (Y * Y + Z * Z);
  out[1] = 2 * (X * Y + Z * W);
  out[2] = 2 * (X * Z - Y * W);
  out[3] = 0;
  out[4] = 2 * (X * Y - Z * W);
  out[5] = 1 - 2 * (X * X + Z * Z);
  out[6] = 2 * (Y * Z + X * W);
  out[7] = 0;
  out[8] = 2 * (X * Z + Y * W);
  out[9] = 2 * (Y * Z - X * W);
  out[10] = 1 - 2 * (X * X + Y * Y);
  out[11] = 0;
  out[12] = out[13] = out[14] = 0;
  out[15] = 1;
}

// --- TkvArcBall

void TkvArcBall::SetBounds(float width, float height) {
  if (width <= 0) return;
  float w = width - 1, h = height - 1;
  // A one-pixel side would divide by zero below; it is treated as a span of 1, giving a factor of
  // 2.
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  if (height > 0) {
    // Pixels 0 to width - 1 map onto a span of 2: width 201 gives 0.01, so pixel 200 becomes 2. A
    // non-positive size leaves both old factors in place.
    AdjustWidth = 1 / (w * 0.5f);
    AdjustHeight = 1 / (h * 0.5f);
  }
}
