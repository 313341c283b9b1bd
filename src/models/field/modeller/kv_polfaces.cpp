#include "models/field/modeller/kv_polfaces.h"

#include "core/kv_exception.h"
#include "graphics/objects/tess/kv_tesselator.h"

#include <cmath>

namespace {

constexpr int WindingNonZero = 100131;  // GLU_TESS_WINDING_NONZERO
constexpr double BoundaryTolerance = 1e-4;
constexpr double SimplifyTolerance = 1e-5;

TPoint3 Minus(const TPoint3& a, const TPoint3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }

bool NearZero(const TPoint3& p) {
  return std::fabs(p.X) <= KvSolidPositionTolerance && std::fabs(p.Y) <= KvSolidPositionTolerance &&
         std::fabs(p.Z) <= KvSolidPositionTolerance;
}

// A lies on the line through P and Q.
bool OnLine(const TPoint3& a, const TPoint3& p, const TPoint3& q) {
  TPoint3 cross;
  cross.Cross(Minus(a, p), Minus(a, q));
  return NearZero(cross);
}

}  // namespace

// --- adjacency

void TkvPolVertexAdjacency::Clear() { FLists.clear(); }

void TkvPolVertexAdjacency::Add(TkvVertex* vertex, int triangle) { FLists[vertex].push_back(triangle); }

void TkvPolVertexAdjacency::Remove(TkvVertex* vertex, int triangle) {
  auto it = FLists.find(vertex);
  if (it == FLists.end()) return;
  std::vector<int>& list = it->second;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == triangle) {
      list.erase(list.begin() + std::ptrdiff_t(i));
      return;
    }
  }
}

const std::vector<int>& TkvPolVertexAdjacency::Of(TkvVertex* vertex) const {
  static const std::vector<int> none;
  auto it = FLists.find(vertex);
  return it == FLists.end() ? none : it->second;
}

bool KvPolIsPrimary(const TkvTriangle* triangle) {
  const auto* mod = dynamic_cast<const TkvModTriangle*>(triangle);
  return !mod || mod->Primary;
}

int KvPolTriangleOrientation(TkvTriangle* triangle) {
  auto* mod = dynamic_cast<TkvModTriangle*>(triangle);
  if (mod && mod->Orientation != 0) return mod->Orientation;
  const int orientation = TkvPolFace::OrientationOf(triangle->GetNormal());
  if (mod) mod->Orientation = orientation;
  return orientation;
}

// --- faces

TkvPolFaceModeller::TkvPolFaceModeller(bool retriangulate) : FRetriangulate(retriangulate) {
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
  FAdjacency.Reserve(vertices->Count());
  Retriangulated = false;
  FWork.clear();
  FWork.reserve(size_t(triangles->Count()));
  for (TkvTriangle* item : triangles->Items()) {
    auto* t = static_cast<TkvPolTriangle*>(item);
    if (t->GetFace()) continue;
    const int index = int(FWork.size());
    FWork.push_back(t);
    for (int k = 0; k < 3; ++k) FAdjacency.Add(t->Vertex(k), index);
  }
  FVisit.assign(FWork.size(), -1);
  if (FWork.empty()) return;
  FNewFaces.clear();
  for (int i = 0; i < int(FWork.size()); ++i) {
    if (FWork[size_t(i)]->GetFace()) continue;
    auto* face = new TkvPolFace;
    face->New = true;
    faces.push_back(face);
    FNewFaces.push_back(face);
    Grow(face, i, i);
  }
  if (BuildOutlines) {
    for (TkvPolFace* face : FNewFaces) MakeOutline(face);
  }
}

// Depth first over vertex neighbours, in the order a recursion through the first, second
// and third vertex's triangles would take, on a stack of our own: a face may hold hundreds
// of thousands of triangles, far beyond a worker's call stack.
void TkvPolFaceModeller::Grow(TkvPolFace* face, int start, int seed) {
  struct TFrame {
    int Triangle;
    int Vertex;
    size_t Next;
  };
  // Enters a triangle; false when it stops there.
  auto enter = [&](int index) {
    TkvPolTriangle* t = FWork[size_t(index)];
    if (t->GetFace() || FVisit[size_t(index)] == seed) return false;
    FVisit[size_t(index)] = seed;
    if (face->Triangles.Count() > 0) {
      const double dot = t->GetNormal().Dot(face->Triangles[0]->GetNormal());
      if (std::fabs(1 - dot) > KvPolFaceNormalTolerance) return false;
    }
    face->AddTriangle(t);
    if (!KvPolIsPrimary(t)) face->Retessellate = true;
    return true;
  };
  if (!enter(start)) return;
  std::vector<TFrame> stack{{start, 0, 0}};
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.Vertex > 2) {
      stack.pop_back();
      continue;
    }
    const std::vector<int>& around = FAdjacency.Of(FWork[size_t(frame.Triangle)]->Vertex(frame.Vertex));
    if (frame.Next >= around.size()) {
      ++frame.Vertex;
      frame.Next = 0;
      continue;
    }
    const int next = around[frame.Next++];
    if (enter(next)) stack.push_back({next, 0, 0});
  }
}

void TkvPolFaceModeller::TessellateBoundary(TkvPolFace* face) {
  FBoundary->Clear();
  FBoundary->BeginPolygon();
  for (TkvTriangle* t : face->Triangles.Items()) {
    FBoundary->BeginContour();
    for (int k = 0; k < 3; ++k) FBoundary->AddVertexV(t->Vertex(k)->GetPoint(), t->Vertex(k));
    FBoundary->EndContour();
  }
  FBoundary->EndPolygon();
}

TkvVertex* TkvPolFaceModeller::VertexAt(const TPoint3& point) {
  if (!FVertices) throw Exception(QStringLiteral("Не установлен список вершин моделирования."));
  if (TkvVertex* found = FVertices->FindByPosition(point)) return found;
  auto* vertex = new TkvModVertex;
  FVertices->AddAt(vertex, point);
  return vertex;
}

void TkvPolFaceModeller::Retriangulate(TkvPolFace* face) {
  FRebuild->RebuildFrom(*FBoundary, true, SimplifyTolerance);
  const qint32 type = face->TriangleType;
  face->ReleaseTriangles();
  const TkvTessVertexList& result = FRebuild->Triangles();
  for (size_t i = 0; i + 2 < result.size(); i += 3) {
    auto* t = new TkvModTriangle;
    t->Primary = true;
    t->SetType(type);
    FTriangles->AddTriangle(t, VertexAt(TkvTesselator::TessVertexToPoint3(result[i])),
                            VertexAt(TkvTesselator::TessVertexToPoint3(result[i + 1])),
                            VertexAt(TkvTesselator::TessVertexToPoint3(result[i + 2])));
    face->AddTriangle(t);
  }
  TessellateBoundary(face);
  face->Retessellate = false;
  Retriangulated = true;
}

void TkvPolFaceModeller::MakeOutline(TkvPolFace* face) {
  face->Outline.Clear(false);
  if (face->Triangles.Count() == 1) {
    TkvTriangle* t = face->Triangles[0];
    for (int k = 0; k < 3; ++k) face->Outline.Add(t->Vertex(k));
    face->Retessellate = false;
    return;
  }
  TessellateBoundary(face);
  if (face->Retessellate && FRetriangulate) Retriangulate(face);
  if (FBoundary->GetContourCount() == 0) return;
  for (TkvTessVertex* v : FBoundary->GetContour(0)) face->Outline.Add(VertexAt(TkvTesselator::TessVertexToPoint3(v)));
}

// --- apertures

bool TkvPolApertureModeller::Mark(TkvTriangleList* triangles, int keptOrientation) {
  if (!triangles) return ApertureFound;
  for (TkvTriangle* t : triangles->Items()) {
    if (t->Status == kvsOutside || t->Type() == KvPolApertureType) continue;
    if (t->Status == kvsSame && KvPolTriangleOrientation(t) == keptOrientation) continue;
    t->SetType(KvPolApertureType);
    ApertureFound = true;
  }
  return ApertureFound;
}

bool TkvPolApertureModeller::MarkForRoom(TkvTriangleList* triangles, bool openingVertical) {
  return Mark(triangles, openingVertical ? TkvPolFace::pfoHorizontal : TkvPolFace::pfoVertical);
}

bool TkvPolApertureModeller::MarkForOpening(TkvTriangleList* triangles, bool openingVertical) {
  return Mark(triangles, openingVertical ? TkvPolFace::pfoVertical : TkvPolFace::pfoHorizontal);
}

// --- merging

bool TkvPolTrianglesOptimizer::Candidate(const TkvTriangle* t) const {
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
      const bool shared = (own.A == other.A && own.B == other.B) || (own.A == other.B && own.B == other.A);
      if (!shared) continue;
      TkvVertex* a = own.A;
      TkvVertex* b = own.B;
      TkvVertex* p = own.Opposite;
      TkvVertex* q = other.Opposite;
      if (OnLine(a->GetPoint(), p->GetPoint(), q->GetPoint())) {
        t->SetVertices(b, p, q);
      } else if (OnLine(b->GetPoint(), p->GetPoint(), q->GetPoint())) {
        t->SetVertices(a, q, p);
      } else {
        return false;
      }
      ++FMergeCount;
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
  FAdjacency.Reserve(triangles->Count());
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
    for (int k = 0; k < 3; ++k) FAdjacency.Remove(t->Vertex(k), i);
    NoteEdges(t, FOwn);
    FVisit[size_t(i)] = i;
    bool merged = false;
    TkvVertex* corners[3] = {t->V1(), t->V2(), t->V3()};
    for (int k = 0; k < 3 && !merged; ++k) {
      for (int j : FAdjacency.Of(corners[k])) {
        TkvTriangle* u = items[size_t(j)];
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
