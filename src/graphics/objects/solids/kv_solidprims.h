#pragma once
// Primitives of the triangle-mesh solids (TkvObject3D) and of the field model's 3D
// model: vertices that know their neighbours and classification status, vertex and
// triangle lists, triangles with cached unit normal and bounds. Tolerances are fixed.
// Nothing here locks: a mesh belongs to one thread at a time.

#include "graphics/engine/kv_points.h"

#include <QtGlobal>

#include <memory>
#include <random>
#include <vector>

// Positions, areas and vertex equality.
inline constexpr double KvSolidPositionTolerance = 1e-6;
// Splitting and classification.
inline constexpr double KvSolidSplitTolerance = 1e-5;
// Line and plane intersections.
inline constexpr double KvSolidLineTolerance = 1e-10;

// Statuses: triangles 1..5, vertices 1..4 (4 = on the other mesh's boundary).
enum TkvSolidStatus : qint32 {
  kvsUnknown = 1,
  kvsInside = 2,
  kvsOutside = 3,
  kvsSame = 4,
  kvsBoundary = 4,
  kvsOpposite = 5,
};

// One generator per classification: the same meshes always classify alike, and
// classifications on several threads do not share state.
using TkvSolidRandom = std::mt19937;
inline constexpr quint32 KvSolidClassifySeed = 0x6B76u;

class TkvTriangleList;

// Raised by a vertex that moves, so the list whose position index holds it rebuilds it.
struct TkvVertexMoveMark {
  bool Moved = false;
};

class TkvVertex : public TkvPoint {
public:
  explicit TkvVertex(TCollection* collection = nullptr) : TkvPoint(collection) {}

  quint32 Colour = 0;
  qint32 Status = kvsUnknown;
  // Not owned.
  std::vector<TkvVertex*> Neighbours;
  // Face clean-up of the field model.
  qint32 UseCount = 0;

  // Strictly below 1e-6 on every axis, and the same colour.
  bool Equals(const TkvVertex* other) const;
  void AddNeighbour(TkvVertex* vertex);
  // Status unknown, no neighbours.
  void ResetStatus();
  // Also to each direct neighbour still unknown (one level only).
  void SetStatus(qint32 status);
  // A vertex source also gives its colour and status.
  void AssignPoint(const TkvPoint* other) override;
  void Changed() override;

private:
  friend class TkvVertexList;
  // Of the last list that indexed the vertex; shared so that neither outlives the other.
  std::shared_ptr<TkvVertexMoveMark> FMoveMark;
};

// Whether the list owns its vertices is decided per call (the free flags).
class TkvVertexList {
public:
  TkvVertexList();
  ~TkvVertexList();
  TkvVertexList(const TkvVertexList&) = delete;
  TkvVertexList& operator=(const TkvVertexList&) = delete;

  int Count() const { return int(FItems.size()); }
  TkvVertex* operator[](int index) const { return FItems[size_t(index)]; }
  TkvVertex* Get(int index) const;
  const std::vector<TkvVertex*>& Items() const { return FItems; }

  void Add(TkvVertex* vertex);
  // Appends and sets the position.
  void AddAt(TkvVertex* vertex, const TPoint3& point);
  void Put(int index, TkvVertex* vertex);
  void Delete(int index, bool free);
  void Clear(bool free);
  void Reserve(int n) { FItems.reserve(size_t(n > 0 ? n : 0)); }

  // Recomputed after adds, replacements and removals (not after moves of a vertex).
  const TkvBounds& GetBounds();
  // First vertex within 1e-6 (TPoint3::SameValue), any colour; null when none. Longer
  // lists answer from a grid by position, made on the first search and kept through
  // adds and removals at the end; other changes and vertex moves (SetXYZ and the like,
  // not SetXYZNotify(false, ...)) remake it on the next search. Searching is therefore
  // not safe from several threads at once.
  TkvVertex* FindByPosition(const TPoint3& point) const { return Find(point, nullptr); }
  TkvVertex* FindByPositionAndColour(const TPoint3& point, quint32 colour) const { return Find(point, &colour); }
  void ResetStatuses();

private:
  struct TPositionIndex;
  TkvVertex* Find(const TPoint3& point, const quint32* colour) const;
  TPositionIndex* CurrentIndex() const;
  void DropIndex() { FIndexValid = false; }

  std::vector<TkvVertex*> FItems;
  TkvBounds FBounds;
  bool FBoundsDirty = true;
  mutable std::unique_ptr<TPositionIndex> FIndex;
  mutable bool FIndexValid = false;
};

class TkvTriangle {
public:
  TkvTriangle() = default;
  virtual ~TkvTriangle() = default;
  TkvTriangle(const TkvTriangle&) = delete;
  TkvTriangle& operator=(const TkvTriangle&) = delete;

  qint32 Status = kvsUnknown;

  qint32 Type() const { return FType; }
  // Subclasses add effects.
  virtual void SetType(qint32 type) { FType = type; }

  TkvVertex* V1() const { return FV[0]; }
  TkvVertex* V2() const { return FV[1]; }
  TkvVertex* V3() const { return FV[2]; }
  TkvVertex* Vertex(int i) const { return FV[i]; }
  // The order gives the facing: normal = (second - first) x (third - first).
  void SetVertices(TkvVertex* first, TkvVertex* second, TkvVertex* third);
  bool HasAllVertices() const { return FV[0] && FV[1] && FV[2]; }

  // Unit normal, cached; zero with a missing vertex.
  const TPoint3& GetNormal();
  // Raises "Для грани не установлены все вершины".
  void CheckVertices() const;
  void LinkVertices();
  // Box of the three positions, cached.
  const TkvBounds& GetBounds();
  // Takes the first of its vertices' statuses that is inside or outside.
  bool SimpleClassify();
  // Casts a ray from the centroid along the normal against the closed mesh other.
  void RayClassify(const TkvTriangleList& other, TkvSolidRandom& random);
  // Projected on the plane its normal favours; on an edge counts.
  bool ContainsPoint(const TPoint3& point);

private:
  qint32 FType = 0;
  TkvVertex* FV[3] = {nullptr, nullptr, nullptr};
  TPoint3 FNormal;
  TkvBounds FBounds;
  bool FBoundsValid = false;
  bool FNormalStale = true;
};

// Whether items are freed is decided per call.
class TkvTriangleList {
public:
  TkvTriangleList() = default;
  TkvTriangleList(const TkvTriangleList&) = delete;
  TkvTriangleList& operator=(const TkvTriangleList&) = delete;

  int Count() const { return int(FItems.size()); }
  TkvTriangle* operator[](int index) const { return FItems[size_t(index)]; }
  TkvTriangle* Get(int index) const;
  const std::vector<TkvTriangle*>& Items() const { return FItems; }

  void Add(TkvTriangle* triangle) { FItems.push_back(triangle); }
  void AddTriangle(TkvTriangle* triangle, TkvVertex* first, TkvVertex* second, TkvVertex* third);
  void Put(int index, TkvTriangle* triangle);
  void Delete(int index, bool free);
  void Clear(bool free);
  void Reserve(int n) { FItems.reserve(size_t(n > 0 ? n : 0)); }

  void ResetStatuses();
  void SetTypes(qint32 type);
  // Classifies every triangle against the closed mesh other, with a generator of its
  // own seeded with seed.
  void Classify(const TkvTriangleList& other, quint32 seed = KvSolidClassifySeed);

private:
  std::vector<TkvTriangle*> FItems;
};

// A line of the modeller: origin and unit direction.
struct TkvSolidLine {
  TPoint3 Origin;
  TPoint3 Direction;

  static TkvSolidLine FromPointDirection(const TPoint3& point, const TPoint3& direction);
  // Where the planes of a and b meet (direction n_a x n_b); false when they are parallel.
  static bool FromPlanes(TkvTriangle& a, TkvTriangle& b, TkvSolidLine& line);
  // Distance from the origin, negative behind it.
  double DistanceTo(const TPoint3& point) const;
  // Where this line meets the line through point along direction; the origin when parallel.
  TPoint3 IntersectLine(const TPoint3& point, const TPoint3& direction) const;
  // False when the line runs parallel to the plane outside it.
  bool IntersectPlane(const TPoint3& normal, const TPoint3& planePoint, TPoint3& result) const;
  // Each direction component plus up to 1e-4, then normalised.
  void Perturb(TkvSolidRandom& random);
};
