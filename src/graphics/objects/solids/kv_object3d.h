#pragma once
// TkvObject3D: a closed triangle mesh prepared for Boolean operations (after Laidlaw,
// Trumbore and Hughes, 1986): SplitBy cuts own triangles along the lines where they
// cross the other mesh, ClassifyAgainst marks each own triangle inside, outside, or
// on the other mesh with the same or the opposite facing. Combining the classes gives
// subtraction, clipping and openings (the field model's modeller). No operation raises
// on geometric trouble; a triangle with a missing vertex raises during classification.
// An object and the one it is split or classified against belong to one thread at a
// time; separate pairs may be worked on different threads at once.

#include "graphics/objects/solids/kv_solidprims.h"

inline constexpr quint32 KvSolidNoColour = 0x1FFFFFFF;  // clNone

// Where a line crosses one triangle: ends at signed distances along the line.
struct TkvSolidSegment {
  enum : qint32 { TypeVertex = 1, TypeFace = 2, TypeEdge = 3 };

  TkvSolidLine Line;
  double StartDistance = 0;
  double EndDistance = 0;
  TkvVertex* StartVertex = nullptr;
  TkvVertex* EndVertex = nullptr;
  TPoint3 StartPosition;
  TPoint3 EndPosition;
  qint32 StartType = 0;
  qint32 MiddleType = 0;
  qint32 EndType = 0;
  qint32 EndsSet = 0;

  // signs: of the triangle's vertices against the other plane (-1, 0, +1).
  TkvSolidSegment(const TkvSolidLine& line, TkvTriangle& triangle, const int signs[3]);
  bool Overlaps(const TkvSolidSegment& other) const;

private:
  void SetVertexEnd(TkvVertex* vertex);
  void SetEdgeEnd(TkvVertex* from, TkvVertex* to);
  void SetEnd(TkvVertex* vertex, const TPoint3& position, qint32 type);
};

class TkvObject3D {
public:
  // Own, empty lists.
  TkvObject3D();
  // The creator's lists, not freed with the object; bounds computed at once.
  TkvObject3D(TkvVertexList* vertices, TkvTriangleList* triangles);
  virtual ~TkvObject3D();
  TkvObject3D(const TkvObject3D&) = delete;
  TkvObject3D& operator=(const TkvObject3D&) = delete;

  TkvVertexList& Vertices() const { return *FVertices; }
  TkvTriangleList& Triangles() const { return *FTriangles; }
  const TkvBounds& Bounds() const { return FBounds; }
  bool Borrowed() const { return FBorrowed; }
  // The last split made at least one triangle.
  bool Added() const { return FAdded; }

  void UpdateBounds();
  // The first vertex within 1e-6 of that colour, else a new one; either way its status
  // becomes status.
  TkvVertex* AddVertex(const TPoint3& position, quint32 colour, qint32 status);
  // Null when two vertices are equal or the area is not above 1e-6.
  TkvTriangle* AddTriangle(TkvVertex* first, TkvVertex* second, TkvVertex* third, qint32 type);
  // Vertices of colour clNone, status unknown; null as AddTriangle (points exactly equal).
  TkvTriangle* AddTriangleFromPoints(const TPoint3& p1, const TPoint3& p2, const TPoint3& p3);

  // True when an own triangle was split.
  bool SplitBy(TkvObject3D* other);
  // Nothing for null or itself.
  void ClassifyAgainst(TkvObject3D* other, quint32 seed = KvSolidClassifySeed);

protected:
  virtual TkvTriangle* CreateTriangle() { return new TkvTriangle; }
  virtual TkvVertex* CreateVertex() { return new TkvVertex; }
  // Before a split triangle is deleted.
  virtual void TriangleRemoved(TkvTriangle* triangle) {}

private:
  bool SplitTriangle(int index, const TkvSolidSegment& sa, const TkvSolidSegment& sb);
  TkvVertex* NewPoint(TkvTriangle* a, const TPoint3& position);
  bool Make(TkvTriangle* a, TkvVertex* v1, TkvVertex* v2, TkvVertex* v3);
  bool BreakInTwo(TkvTriangle* a, int edge, const TPoint3& position);
  bool BreakInThreeOnEdge(TkvTriangle* a, int edge, const TPoint3& p1, const TPoint3& p2);
  bool BreakThreeAround(TkvTriangle* a, int startVertex, const TPoint3& position);
  bool BreakFourEdgePoint(TkvTriangle* a, int startVertex, const TPoint3& onEdge, const TPoint3& inside);
  bool BreakCornerCut(TkvTriangle* a, int startEdge, const TPoint3& startPos, int endEdge, const TPoint3& endPos);
  bool BreakInFive(TkvTriangle* a, const TPoint3& start, const TPoint3& end);

  TkvVertexList* FVertices;
  TkvTriangleList* FTriangles;
  TkvBounds FBounds;
  bool FBorrowed = false;
  bool FAdded = false;
};
