#pragma once
// Free geometry functions over the engine's value types: distances, interpolation,
// segments, angles, triangles, curves, circles, the point-in-polygon test and the
// red/blue swap of pixel rows. None allocates, locks or throws, and none normalizes
// its inputs unless it says so: comparisons said to be exact are exact.

#include "graphics/engine/kv_geometry.h"

#include <QtGlobal>

class TkvPoints;

// --- the engine's own random generator

// Small seedable generator (splitmix64). The point-in-polygon test draws its ray
// offset from it, so tests seed it to repeat the degenerate cases.
struct TkvgRandom {
  quint64 State = 0;

  void Seed(quint64 seed) { State = seed; }
  quint64 Next64();
  // 0..n-1 (0 for n below 1).
  int Below(int n);
};

// The generator the engine uses, one per thread so that hit tests off the main
// thread neither race nor lock; it starts from a fixed seed.
TkvgRandom& KvgRandom();
void KvgSeedRandom(quint64 seed);

// --- distances and interpolation

double Length3(double x, double y, double z);
double Distance3D(double x1, double y1, double z1, double x2, double y2, double z2);
// z ignored.
double Distance2D(const TPoint3& a, const TPoint3& b);
double Distance(const TPoint3& a, const TPoint3& b);
double DistanceSquared2(const TPoint2& a, const TPoint2& b);
TPoint2 Lerp2(const TPoint2& a, const TPoint2& b, float t);
// `to` when the two coincide exactly; the 2D twin of TPoint3::PointTowards.
TPoint2 PointTowards2(const TPoint2& from, const TPoint2& to, double distance);
TPoint2 MidPoint2(double x1, double y1, double x2, double y2);
TPoint2 MidPoint2(const TPoint2& a, const TPoint2& b);
TPoint3 MidPoint3(const TPoint3& a, const TPoint3& b);
TPoint3 Centroid(const TPoint3& a, const TPoint3& b, const TPoint3& c);

// --- segments

// New length about the middle, keeping the direction. A zero-length segment is
// left alone; a length of 0 collapses p2 onto p1.
void ResizeSegment2(TPoint2& p1, TPoint2& p2, double length);
void ResizeSegment3(TPoint3& p1, TPoint3& p2, double length);

enum TkvProjectionMode {
  pmLine = 0,     // the infinite line through a and b
  pmClamp = 1,    // a foot beyond an end becomes that end
  pmSegment = 2,  // a foot beyond an end is a failure
};

// Foot of the perpendicular from p; false (foot untouched) when a equals b or the
// mode rejects the foot.
bool ProjectPointOnSegment2(const TPoint2& a, const TPoint2& b, const TPoint2& p, TkvProjectionMode mode,
                            TPoint2& foot);

// Segment (x1, y1)-(x2, y2) against (x3, y3)-(x4, y4); touching at an end counts,
// parallel and collinear segments never intersect. Given outputs are set to 0 first.
bool SegmentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                       double* x = nullptr, double* y = nullptr);
// On x and y; a given output is (0, 0) unless there is an intersection.
bool SegmentsIntersect2D(const TPoint3& p1, const TPoint3& p2, const TPoint3& p3, const TPoint3& p4,
                         TPoint2* point = nullptr);

// The direction turned 90° counter-clockwise, of unit length when `unit` is set.
// A zero-length segment gives (0, 0) either way.
TPoint2 SegmentNormal2(double x1, double y1, double x2, double y2, bool unit);
TPoint2 SegmentNormal2(const TPoint2& p1, const TPoint2& p2, bool unit);

// --- angles (degrees, 0 up to 360, the turn seen in the xy plane)

double AngleBetween(double ax, double ay, double az, double bx, double by, double bz);
// Between the directions a->b and c->d.
double AngleBetweenSegments(const TPoint3& a, const TPoint3& b, const TPoint3& c, const TPoint3& d);
// Counter-clockwise turn from the ray v->a to the ray v->b.
double AngleAtVertex(const TPoint3& v, const TPoint3& a, const TPoint3& b);

// --- triangles, curves and circles

double TriangleArea(const TPoint3& a, const TPoint3& b, const TPoint3& c);
// Unit normal of the winding a, b, c; (0, 0, 0) for a degenerate triangle.
TPoint3 TriangleNormal(const TPoint3& a, const TPoint3& b, const TPoint3& c);
// The four weights are computed in single precision.
TPoint3 CubicBezier(const TPoint3& p0, const TPoint3& p1, const TPoint3& p2, const TPoint3& p3, float t);
double CircleArea(double r);
double RadiusFromArea(double area);

// --- polygons and pixels

// Even-odd test of p against the outline of the points' x and y, closed from the
// last point to the first, by a long ray of random slope. A single point contains
// only itself; points exactly on the outline may be reported either way. The
// overload over an object's point collection, added with that collection,
// forwards to this one.
bool PointInPolygon2(const TPoint2& p, const TPoint3* points, qsizetype count, TkvgRandom& random = KvgRandom());
bool PointInPolygon2(const TPoint2& p, const TkvPoints& points, TkvgRandom& random = KvgRandom());

// Exchanges the first and third byte of every group of three (RGB rows read back
// from OpenGL to the BGR of bitmaps, and back). Nothing unless count is a positive
// multiple of 3: rows with padding are swapped one row (width × 3 bytes) at a time.
void SwapRedBlue(uchar* bytes, qsizetype count);
