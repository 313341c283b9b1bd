#pragma once
// Tools over a solid's triangles during the 3D build: the face modeller groups triangles
// into flat faces with an outline, the aperture modeller marks the triangles where an
// opening meets a room, and the optimiser merges split triangles whose union is again a
// triangle. They keep their bookkeeping (neighbours by vertex, visit marks) to themselves,
// so they work on any mesh; a triangle other than TkvModTriangle counts as primary.

#include "graphics/objects/tess/kv_tesselator.h"
#include "models/field/modeller/kv_polsolidmesh.h"

#include <span>
#include <vector>

// Transient triangle types of the cuts.
inline constexpr qint32 KvPolApertureType = -2;
inline constexpr qint32 KvPolMergedType = -3;

// Triangles of one facing join a face when |1 - n·n0| is not above this.
inline constexpr double KvPolFaceNormalTolerance = 1e-6;

// The triangles that use each vertex, by index into the worked list, in the order they
// were added. The adds are gathered and, on the first question after them, laid out as one
// array grouped by vertex with a flat table to find each vertex's run: a map of lists cost
// the workers a heap call per vertex and per growth of its list.
// Its arrays are lent by the thread's spares and go back to them, emptied.
class TkvPolVertexAdjacency {
public:
  TkvPolVertexAdjacency();
  ~TkvPolVertexAdjacency();
  TkvPolVertexAdjacency(const TkvPolVertexAdjacency&) = delete;
  TkvPolVertexAdjacency& operator=(const TkvPolVertexAdjacency&) = delete;

  void Clear();
  void Reserve(int entries) { FPairs.reserve(size_t(entries > 0 ? entries : 0)); }
  void Add(TkvVertex* vertex, int triangle);
  void Remove(TkvVertex* vertex, int triangle);
  // A removed triangle stays in its place as -1.
  std::span<const int> Of(TkvVertex* vertex) { return Find(vertex); }

private:
  std::span<int> Find(TkvVertex* vertex);
  void Lay();
  size_t Slot(const TkvVertex* vertex) const;

  std::vector<std::pair<TkvVertex*, int>> FPairs;  // added since the last layout
  std::vector<TkvVertex*> FKeys;                   // open addressing; null is a free slot
  std::vector<int> FIds;                           // of the vertex in each used slot
  int FNullId = -1;
  std::vector<int> FStarts;     // of each vertex's run in FTriangles, and the end
  std::vector<int> FTriangles;  // grouped by vertex, each group as added
  std::vector<int> FPairIds;
  std::vector<int> FPlace;
};

// Made by extrusion, tessellation or re-triangulation, not by splitting.
bool KvPolIsPrimary(const TkvTriangle* triangle);
// 1 horizontal, 2 vertical, 0 inclined (TkvPolFace's rule), cached by a TkvModTriangle.
int KvPolTriangleOrientation(TkvTriangle* triangle);

class TkvPolFaceModeller {
public:
  explicit TkvPolFaceModeller(bool retriangulate);
  ~TkvPolFaceModeller();
  TkvPolFaceModeller(const TkvPolFaceModeller&) = delete;
  TkvPolFaceModeller& operator=(const TkvPolFaceModeller&) = delete;

  bool BuildOutlines = true;
  // Result: some face was re-triangulated.
  bool Retriangulated = false;

  // Adds a face (marked new) to faces for every group of triangles that belong to no face.
  // Every triangle must be a TkvPolTriangle; re-triangulation adds TkvModTriangles and
  // TkvModVertices. Raises "Список треугольников не связан со
  // списком вершин" without vertices. The faces are the caller's to free.
  void BuildFaces(TkvTriangleList* triangles, TkvVertexList* vertices, std::vector<TkvPolFace*>& faces);
  const std::vector<TkvPolFace*>& NewFaces() const { return FNewFaces; }

private:
  void Grow(TkvPolFace* face, int start, int seed);
  void MakeOutline(TkvPolFace* face);
  void TessellateBoundary(TkvPolFace* face);
  void Retriangulate(TkvPolFace* face);
  TkvVertex* VertexAt(const TPoint3& point);

  bool FRetriangulate;
  TkvTriangleList* FTriangles = nullptr;
  TkvVertexList* FVertices = nullptr;
  std::vector<TkvPolTriangle*> FWork;
  std::vector<int> FVisit;
  struct TGrowFrame {
    int Triangle;
    int Vertex;
    size_t Next;
  };
  std::vector<TGrowFrame> FStack;  // kept from face to face
  TkvPolVertexAdjacency FAdjacency;
  TkvTessLease FBoundary;
  TkvTessLease FRebuild;
  std::vector<TkvPolFace*> FNewFaces;
};

class TkvPolApertureModeller {
public:
  bool ApertureFound = false;

  // Marks (type -2) the room's triangles inside the opening and those on its surface that
  // the opening's side (vertical opening) or its top and bottom (horizontal) do not keep.
  bool MarkForRoom(TkvTriangleList* triangles, bool openingVertical);
  bool MarkForOpening(TkvTriangleList* triangles, bool openingVertical);

private:
  bool Mark(TkvTriangleList* triangles, int keptOrientation);
};

class TkvPolTrianglesOptimizer {
public:
  int MergeCount() const { return FMergeCount; }

  // Merges pairs of split triangles sharing an edge whose union is a triangle; the one
  // merged away gets marker as its type (the caller deletes it). True when any merged.
  bool Merge(TkvTriangleList* triangles, qint32 marker);

private:
  struct TEdge {
    TkvVertex* A;
    TkvVertex* B;
    TkvVertex* Opposite;
  };
  bool Candidate(const TkvTriangle* t) const;
  static void NoteEdges(TkvTriangle* t, TEdge edges[3]);
  bool TryMerge(TkvTriangle* t, TkvTriangle* u);

  qint32 FMarker = KvPolMergedType;
  int FMergeCount = 0;
  TEdge FOwn[3] = {};
  TEdge FOther[3] = {};
  TkvPolVertexAdjacency FAdjacency;
  std::vector<int> FVisit;
};
