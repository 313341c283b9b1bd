/*
 * Cuts the triangles of one mesh along the lines where they pass through another mesh's triangles.
 * SplitBy pairs the triangles, takes the signs of each one's corners against the other's plane
 * and, when neither plane test rules the pair out, builds a segment per triangle on the common
 * line. SplitTriangle clips the own segment to the other one and picks a Break method by where the
 * two ends lie: on a corner, on an edge or inside. The pieces go through Make and AddTriangle,
 * which refuse degenerate ones, and the old triangle is deleted last.
 */
#include "graphics/objects/solids/kv_object3d.h"

#include "graphics/engine/kv_geometryutils.h"

#include <cmath>
#include <utility>

namespace {

// Both boxes widened by the tolerance on every side (the engine's test widens one).
bool BoundsOverlap(const TkvBounds& a, const TkvBounds& b) { return a.Intersects(b, 2 * KvSolidSplitTolerance); }

// A distance within the tolerance, limits included, counts as 0: the vertex is taken to lie in the
// plane, so the cut runs through that vertex and not a hair beside it.
int Sign(double distance) {
  if (distance > KvSolidSplitTolerance) return 1;
  if (distance < -KvSolidSplitTolerance) return -1;
  return 0;
}

// Signs of t's vertices against the plane of p; false when all three are equal
// (t on one side of the plane, or in it).
bool PlaneSigns(TkvTriangle& t, TkvTriangle& p, int signs[3]) {
  // Distances are measured along p's normal from p's first vertex. Signs (1, 1, 1) and (0, 0, 0)
  // both give false, so coplanar triangles are not cut against each other; (0, 1, 1) gives true
  // although the plane only touches one corner.
  const TPoint3& n = p.GetNormal();
  const TPoint3 origin = p.V1()->GetPoint();
  for (int i = 0; i < 3; ++i) signs[i] = Sign(n.Dot(t.Vertex(i)->GetPoint() - origin));
  return !(signs[0] == signs[1] && signs[1] == signs[2]);
}

// Compares pointers, not positions, and answers 2 for whatever is neither V1 nor V2, so v must be
// a corner of t. SplitTriangle meets this by passing vertices taken from a's own segment.
int IndexOf(const TkvTriangle* t, const TkvVertex* v) {
  if (t->V1() == v) return 0;
  if (t->V2() == v) return 1;
  return 2;
}

}  // namespace

// --- TkvSolidSegment

TkvSolidSegment::TkvSolidSegment(const TkvSolidLine& line, TkvTriangle& triangle, const int signs[3]) : Line(line) {
  // Corners in the plane are set first, then crossed edges fill what is left of the two ends.
  // Signs (0, 1, -1) give corner 0 and a point on edge 1; (1, -1, -1) give points on edges 0 and
  // 2; (0, 1, 1) set corner 0 twice, a segment of zero length.
  TkvVertex* v[3] = {triangle.V1(), triangle.V2(), triangle.V3()};
  for (int i = 0; i < 3; ++i) {
    if (signs[i] != 0) continue;
    SetVertexEnd(v[i]);
    // the line only touches the triangle at this vertex
    if (signs[(i + 1) % 3] == signs[(i + 2) % 3]) SetVertexEnd(v[i]);
  }
  for (int i = 0; i < 3 && EndsSet < 2; ++i) {
    const int s = signs[i], t = signs[(i + 1) % 3];
    if ((s == 1 && t == -1) || (s == -1 && t == 1)) SetEdgeEnd(v[i], v[(i + 1) % 3]);
  }
}

// The first call fills the start, the second the end, and a third is ignored. Nothing is ordered
// here: the two callers sort the ends after the second call.
void TkvSolidSegment::SetEnd(TkvVertex* vertex, const TPoint3& position, qint32 type) {
  const double distance = Line.DistanceTo(position);
  if (EndsSet == 0) {
    StartVertex = vertex;
    StartType = type;
    StartPosition = position;
    StartDistance = distance;
    EndsSet = 1;
    return;
  }
  if (EndsSet >= 2) return;
  EndVertex = vertex;
  EndType = type;
  EndPosition = position;
  EndDistance = distance;
  EndsSet = 2;
}

void TkvSolidSegment::SetVertexEnd(TkvVertex* vertex) {
  const bool second = EndsSet == 1;
  SetEnd(vertex, vertex->GetPoint(), TypeVertex);
  if (!second) return;
  // MiddleType tells where the points between the ends lie. Two different corners mean that the
  // line runs along the edge joining them.
  if (StartVertex == vertex)
    MiddleType = TypeVertex;
  else if (StartType == TypeVertex)
    MiddleType = TypeEdge;
  // The start must not lie beyond the end, because Overlaps and the clipping in SplitTriangle
  // compare distances on that assumption.
  if (StartDistance > EndDistance) {
    std::swap(StartDistance, EndDistance);
    std::swap(StartVertex, EndVertex);
    std::swap(StartPosition, EndPosition);
    std::swap(StartType, EndType);
  }
}

// The end records the first vertex of the crossed edge, not a vertex at the crossing point. Edge i
// starts at vertex i, so SplitTriangle gets the edge number back with IndexOf. A segment with such
// an end passes through the interior, hence TypeFace for the middle.
void TkvSolidSegment::SetEdgeEnd(TkvVertex* from, TkvVertex* to) {
  const bool second = EndsSet == 1;
  const TPoint3 p = from->GetPoint();
  SetEnd(from, Line.IntersectLine(p, to->GetPoint() - p), TypeEdge);
  MiddleType = TypeFace;
  if (second && StartDistance > EndDistance) {
    std::swap(StartDistance, EndDistance);
    std::swap(StartVertex, EndVertex);
    std::swap(StartPosition, EndPosition);
    std::swap(StartType, EndType);
  }
}

// Each segment must end at least the tolerance beyond the other's start: 0 .. 2 and 2 .. 5 merely
// meet and do not overlap, while a zero-length touch at 5 does overlap 3 .. 8.
bool TkvSolidSegment::Overlaps(const TkvSolidSegment& other) const {
  return !(other.StartDistance + KvSolidLineTolerance > EndDistance) &&
         !(StartDistance + KvSolidLineTolerance > other.EndDistance);
}

// --- TkvObject3D

TkvObject3D::TkvObject3D() : FVertices(new TkvVertexList), FTriangles(new TkvTriangleList) {}

TkvObject3D::TkvObject3D(TkvVertexList* vertices, TkvTriangleList* triangles)
    : FVertices(vertices), FTriangles(triangles), FBorrowed(true) {
  UpdateBounds();
}

TkvObject3D::~TkvObject3D() {
  if (FBorrowed) return;
  FTriangles->Clear(true);
  FVertices->Clear(true);
  delete FTriangles;
  delete FVertices;
}

void TkvObject3D::UpdateBounds() { FBounds = FVertices->GetBounds(); }

TkvVertex* TkvObject3D::AddVertex(const TPoint3& position, quint32 colour, qint32 status) {
  // Colour is part of the match, so vertices at one place with different colours stay separate.
  // Reusing a match is what lets neighbouring pieces share their corners.
  TkvVertex* v = FVertices->FindByPositionAndColour(position, colour);
  if (!v) {
    v = CreateVertex();
    v->SetPoint(position);
    v->Colour = colour;
    FVertices->Add(v);
  }
  v->Status = status;
  return v;
}

TkvTriangle* TkvObject3D::AddTriangle(TkvVertex* first, TkvVertex* second, TkvVertex* third, qint32 type) {
  if (!first || !second || !third) return nullptr;
  if (first == second || second == third || first == third || first->Equals(second) || second->Equals(third) ||
      first->Equals(third))
    return nullptr;
  // Written as a negated "greater", so that an area that is not a number is refused too. The Break
  // methods rely on this refusal when a cut point falls on a corner or an edge.
  if (!(TriangleArea(first->GetPoint(), second->GetPoint(), third->GetPoint()) > KvSolidPositionTolerance))
    return nullptr;
  TkvTriangle* t = CreateTriangle();
  FTriangles->AddTriangle(t, first, second, third);
  t->SetType(type);
  FAdded = true;
  return t;
}

TkvTriangle* TkvObject3D::AddTriangleFromPoints(const TPoint3& p1, const TPoint3& p2, const TPoint3& p3) {
  if (p1 == p2 || p2 == p3 || p1 == p3) return nullptr;
  // Tested before AddVertex is called, so a refused triangle leaves no unused vertices in the
  // list.
  if (!(TriangleArea(p1, p2, p3) > KvSolidPositionTolerance)) return nullptr;
  TkvVertex* a = AddVertex(p1, KvSolidNoColour, kvsUnknown);
  TkvVertex* b = AddVertex(p2, KvSolidNoColour, kvsUnknown);
  TkvVertex* c = AddVertex(p3, KvSolidNoColour, kvsUnknown);
  TkvTriangle* t = CreateTriangle();
  FTriangles->AddTriangle(t, a, b, c);
  FAdded = true;
  return t;
}

bool TkvObject3D::SplitBy(TkvObject3D* other) {
  if (!other || other == this) return false;
  FAdded = false;
  UpdateBounds();
  other->UpdateBounds();
  if (!BoundsOverlap(FBounds, other->FBounds)) return false;
  if (FTriangles->Count() == 0 || other->FTriangles->Count() == 0) return false;

  bool result = false;
  // FBounds is not refreshed inside the loop: pieces lie within the triangle they replace, so the
  // box computed above still covers them. Pieces made for one b are candidates for the next.
  for (TkvTriangle* b : other->FTriangles->Items()) {
    if (!b->HasAllVertices() || !BoundsOverlap(b->GetBounds(), FBounds)) continue;
    // pieces appended while b is at work are not visited for b
    for (int i = FTriangles->Count() - 1; i >= 0; --i) {
      TkvTriangle* a = (*FTriangles)[i];
      if (!a->HasAllVertices() || !BoundsOverlap(a->GetBounds(), b->GetBounds())) continue;
      int signsA[3], signsB[3];
      if (!PlaneSigns(*a, *b, signsA) || !PlaneSigns(*b, *a, signsB)) continue;
      TkvSolidLine line;
      if (!TkvSolidLine::FromPlanes(*a, *b, line)) continue;
      const TkvSolidSegment sa(line, *a, signsA);
      const TkvSolidSegment sb(line, *b, signsB);
      if (sa.EndsSet < 2 || sb.EndsSet < 2 || !sa.Overlaps(sb)) continue;
      // False means that no piece was made, so a has to stay in the mesh.
      if (!SplitTriangle(i, sa, sb)) continue;
      result = true;
      TriangleRemoved(a);
      // Deletion waits until the pieces exist, since SplitTriangle reads a's corners. The pieces
      // were appended, so i still names a, and the lower indices yet to be visited are not
      // disturbed.
      FTriangles->Delete(i, true);
    }
  }
  return result;
}

void TkvObject3D::ClassifyAgainst(TkvObject3D* other, quint32 seed) {
  if (!other || other == this) return;
  FTriangles->Classify(*other->FTriangles, seed);
}

// --- splitting one triangle

bool TkvObject3D::SplitTriangle(int index, const TkvSolidSegment& sa, const TkvSolidSegment& sb) {
  using S = TkvSolidSegment;
  TkvTriangle* a = (*FTriangles)[index];
  // the part of a's segment that b's segment covers
  double startDistance = sa.StartDistance, endDistance = sa.EndDistance;
  TPoint3 startPos = sa.StartPosition, endPos = sa.EndPosition;
  qint32 startType = sa.StartType, endType = sa.EndType;
  // An end moved inwards takes the middle type. With a's segment 0 .. 10 through the face and b's
  // 4 .. 7, both ends become face points; with b's -2 .. 4, the start keeps its own type and only
  // the end becomes a face point. Within the tolerance a's own end is kept, which avoids a cut
  // right beside a corner or edge.
  if (sa.StartDistance + KvSolidSplitTolerance < sb.StartDistance) {
    startDistance = sb.StartDistance;
    startPos = sb.StartPosition;
    startType = sa.MiddleType;
  }
  if (sa.EndDistance - KvSolidSplitTolerance > sb.EndDistance) {
    endDistance = sb.EndDistance;
    endPos = sb.EndPosition;
    endType = sa.MiddleType;
  }
  TkvVertex* startVertex = sa.StartVertex;
  TkvVertex* endVertex = sa.EndVertex;
  // Corners on the cut are marked even when no split follows.
  if (startType == S::TypeVertex) startVertex->Status = kvsBoundary;
  if (endType == S::TypeVertex) endVertex->Status = kvsBoundary;
  // The cut already runs along an edge of a, or touches one corner: there is nothing to divide.
  if (startType == S::TypeVertex && endType == S::TypeVertex) return false;

  // For an edge end the index is the number of the crossed edge; for a vertex end it is the
  // corner.
  const int startIndex = IndexOf(a, startVertex);
  const int endIndex = IndexOf(a, endVertex);
  if (sa.MiddleType == S::TypeEdge) {
    // Both ends of the unclipped segment are corners here, and their pair identifies the edge; 2
    // stands for the pair 2 and 0.
    int edge = 2;
    if ((startIndex == 0 && endIndex == 1) || (startIndex == 1 && endIndex == 0))
      edge = 0;
    else if ((startIndex == 1 && endIndex == 2) || (startIndex == 2 && endIndex == 1))
      edge = 1;
    if (startType == S::TypeVertex) return BreakInTwo(a, edge, endPos);
    if (endType == S::TypeVertex) return BreakInTwo(a, edge, startPos);
    if (startDistance == endDistance) return BreakInTwo(a, edge, endPos);
    // BreakInThreeOnEdge wants its first point nearer the edge's first vertex. From corner 2 to 0
    // the segment follows edge 2, as (2 + 1) % 3 = 0; from 0 to 2 it runs against it, and the
    // points are swapped.
    if ((startIndex + 1) % 3 == endIndex) return BreakInThreeOnEdge(a, edge, startPos, endPos);
    return BreakInThreeOnEdge(a, edge, endPos, startPos);
  }

  if (startType == S::TypeVertex && endType == S::TypeEdge) return BreakInTwo(a, endIndex, endPos);
  if (startType == S::TypeEdge && endType == S::TypeVertex) return BreakInTwo(a, startIndex, startPos);
  // Joining the inner point to the three corners already yields the wanted edge from this corner
  // to the point.
  if (startType == S::TypeVertex && endType == S::TypeFace) return BreakThreeAround(a, startIndex, endPos);
  if (startType == S::TypeFace && endType == S::TypeVertex) return BreakThreeAround(a, endIndex, startPos);
  if (startType == S::TypeEdge && endType == S::TypeEdge)
    return BreakCornerCut(a, startIndex, startPos, endIndex, endPos);
  if (startType == S::TypeEdge && endType == S::TypeFace) return BreakFourEdgePoint(a, startIndex, startPos, endPos);
  if (startType == S::TypeFace && endType == S::TypeEdge) return BreakFourEdgePoint(a, endIndex, endPos, startPos);
  if (startType == S::TypeFace && endType == S::TypeFace) {
    if (startPos.SameValue(endPos, KvSolidSplitTolerance)) return BreakThreeAround(a, 0, startPos);
    return BreakInFive(a, startPos, endPos);
  }
  return false;
}

// The cut point lies on both meshes, so it is a boundary vertex; it takes the colour of a's first
// corner.
TkvVertex* TkvObject3D::NewPoint(TkvTriangle* a, const TPoint3& position) {
  return AddVertex(position, a->V1()->Colour, kvsBoundary);
}

bool TkvObject3D::Make(TkvTriangle* a, TkvVertex* v1, TkvVertex* v2, TkvVertex* v3) {
  return AddTriangle(v1, v2, v3, a->Type()) != nullptr;
}

bool TkvObject3D::BreakInTwo(TkvTriangle* a, int edge, const TPoint3& position) {
  // The pieces (p, n, r) and (n, q, r) keep a's vertex order and with it the facing; the other
  // Break methods do likewise.
  TkvVertex* p = a->Vertex(edge);
  TkvVertex* q = a->Vertex((edge + 1) % 3);
  TkvVertex* r = a->Vertex((edge + 2) % 3);
  TkvVertex* n = NewPoint(a, position);
  bool added = Make(a, p, n, r);
  // Make stands before the "or": the other way round, a successful first piece would skip the
  // second.
  added = Make(a, n, q, r) || added;
  return added;
}

bool TkvObject3D::BreakInThreeOnEdge(TkvTriangle* a, int edge, const TPoint3& p1, const TPoint3& p2) {
  TkvVertex* p = a->Vertex(edge);
  TkvVertex* q = a->Vertex((edge + 1) % 3);
  TkvVertex* r = a->Vertex((edge + 2) % 3);
  TkvVertex* n1 = NewPoint(a, p1);
  TkvVertex* n2 = NewPoint(a, p2);
  bool added = Make(a, p, n1, r);
  added = Make(a, n1, n2, r) || added;
  added = Make(a, n2, q, r) || added;
  return added;
}

bool TkvObject3D::BreakThreeAround(TkvTriangle* a, int startVertex, const TPoint3& position) {
  TkvVertex* n = NewPoint(a, position);
  bool added = false;
  for (int k = 0; k < 3; ++k) {
    // The starting corner affects just the order in which the pieces are added.
    const int i = (startVertex + k) % 3;
    added = Make(a, a->Vertex(i), a->Vertex((i + 1) % 3), n) || added;
  }
  return added;
}

bool TkvObject3D::BreakFourEdgePoint(TkvTriangle* a, int startVertex, const TPoint3& onEdge, const TPoint3& inside) {
  TkvVertex* p = a->Vertex(startVertex);
  TkvVertex* q = a->Vertex((startVertex + 1) % 3);
  TkvVertex* r = a->Vertex((startVertex + 2) % 3);
  TkvVertex* n1 = NewPoint(a, onEdge);
  TkvVertex* n2 = NewPoint(a, inside);
  // The edge n1 - n2 is the cut; the inner point is joined to the three corners as well.
  bool added = Make(a, p, n1, n2);
  added = Make(a, n1, q, n2) || added;
  added = Make(a, q, r, n2) || added;
  added = Make(a, r, p, n2) || added;
  return added;
}

bool TkvObject3D::BreakCornerCut(TkvTriangle* a, int startEdge, const TPoint3& startPos, int endEdge,
                                 const TPoint3& endPos) {
  // b: the vertex the two crossed edges share
  int corner;
  TPoint3 onFirst, onSecond;  // on edge (before, corner) and on edge (corner, after)
  // Edges 0 and 1 share corner 1, edges 2 and 0 share corner 0. The positions are assigned so that
  // before, onFirst, corner, onSecond, after follow the outline whichever way the segment ran.
  if ((startEdge + 1) % 3 == endEdge) {
    corner = endEdge;
    onFirst = startPos;
    onSecond = endPos;
  } else if ((endEdge + 1) % 3 == startEdge) {
    corner = startEdge;
    onFirst = endPos;
    onSecond = startPos;
  } else {
    return BreakInThreeOnEdge(a, startEdge, startPos, endPos);
  }
  TkvVertex* before = a->Vertex((corner + 2) % 3);
  TkvVertex* b = a->Vertex(corner);
  TkvVertex* after = a->Vertex((corner + 1) % 3);
  TkvVertex* n1 = NewPoint(a, onFirst);
  TkvVertex* n2 = NewPoint(a, onSecond);
  // The part beyond the cut is a quadrilateral, divided by the diagonal from before to n2; the
  // last piece is the tip at the corner.
  bool added = Make(a, before, n1, n2);
  added = Make(a, before, n2, after) || added;
  added = Make(a, n1, b, n2) || added;
  return added;
}

bool TkvObject3D::BreakInFive(TkvTriangle* a, const TPoint3& start, const TPoint3& end) {
  // the vertex the segment points at most directly
  double value[3];
  // Projects the segment onto the unit direction from each corner to the segment's end: the larger
  // the value, the closer that corner lies to the segment's own line.
  for (int i = 0; i < 3; ++i) {
    TPoint3 toEnd = end - a->Vertex(i)->GetPoint();
    toEnd.Normalize();
    value[i] = std::fabs((start - end).Dot(toEnd));
  }
  int lined = 2;
  if (value[0] > value[1] && value[0] > value[2])
    lined = 0;
  else if (value[1] > value[2] && value[0] < value[1])
    lined = 1;
  const TPoint3 x = a->Vertex(lined)->GetPoint();
  // n2 is the end nearer the chosen corner q, and n1 faces the opposite edge r - s. With the
  // segment pointing at q, r and s lie on either side of it, so the five pieces fit together
  // without crossing.
  const bool startFarther = start.DistanceTo(x) > end.DistanceTo(x);
  TkvVertex* n1 = NewPoint(a, startFarther ? start : end);
  TkvVertex* n2 = NewPoint(a, startFarther ? end : start);
  TkvVertex* q = a->Vertex(lined);
  TkvVertex* r = a->Vertex((lined + 1) % 3);
  TkvVertex* s = a->Vertex((lined + 2) % 3);
  bool added = Make(a, r, s, n1);
  added = Make(a, r, n1, n2) || added;
  added = Make(a, s, n2, n1) || added;
  added = Make(a, r, n2, q) || added;
  added = Make(a, s, q, n2) || added;
  return added;
}
