/*
 * Groups triangles into flat faces with outlines, marks aperture triangles by status and
 * orientation, and joins pairs of split triangles. Face growing and merging find neighbours
 * through TkvPolVertexAdjacency, which gathers vertex and triangle pairs and lays them out at the
 * first lookup; marks in FVisit keep a triangle from being tried twice in one search. Outlines
 * come from tessellating a grown face's boundary, and a face with split triangles may be
 * triangulated anew on the way. Triangles replaced, merged away or marked stay in the list, so the
 * caller has to remove them.
 */
#include "models/field/modeller/kv_polfaces.h"

#include "core/kv_exception.h"
#include "graphics/objects/tess/kv_tesselator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int WindingNonZero = 100131;  // GLU_TESS_WINDING_NONZERO
constexpr double BoundaryTolerance = 1e-4;
constexpr double SimplifyTolerance = 1e-5;

TPoint3 Minus(const TPoint3& a, const TPoint3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }

// The tolerance applies to each coordinate separately, not to the length.
bool NearZero(const TPoint3& p) {
  return std::fabs(p.X) <= KvSolidPositionTolerance && std::fabs(p.Y) <= KvSolidPositionTolerance &&
         std::fabs(p.Z) <= KvSolidPositionTolerance;
}

// A lies on the line through P and Q.
bool OnLine(const TPoint3& a, const TPoint3& p, const TPoint3& q) {
  // The cross product's length is twice the area of the triangle A, P, Q, so the tolerance bounds
  // an area and not A's distance from the line. It is also zero when A coincides with P or Q.
  TPoint3 cross;
  cross.Cross(Minus(a, p), Minus(a, q));
  return NearZero(cross);
}

}  // namespace

// --- adjacency

namespace {

struct TAdjacencyArrays {
  std::vector<std::pair<TkvVertex*, int>> Pairs;
  std::vector<TkvVertex*> Keys;
  std::vector<int> Ids, Starts, Triangles, PairIds, Place;
};
// Faces are built a few thousand times per model on each worker, and nest no deeper than two.
constexpr size_t MaxSpareAdjacencies = 4;
// Larger arrays go: a long-lived thread would hold them for good.
constexpr size_t MaxKeptAdjacencyPairs = size_t(1) << 16;
// One pool per thread, so lending and returning need no lock.
thread_local std::vector<TAdjacencyArrays> tSpareAdjacencies;

}  // namespace

TkvPolVertexAdjacency::TkvPolVertexAdjacency() {
  if (tSpareAdjacencies.empty()) return;
  TAdjacencyArrays& spare = tSpareAdjacencies.back();
  FPairs = std::move(spare.Pairs);
  FKeys = std::move(spare.Keys);
  FIds = std::move(spare.Ids);
  FStarts = std::move(spare.Starts);
  FTriangles = std::move(spare.Triangles);
  FPairIds = std::move(spare.PairIds);
  FPlace = std::move(spare.Place);
  tSpareAdjacencies.pop_back();
}

TkvPolVertexAdjacency::~TkvPolVertexAdjacency() {
  // The key table gets a limit four times as high because Lay rounds twice the pair count up to a
  // power of two: 40000 pairs take 131072 slots.
  if (tSpareAdjacencies.size() >= MaxSpareAdjacencies || FPairs.capacity() > MaxKeptAdjacencyPairs ||
      FTriangles.capacity() > MaxKeptAdjacencyPairs || FKeys.capacity() > 4 * MaxKeptAdjacencyPairs)
    return;
  Clear();
  // Growing the pool can throw, and an exception leaving a destructor would end the program.
  try {
    tSpareAdjacencies.push_back({std::move(FPairs), std::move(FKeys), std::move(FIds), std::move(FStarts),
                                 std::move(FTriangles), std::move(FPairIds), std::move(FPlace)});
  } catch (...) {
    // not kept: freed with the adjacency
  }
}

// Capacity is kept for reuse. The arrays not emptied here are resized or refilled by Lay before
// anything reads them.
void TkvPolVertexAdjacency::Clear() {
  FPairs.clear();
  FKeys.clear();
  FIds.clear();
  FNullId = -1;
  FStarts.clear();
  FTriangles.clear();
}

void TkvPolVertexAdjacency::Add(TkvVertex* vertex, int triangle) {
  // No pairs but some starts means the arrays are in their laid-out form.
  if (FPairs.empty() && !FStarts.empty()) {
    // an add after questions: the runs go back to pairs, each vertex's in its order
    std::vector<TkvVertex*> byId(FStarts.size() - 1);
    // An id that no slot claims belongs to the null vertex, so its null entry in byId is already
    // right.
    for (size_t slot = 0; slot < FKeys.size(); ++slot)
      if (FKeys[slot]) byId[size_t(FIds[slot])] = FKeys[slot];
    for (size_t id = 0; id < byId.size(); ++id) {
      // Entries removed earlier, now -1, are dropped on the way back.
      for (int k = FStarts[id]; k < FStarts[id + 1]; ++k)
        if (FTriangles[size_t(k)] >= 0) FPairs.emplace_back(byId[id], FTriangles[size_t(k)]);
    }
    FStarts.clear();
  }
  FPairs.emplace_back(vertex, triangle);
}

// Returns the vertex's slot, or the free slot where it would go. The mask needs a power-of-two
// table, and the probing ends because Lay leaves at least half the slots free. Must not be called
// while the table is empty.
size_t TkvPolVertexAdjacency::Slot(const TkvVertex* vertex) const {
  const size_t mask = FKeys.size() - 1;
  size_t slot = size_t((uint64_t(reinterpret_cast<uintptr_t>(vertex)) * 0x9E3779B97F4A7C15ull) >> 24) & mask;
  while (FKeys[slot] && FKeys[slot] != vertex) slot = (slot + 1) & mask;
  return slot;
}

void TkvPolVertexAdjacency::Lay() {
  size_t size = 16;
  while (size < 2 * FPairs.size()) size *= 2;
  FKeys.assign(size, nullptr);
  FIds.resize(size);
  FNullId = -1;
  FStarts.clear();
  // ids in order of first appearance; the counts first, then where each run starts
  FPairIds.resize(FPairs.size());
  for (size_t i = 0; i < FPairs.size(); ++i) {
    TkvVertex* v = FPairs[i].first;
    int id;
    if (!v) {
      // Null marks a free slot in the table, so a null vertex gets its id outside it.
      if (FNullId < 0) {
        FNullId = int(FStarts.size());
        FStarts.push_back(0);
      }
      id = FNullId;
    } else {
      const size_t slot = Slot(v);
      if (!FKeys[slot]) {
        FKeys[slot] = v;
        FIds[slot] = int(FStarts.size());
        FStarts.push_back(0);
      }
      id = FIds[slot];
    }
    FPairIds[i] = id;
    ++FStarts[size_t(id)];
  }
  // Turns counts into starts: 3, 1, 2 becomes 0, 3, 4, and the 6 appended below closes the last
  // run.
  int start = 0;
  for (int& count : FStarts) {
    const int next = start + count;
    count = start;
    start = next;
  }
  FStarts.push_back(start);
  // A separate copy moves along as the runs fill, since FStarts has to keep the beginnings.
  FPlace.assign(FStarts.begin(), FStarts.end() - 1);
  FTriangles.resize(FPairs.size());
  // Going through the pairs in the order of adding keeps that order inside each run, which growing
  // and merging follow.
  for (size_t i = 0; i < FPairs.size(); ++i) FTriangles[size_t(FPlace[size_t(FPairIds[i])]++)] = FPairs[i].second;
  FPairs.clear();
}

// The span points into FTriangles, so it must not be used after a later Add and lookup have laid
// the arrays out again.
std::span<int> TkvPolVertexAdjacency::Find(TkvVertex* vertex) {
  if (!FPairs.empty()) Lay();
  if (FStarts.empty()) return {};
  int id = FNullId;
  if (vertex) {
    const size_t slot = Slot(vertex);
    // A free slot means the vertex was never added, and the answer is an empty span.
    id = FKeys[slot] ? FIds[slot] : -1;
  }
  if (id < 0) return {};
  return {FTriangles.data() + FStarts[size_t(id)], size_t(FStarts[size_t(id) + 1] - FStarts[size_t(id)])};
}

// Overwrites the first match instead of erasing it, so the starts of the other runs stay valid. A
// triangle added twice for one vertex needs two calls.
void TkvPolVertexAdjacency::Remove(TkvVertex* vertex, int triangle) {
  for (int& t : Find(vertex)) {
    if (t == triangle) {
      t = -1;
      return;
    }
  }
}

bool KvPolIsPrimary(const TkvTriangle* triangle) {
  const auto* mod = dynamic_cast<const TkvModTriangle*>(triangle);
  return !mod || mod->Primary;
}

int KvPolTriangleOrientation(TkvTriangle* triangle) {
  auto* mod = dynamic_cast<TkvModTriangle*>(triangle);
  // Zero stands both for not yet computed and for inclined, so an inclined triangle is computed
  // again at each call.
  if (mod && mod->Orientation != 0) return mod->Orientation;
  const int orientation = TkvPolFace::OrientationOf(triangle->GetNormal());
  if (mod) mod->Orientation = orientation;
  return orientation;
}

// --- faces

TkvPolFaceModeller::TkvPolFaceModeller(bool retriangulate) : FRetriangulate(retriangulate) {
  // Triangles go in as separate contours; under the non-zero rule those wound the same way unite,
  // leaving their common border.
  FBoundary->SetBoundaryOnly(true);
  FBoundary->SetTolerance(BoundaryTolerance);
  FBoundary->SetWindingRule(WindingNonZero);
  FRebuild->SetTolerance(BoundaryTolerance);
}

TkvPolFaceModeller::~TkvPolFaceModeller() = default;

void TkvPolFaceModeller::BuildFaces(TkvTriangleList* triangles, TkvVertexList* vertices,
                                    std::vector<TkvPolFace*>& faces) {
  if (!triangles || triangles->Count() == 0) return;
  if (!vertices) throw Exception(QStringLiteral("Список треугольников не связан со списком вершин"));
  FTriangles = triangles;
  FVertices = vertices;
  FAdjacency.Clear();
  FAdjacency.Reserve(3 * triangles->Count());
  Retriangulated = false;
  FWork.clear();
  FWork.reserve(size_t(triangles->Count()));
  for (TkvTriangle* item : triangles->Items()) {
    auto* t = static_cast<TkvPolTriangle*>(item);
    if (t->GetFace()) continue;
    // The adjacency stores positions in FWork, not in the mesh's list, since triangles that
    // already have a face are left out.
    const int index = int(FWork.size());
    FWork.push_back(t);
    for (int k = 0; k < 3; ++k) FAdjacency.Add(t->Vertex(k), index);
  }
  FVisit.assign(FWork.size(), -1);
  if (FWork.empty()) return;
  FNewFaces.clear();
  for (int i = 0; i < int(FWork.size()); ++i) {
    // An earlier seed's growth may have taken this triangle already. Otherwise it starts a face of
    // its own, so none is left without one.
    if (FWork[size_t(i)]->GetFace()) continue;
    auto* face = new TkvPolFace;
    face->New = true;
    faces.push_back(face);
    FNewFaces.push_back(face);
    Grow(face, i, i);
  }
  // Outlines wait until growth is over: re-triangulation releases a face's triangles, while growth
  // treats a triangle without a face as still to be placed.
  if (BuildOutlines) {
    for (TkvPolFace* face : FNewFaces) MakeOutline(face);
  }
}

// Depth first over vertex neighbours, in the order a recursion through the first, second
// and third vertex's triangles would take, on a stack of our own: a face may hold hundreds
// of thousands of triangles, far beyond a worker's call stack.
void TkvPolFaceModeller::Grow(TkvPolFace* face, int start, int seed) {
  // Enters a triangle; false when it stops there.
  auto enter = [&](int index) {
    TkvPolTriangle* t = FWork[size_t(index)];
    if (t->GetFace() || FVisit[size_t(index)] == seed) return false;
    // Marked before the normal is tested, so a rejected triangle is not tested again for this
    // seed; a later seed has another number and may still take it.
    FVisit[size_t(index)] = seed;
    if (face->Triangles.Count() > 0) {
      // Compared with the face's first triangle and not with the neighbour, so small tilts cannot
      // add up along a curved surface. For unit normals a tilt of 0.001 rad gives about 5e-7 and
      // joins, 0.002 rad gives 2e-6 and does not; an opposite facing gives 2.
      const double dot = t->GetNormal().Dot(face->Triangles[0]->GetNormal());
      if (std::fabs(1 - dot) > KvPolFaceNormalTolerance) return false;
    }
    face->AddTriangle(t);
    if (!KvPolIsPrimary(t)) face->Retessellate = true;
    return true;
  };
  if (!enter(start)) return;
  std::vector<TGrowFrame>& stack = FStack;
  stack.assign(1, {start, 0, 0});
  while (!stack.empty()) {
    TGrowFrame& frame = stack.back();
    if (frame.Vertex > 2) {
      stack.pop_back();
      continue;
    }
    const std::span<const int> around = FAdjacency.Of(FWork[size_t(frame.Triangle)]->Vertex(frame.Vertex));
    if (frame.Next >= around.size()) {
      ++frame.Vertex;
      frame.Next = 0;
      continue;
    }
    // Next advances before the push, because the push may move the stack's storage and leave frame
    // dangling.
    const int next = around[frame.Next++];
    if (next >= 0 && enter(next)) stack.push_back({next, 0, 0});
  }
}

void TkvPolFaceModeller::TessellateBoundary(TkvPolFace* face) {
  FBoundary->Clear();
  FBoundary->BeginPolygon();
  for (TkvTriangle* t : face->Triangles.Items()) {
    FBoundary->BeginContour();
    // The mesh vertex travels along as the data of its tessellator point.
    for (int k = 0; k < 3; ++k) FBoundary->AddVertexV(t->Vertex(k)->GetPoint(), t->Vertex(k));
    FBoundary->EndContour();
  }
  FBoundary->EndPolygon();
}

TkvVertex* TkvPolFaceModeller::VertexAt(const TPoint3& point) {
  if (!FVertices) throw Exception(QStringLiteral("Не установлен список вершин моделирования."));
  // Reusing a vertex at the same position keeps neighbouring faces joined at common vertices
  // instead of at duplicates.
  if (TkvVertex* found = FVertices->FindByPosition(point)) return found;
  auto* vertex = new TkvModVertex;
  FVertices->AddAt(vertex, point);
  return vertex;
}

void TkvPolFaceModeller::Retriangulate(TkvPolFace* face) {
  // Works from the contours FBoundary holds at this moment, so TessellateBoundary must have run
  // for this very face.
  FRebuild->RebuildFrom(*FBoundary, true, SimplifyTolerance);
  const qint32 type = face->TriangleType;
  // The old triangles leave the face but not FTriangles; Retriangulated tells the caller that
  // there are some to purge.
  face->ReleaseTriangles();
  const TkvTessVertexList& result = FRebuild->Triangles();
  for (size_t i = 0; i + 2 < result.size(); i += 3) {
    auto* t = new TkvModTriangle;
    // As primary triangles they do not call for another re-triangulation and are passed over by
    // the merging.
    t->Primary = true;
    t->SetType(type);
    FTriangles->AddTriangle(t, VertexAt(TkvTesselator::TessVertexToPoint3(result[i])),
                            VertexAt(TkvTesselator::TessVertexToPoint3(result[i + 1])),
                            VertexAt(TkvTesselator::TessVertexToPoint3(result[i + 2])));
    face->AddTriangle(t);
  }
  // The contours were simplified, so the boundary is taken again from the new triangles for the
  // outline to match them.
  TessellateBoundary(face);
  face->Retessellate = false;
  Retriangulated = true;
}

void TkvPolFaceModeller::MakeOutline(TkvPolFace* face) {
  face->Outline.Clear(false);
  // A lone triangle is its own outline, so it skips the tessellator and keeps its triangle even if
  // it came from a split.
  if (face->Triangles.Count() == 1) {
    TkvTriangle* t = face->Triangles[0];
    for (int k = 0; k < 3; ++k) face->Outline.Add(t->Vertex(k));
    face->Retessellate = false;
    return;
  }
  TessellateBoundary(face);
  if (face->Retessellate && FRetriangulate) Retriangulate(face);
  // The first contour alone becomes the outline; without any contour the outline stays empty.
  if (FBoundary->GetContourCount() == 0) return;
  face->Outline.Reserve(int(FBoundary->GetContour(0).size()));
  for (TkvTessVertex* v : FBoundary->GetContour(0)) face->Outline.Add(VertexAt(TkvTesselator::TessVertexToPoint3(v)));
}

// --- apertures

bool TkvPolApertureModeller::Mark(TkvTriangleList* triangles, int keptOrientation) {
  if (!triangles) return ApertureFound;
  for (TkvTriangle* t : triangles->Items()) {
    // Relies on the statuses left by the last classification. A triangle already marked is passed
    // over and does not set ApertureFound by itself.
    if (t->Status == kvsOutside || t->Type() == KvPolApertureType) continue;
    // Orientation spares only triangles of status same; inside and opposite ones are marked
    // whichever way they lie.
    if (t->Status == kvsSame && KvPolTriangleOrientation(t) == keptOrientation) continue;
    t->SetType(KvPolApertureType);
    ApertureFound = true;
  }
  return ApertureFound;
}

// For a vertical opening, a horizontal room triangle of status same stays, while a vertical one is
// marked.
bool TkvPolApertureModeller::MarkForRoom(TkvTriangleList* triangles, bool openingVertical) {
  return Mark(triangles, openingVertical ? TkvPolFace::pfoHorizontal : TkvPolFace::pfoVertical);
}

// The reverse of the room's rule: on coinciding surfaces, what one solid keeps the other marks.
bool TkvPolApertureModeller::MarkForOpening(TkvTriangleList* triangles, bool openingVertical) {
  return Mark(triangles, openingVertical ? TkvPolFace::pfoVertical : TkvPolFace::pfoHorizontal);
}

// --- merging

bool TkvPolTrianglesOptimizer::Candidate(const TkvTriangle* t) const {
  // Triangles with the marker type are already merged away, so the test also keeps them from being
  // used twice in a pass.
  return !KvPolIsPrimary(t) && t->Type() != FMarker && t->Type() != KvPolApertureType;
}

void TkvPolTrianglesOptimizer::NoteEdges(TkvTriangle* t, TEdge edges[3]) {
  edges[0] = {t->V1(), t->V2(), t->V3()};
  edges[1] = {t->V2(), t->V3(), t->V1()};
  edges[2] = {t->V3(), t->V1(), t->V2()};
}

bool TkvPolTrianglesOptimizer::TryMerge(TkvTriangle* t, TkvTriangle* u) {
  for (const TEdge& own : FOwn) {
    for (const TEdge& other : FOther) {
      // The edge may run either way, as neighbours wound alike pass their common edge in opposite
      // directions.
      const bool shared = (own.A == other.A && own.B == other.B) || (own.A == other.B && own.B == other.A);
      if (!shared) continue;
      TkvVertex* a = own.A;
      TkvVertex* b = own.B;
      TkvVertex* p = own.Opposite;
      TkvVertex* q = other.Opposite;
      // If one end of the shared edge lies on the line between the opposite corners, it drops out.
      // With a (0,0), b (0,2), p (-1,0) and q (1,0), a goes and t becomes b, p, q. Both corner
      // orders keep t's winding.
      if (OnLine(a->GetPoint(), p->GetPoint(), q->GetPoint())) {
        t->SetVertices(b, p, q);
      } else if (OnLine(b->GetPoint(), p->GetPoint(), q->GetPoint())) {
        t->SetVertices(a, q, p);
      } else {
        return false;
      }
      ++FMergeCount;
      // Just marked, since removing it here would shift the indexes held by the adjacency and
      // FVisit.
      u->SetType(FMarker);
      return true;
    }
  }
  return false;
}

bool TkvPolTrianglesOptimizer::Merge(TkvTriangleList* triangles, qint32 marker) {
  if (!triangles || triangles->Count() == 0) return false;
  FMergeCount = 0;
  FMarker = marker;
  FAdjacency.Clear();
  FAdjacency.Reserve(3 * triangles->Count());
  // A reference to the live list: nothing may be added or removed until the pass ends.
  const std::vector<TkvTriangle*>& items = triangles->Items();
  FVisit.assign(items.size(), -1);
  bool any = false;
  for (int i = 0; i < int(items.size()); ++i) {
    if (!Candidate(items[size_t(i)])) continue;
    any = true;
    for (int k = 0; k < 3; ++k) FAdjacency.Add(items[size_t(i)]->Vertex(k), i);
  }
  if (!any) return false;
  for (int i = 0; i < int(items.size()); ++i) {
    TkvTriangle* t = items[size_t(i)];
    if (!Candidate(t)) continue;
    // Once its turn comes, a triangle leaves the adjacency for good. Later triangles cannot pick
    // it, so a pair is tried once, and a merged triangle waits for another pass: eight fragments
    // become four at best.
    for (int k = 0; k < 3; ++k) FAdjacency.Remove(t->Vertex(k), i);
    NoteEdges(t, FOwn);
    FVisit[size_t(i)] = i;
    bool merged = false;
    TkvVertex* corners[3] = {t->V1(), t->V2(), t->V3()};
    for (int k = 0; k < 3 && !merged; ++k) {
      for (int j : FAdjacency.Of(corners[k])) {
        if (j < 0) continue;
        TkvTriangle* u = items[size_t(j)];
        // A neighbour across an edge appears under two corners; the visit mark lets it be tried
        // just once for this triangle.
        if (!Candidate(u) || FVisit[size_t(j)] == i) continue;
        FVisit[size_t(j)] = i;
        if (u == t) continue;
        NoteEdges(u, FOther);
        if (TryMerge(t, u)) {
          merged = true;
          break;
        }
      }
    }
  }
  return FMergeCount > 0;
}
