#pragma once
// Shortest distances between the outlines of site-plan objects, and whether a point
// lies inside a closed outline. Distances and dot products use all three coordinates;
// the crossing and inside tests look at x and y only. An outline is a plain point list;
// a closed one is not repeated at its end.

#include <vector>

#include "core/kv_nullable.h"
#include "graphics/engine/kv_geometry.h"

// What an open one-point outline measures to anything, and the start of every search.
inline constexpr double kvIndFarDistance = 1e10;

double DistancePointSegment(const TPoint3& p, const TPoint3& a, const TPoint3& b);
// 0 when the segments meet in the xy-plane, touching included.
double DistanceSegmentSegment(const TPoint3& a1, const TPoint3& a2, const TPoint3& b1, const TPoint3& b2);
// 0 inside a closed outline; an open outline of one point has no edge (kvIndFarDistance):
// callers double such a point.
double DistancePointOutline(const TPoint3& p, const std::vector<TPoint3>& outline, bool closed);
double DistanceOutlineOutline(const std::vector<TPoint3>& first, const std::vector<TPoint3>& second,
                              bool firstClosed, bool secondClosed);
// Some point of the list inside the outline (odd count of upward crossings); an outline
// of one point holds only a point equal to it in all three coordinates.
bool AnyPointInside(const std::vector<TPoint3>& points, const std::vector<TPoint3>& outline);
// The upward vertical ray from p crosses edge ab. The edge's x-interval is half-open
// (lower end out, upper end in), so a ray through a shared vertex counts once.
bool CrossesUpward(const TPoint3& p, const TPoint3& a, const TPoint3& b);

// The vertices of a site-plan object as its distance sees them.
struct TkvIndShapePoints {
  std::vector<TPoint3> Points;
  bool Outline = true;    // false for the circle objects: they count by their centre
  bool Closed = false;
  bool Pipeline = false;  // a one-vertex pipeline is a segment of length 0
};

// The shortest distance between two objects' shapes: outline to outline, a centre to an
// outline, centre to centre; null when either has no vertex. (The same object twice is
// the caller's to refuse.)
kvDouble IndastrialShapesDistance(const TkvIndShapePoints& a, const TkvIndShapePoints& b);
