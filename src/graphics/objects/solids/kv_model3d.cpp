/*
 * Builds solids as polygon faces over one vertex table, splits their edges and faces, cuts the
 * faces into triangles and exports them with 16-bit indices. Faces and the base list hold pointers
 * to the table's vertices, so neighbouring faces share a vertex rather than a copy of its
 * coordinates. The usual order is BuildPrism or Extrude, edits of edges, Triangulate, then
 * ExportMesh, which takes its indices from the triangle lists alone. Editing an outline does not
 * touch the triangles already made, so Triangulate has to run again before an export.
 */
#include "graphics/objects/solids/kv_model3d.h"

#include "core/kv_sharedtexts.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/objects/tess/kv_tesselator.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cmath>

namespace kv_model3d_impl {

const QString kNoVertexTable = QStringLiteral("Не установлена таблица вершин");
const QString kNoFaceTable = QStringLiteral("Не установлена таблица граней");
const QString kTooManyVertices =
    QStringLiteral("3D-модель содержит %d вершин, а выгрузить можно не более %d (16-битные индексы).");

}  // namespace kv_model3d_impl

using namespace kv_model3d_impl;

// --- TkvMdlVertexTable

TkvMdlVertex* TkvMdlVertexTable::AddXYZ(double x, double y, double z) {
  // The cast holds only as long as the table creates its items as TkvMdlVertex.
  return static_cast<TkvMdlVertex*>(TkvPoints::AddXYZ(x, y, z));
}

// The numbers are positions in the table and hold until vertices are added or removed, so
// ExportMesh renews them each time.
void TkvMdlVertexTable::ReIndex() {
  for (int i = 0; i < Count(); ++i) Get(i)->ExportIndex = i;
}

// --- TkvMdlVertexList

void TkvMdlVertexList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw Exception(Format(kvsIndexOutOfBoundsDot, {index}));
}

TkvMdlVertex* TkvMdlVertexList::Get(int index) const {
  CheckIndex(index);
  return FItems[Slot(index)];
}

void TkvMdlVertexList::Put(int index, TkvMdlVertex* vertex) {
  CheckIndex(index);
  FItems[Slot(index)] = vertex;
}

// The list keeps its spare slots together as a gap at the place of the last insertion, and this
// moves the gap by shifting just the items between its old and new place. With A B C, a gap of two
// and D, moving the gap to 1 shifts B and C two slots right. The slots left behind are not
// cleared, so a gap slot may hold an old pointer. FMoved counts the items shifted.
void TkvMdlVertexList::MoveGap(size_t index) const {
  // Without spare slots nothing has to move, but the position is still kept: FindEdge starts its
  // search there.
  if (FGapSize == 0 || index == FGapStart) {
    FGapStart = index;
    return;
  }
  const auto begin = FItems.begin();
  if (index < FGapStart) {
    // Source and destination can overlap: shifting right has to copy from the back, shifting left
    // from the front.
    std::move_backward(begin + ptrdiff_t(index), begin + ptrdiff_t(FGapStart),
                       begin + ptrdiff_t(FGapStart + FGapSize));
    FMoved += int64_t(FGapStart - index);
  } else {
    std::move(begin + ptrdiff_t(FGapStart + FGapSize), begin + ptrdiff_t(index + FGapSize),
              begin + ptrdiff_t(FGapStart));
    FMoved += int64_t(index - FGapStart);
  }
  FGapStart = index;
}

// An index equal to Count appends. The first insertion into 4 vertices at 2 opens a gap of 8,
// fills one slot of it and leaves 7 with the gap starting at 3; further insertions nearby then
// move few items or none.
void TkvMdlVertexList::Insert(int index, TkvMdlVertex* vertex) {
  if (index != Count()) CheckIndex(index);
  if (FGapSize == 0) {
    // a new gap as large as the list: the moves it costs are paid by as many insertions
    const size_t grow = std::max<size_t>(8, FItems.size());
    FMoved += int64_t(FItems.size() - size_t(index));
    FItems.insert(FItems.begin() + index, grow, nullptr);
    FGapStart = size_t(index);
    FGapSize = grow;
  } else {
    MoveGap(size_t(index));
  }
  FItems[FGapStart++] = vertex;
  --FGapSize;
}

int TkvMdlVertexList::IndexOf(const TkvMdlVertex* vertex) const {
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (FItems[Slot(i)] == vertex) return i;
  return -1;
}

// Returns the position of the edge's start in this outline, or -1. The ends match in either order,
// because a neighbouring face may run along the shared edge the other way.
int TkvMdlVertexList::FindEdge(const TkvMdlVertex* p, const TkvMdlVertex* q) const {
  const int n = Count();
  if (n < 2 || !p) return -1;
  // a run of insertions splits the edges beside the last one: look there first, then
  // further away on both sides (n offsets in a row reach every edge once)
  const int from = std::min(int(FGapStart), n) - 1;
  auto joins = [&](int k) {
    // The offsets run 0, -1, 1, -2, 2 and so on, wrapped into the outline: 6 vertices searched
    // from 0 give edges 0, 5, 1, 4, 2, 3. Adding n before the second remainder keeps negative
    // positions in range.
    const int e = ((from + (k % 2 ? -(k + 1) / 2 : k / 2)) % n + n) % n;
    const TkvMdlVertex* a = FItems[Slot(e)];
    const TkvMdlVertex* b = FItems[Slot(e == n - 1 ? 0 : e + 1)];
    return (a == p && b == q) || (a == q && b == p) ? e : -1;
  };
  constexpr int kNear = 8;
  for (int k = 0; k < std::min(n, kNear); ++k)
    if (const int e = joins(k); e >= 0) return e;
  // most faces of a model hold neither end: one plain pass over the slots tells (the gap
  // holds nulls)
  if (n <= kNear || std::find(FItems.begin(), FItems.end(), p) == FItems.end()) return -1;
  for (int k = kNear; k < n; ++k)
    if (const int e = joins(k); e >= 0) return e;
  return -1;
}

void TkvMdlVertexList::Clear() {
  FItems.clear();
  FGapStart = FGapSize = 0;
}

// Closes the gap so that callers see a plain vector without spare slots. The next Insert then has
// to open a new gap, so calling this between insertions gives up what the gap saves. The reference
// shows the list itself and changes with later edits.
const std::vector<TkvMdlVertex*>& TkvMdlVertexList::Items() const {
  if (FGapSize != 0) {
    MoveGap(size_t(Count()));
    FItems.resize(size_t(Count()));
    FGapSize = 0;
  }
  return FItems;
}

void TkvMdlVertexList::Assign(std::vector<TkvMdlVertex*> items) {
  FItems = std::move(items);
  FGapStart = FGapSize = 0;
}

// --- TkvMdlBaseVertices

TkvMdlVertex* TkvMdlBaseVertices::AddVertex(double x, double y, double z) {
  // The vertex goes into both the table and the base list. Faces are built by base positions,
  // which need not equal table positions, since Triangulate adds vertices to the table alone.
  if (!FVertexTable) throw Exception(kNoVertexTable);
  TkvMdlVertex* vertex = FVertexTable->AddXYZ(x, y, z);
  Add(vertex);
  return vertex;
}

void TkvMdlBaseVertices::AddPoints(const TkvPoints* points, const TPoint3* offset, bool reverse) {
  if (!points) return;
  if (!FVertexTable) throw Exception(kNoVertexTable);
  const TPoint3 shift = offset ? *offset : TPoint3();
  const int n = points->GetCount();
  KvInUpdate(*FVertexTable, [&] {
    for (int k = 0; k < n; ++k) {
      // Reversed, 4 points are read as 3, 2, 1, 0, which turns the outline's direction without
      // changing the source.
      const TPoint3 p = points->GetItem(reverse ? n - 1 - k : k)->GetPoint();
      AddVertex(offset ? p + shift : p);
    }
  });
}

void TkvMdlBaseVertices::SetCoordinates(int start, int count, std::optional<double> x, std::optional<double> y,
                                        std::optional<double> z) {
  // A coordinate not given stays as it is. The vertices are shared, so every face using them
  // changes shape, while the stored normals stay until ComputeNormal. An index outside the list
  // raises, with the earlier vertices already changed.
  for (int i = start; i < start + count; ++i) {
    TkvMdlVertex* v = Get(i);
    if (x) v->SetX(*x);
    if (y) v->SetY(*y);
    if (z) v->SetZ(*z);
  }
}

void TkvMdlBaseVertices::SetAll(std::optional<double> x, std::optional<double> y, std::optional<double> z) {
  SetCoordinates(0, Count(), x, y, z);
}

// --- TkvMdlFace

void TkvMdlFace::GetEdge(int e, TkvMdlVertex** p, TkvMdlVertex** q) const {
  // Edge e starts at vertex e; the last one closes the outline back to vertex 0. Either result
  // pointer may be null.
  TkvMdlVertex* start = Vertices.Get(e);
  TkvMdlVertex* end = Vertices.Get(e == Vertices.Count() - 1 ? 0 : e + 1);
  if (p) *p = start;
  if (q) *q = end;
}

void TkvMdlFace::ComputeNormal() {
  // Only the first three vertices count, so they should not lie on one line. With fewer the normal
  // stays zero.
  Normal = TPoint3();
  if (Vertices.Count() < 3) return;
  Normal = TriangleNormal(Vertices.Get(0)->GetPoint(), Vertices.Get(1)->GetPoint(), Vertices.Get(2)->GetPoint());
}

void TkvMdlFace::InsertVertexInEdge(TkvMdlVertex* p, TkvMdlVertex* q, TkvMdlVertex* v) {
  // A face without this edge is left alone, which lets the table offer the vertex to all its
  // faces.
  const int e = Vertices.FindEdge(p, q);
  if (e >= 0) Vertices.Insert(e + 1, v);  // e + 1 = n appends after the closing edge's start
}

TkvMdlFaceTable* TkvMdlFace::GetFaceTable() const { return dynamic_cast<TkvMdlFaceTable*>(Collection()); }

// Puts a new vertex into edge e, offset from the edge's start and not from its middle. A zero
// offset would only double the start, so it gives null. The table, the base list and the edge are
// checked before anything is added, so an error there leaves the model unchanged.
TkvMdlVertex* TkvMdlFace::SplitEdgeAt(int e, bool splitFace, TkvMdlFace** newFace, double dx, double dy,
                                      double dz) {
  if (newFace) *newFace = nullptr;
  if (dx == 0 && dy == 0 && dz == 0) return nullptr;
  TkvMdlFaceTable* table = GetFaceTable();
  if (!table) throw Exception(kNoFaceTable);
  TkvMdlBaseVertices* base = table->BaseVertices();
  if (!base) throw Exception(kNoVertexTable);
  TkvMdlVertex *p = nullptr, *q = nullptr;
  GetEdge(e, &p, &q);
  TkvMdlVertex* nv = base->AddVertex(p->GetPoint() + TPoint3(dx, dy, dz));
  Vertices.Insert(e + 1, nv);
  // Neighbours on the same edge get the vertex too, or their outlines would no longer meet this
  // one. This face is excluded as it has the vertex already.
  table->InsertVertexInEdges(p, q, nv, this);
  if (splitFace) {
    // Cuts off the triangle start, new vertex, end and gives this face its former outline back. In
    // a square split at edge 1 the call is SplitFace(1, 3): the new face takes 1, 2, 3 and this
    // one keeps 0, 1, 3, 4. The triangle needs its own normal because the new vertex may lie
    // outside the old plane.
    TkvMdlFace* made = SplitFace(Vertices.IndexOf(p), Vertices.IndexOf(q));
    if (made) made->ComputeNormal();
    if (newFace) *newFace = made;
  }
  return nv;
}

TkvMdlVertex* TkvMdlFace::AddEdgeVertex(int e, double dx, double dy, double dz) {
  return SplitEdgeAt(e, false, nullptr, dx, dy, dz);
}

TkvMdlFace* TkvMdlFace::AddEdgeFace(int e, double dx, double dy, double dz) {
  TkvMdlFace* made = nullptr;
  SplitEdgeAt(e, true, &made, dx, dy, dz);
  return made;
}

// Vertices a to b, going forward round the outline, form the new face; both faces keep a and b.
// For 6 vertices, a = 4 and b = 1 make b 7, so the new face gets 4, 5, 0, 1 and this one 1, 2, 3,
// 4. Swapping a and b swaps the parts.
TkvMdlFace* TkvMdlFace::SplitFace(int a, int b) {
  if (a == b) return nullptr;
  const int n = Vertices.Count();
  // positions outside the outline are the list's index error, not a silent wrap
  Vertices.Get(a);
  Vertices.Get(b);
  if (b < a) b += n;
  TkvMdlFaceTable* table = GetFaceTable();
  if (!table) throw Exception(kNoFaceTable);
  std::vector<TkvMdlVertex*> run;
  std::vector<bool> inner(size_t(n), false);
  for (int k = a; k <= b; ++k) {
    run.push_back(Vertices.Get(k % n));
    if (k != a && k != b) inner[size_t(k % n)] = true;
  }
  std::vector<TkvMdlVertex*> rest;
  for (int k = 0; k < n; ++k)
    if (!inner[size_t(k)]) rest.push_back(Vertices.Get(k));
  // Either part with fewer than three vertices is no polygon; this is decided before the new face
  // is made, so nothing has changed yet.
  if (run.size() <= 2 || rest.size() <= 2) return nullptr;
  TkvMdlFace* made = table->AddFace();
  made->Normal = Normal;
  made->Vertices.Assign(std::move(run));
  Vertices.Assign(std::move(rest));
  return made;
}

// --- TkvMdlFaceTable

TkvMdlFace* TkvMdlFaceTable::AddFaceRange(int first, int last, const TPoint3& normal) {
  // Both ends are included, and last below first walks the base list backwards, giving the
  // opposite vertex order. The loop therefore stops on reaching last, not on a comparison. An
  // index error deletes the half-filled face before passing on.
  const int n = std::abs(last - first) + 1;
  if (n < 3) return nullptr;
  if (!FBaseVertices) throw Exception(kNoVertexTable);
  TkvMdlFace* face = AddFace();
  try {
    const int step = first < last ? 1 : -1;
    for (int i = first;; i += step) {
      face->Vertices.Add(FBaseVertices->Get(i));
      if (i == last) break;
    }
  } catch (...) {
    delete face;
    throw;
  }
  face->Normal = normal;
  return face;
}

// The indices are positions in the base list, not in the vertex table.
TkvMdlFace* TkvMdlFaceTable::AddFaceByIndices(int count, const quint16* indices, const TPoint3& normal) {
  if (count < 3 || !indices) return nullptr;
  if (!FBaseVertices) throw Exception(kNoVertexTable);
  TkvMdlFace* face = AddFace();
  try {
    for (int i = 0; i < count; ++i) face->Vertices.Add(FBaseVertices->Get(indices[i]));
  } catch (...) {
    delete face;
    throw;
  }
  face->Normal = normal;
  return face;
}

void TkvMdlFaceTable::InsertVertexInEdges(TkvMdlVertex* p, TkvMdlVertex* q, TkvMdlVertex* v,
                                          const TkvMdlFace* excluded) {
  for (int i = 0; i < Count(); ++i) {
    TkvMdlFace* face = Get(i);
    if (face != excluded) face->InsertVertexInEdge(p, q, v);
  }
}

// --- TkvObject3dModel

TkvObject3dModel::TkvObject3dModel()
    : FVertexTable(std::make_unique<TkvMdlVertexTable>()),
      FBaseVertices(std::make_unique<TkvMdlBaseVertices>(FVertexTable.get())),
      FFaces(std::make_unique<TkvMdlFaceTable>(FBaseVertices.get())) {}

TkvObject3dModel::~TkvObject3dModel() = default;

// Those who point to vertices go first, the table with the vertices last.
void TkvObject3dModel::Clear() {
  FFaces->Clear();
  FBaseVertices->Clear();
  FVertexTable->Clear();
}

// The bottom ring takes base positions 0 to n - 1 and the top ring n to 2n - 1. For a square the
// first side is 0, 1, 5, 4 and the last 3, 0, 4, 7. A null outline leaves the model empty, and the
// outline must not be this model's own table, which is cleared first.
void TkvObject3dModel::BuildPrism(const TkvPoints* outline, double height) {
  Clear();
  if (!outline) return;
  const int n = outline->GetCount();
  // The side normals follow from the vertex order, so outlines drawn either way are brought to
  // orientation -1 first.
  const bool reverse = outline->GetOrientation() != -1;
  const TPoint3 up(0, 0, height);
  FBaseVertices->AddPoints(outline, nullptr, reverse);
  FBaseVertices->AddPoints(outline, &up, reverse);
  FFaces->AddFaceRange(0, n - 1, TPoint3(0, 0, -1));
  FFaces->AddFaceRange(n, 2 * n - 1, TPoint3(0, 0, 1));
  AddSideFaces(n, 0, n);
}

// Joins two rings of count vertices, the last side wrapping to the start of each. The indices pass
// through 16 bits, so both rings have to end at 65535 or below.
void TkvObject3dModel::AddSideFaces(int count, int bottomStart, int topStart) {
  for (int i = 0; i < count; ++i) {
    const int b0 = bottomStart + i;
    const int b1 = i + 1 == count ? bottomStart : b0 + 1;
    const int t0 = topStart + i;
    const int t1 = i + 1 == count ? topStart : t0 + 1;
    const TPoint3 normal =
        TriangleNormal(FBaseVertices->Get(b0)->GetPoint(), FBaseVertices->Get(b1)->GetPoint(),
                       FBaseVertices->Get(t1)->GetPoint());
    const quint16 indices[4] = {quint16(b0), quint16(b1), quint16(t1), quint16(t0)};
    FFaces->AddFaceByIndices(4, indices, normal);
  }
}

// Raises an open strip: count vertices give count - 1 faces, with no closing side and no caps. A
// single vertex only gets its copy at the new height.
void TkvObject3dModel::Extrude(int start, int count, double height) {
  if (start < 0 || count < 1 || height == 0) return;
  const int c = FBaseVertices->Count();
  for (int i = 0; i < count; ++i) {
    const TPoint3 p = FBaseVertices->Get(start + i)->GetPoint();
    FBaseVertices->AddVertex(p.X, p.Y, p.Z + height);
  }
  for (int i = 0; i + 1 < count; ++i) {
    TkvMdlVertex* b0 = FBaseVertices->Get(start + i);
    TkvMdlVertex* b1 = FBaseVertices->Get(start + i + 1);
    TkvMdlVertex* t0 = FBaseVertices->Get(c + i);
    TkvMdlVertex* t1 = FBaseVertices->Get(c + i + 1);
    TkvMdlFace* face = FFaces->AddFace();
    face->Vertices.Assign({b0, b1, t1, t0});
    // The quad is cut along b0 to t1 at once, so these faces can be exported without Triangulate.
    face->Triangles.Assign({b0, b1, t1, t1, t0, b0});
    face->ComputeNormal();
  }
}

void TkvObject3dModel::Triangulate() {
  if (FFaces->Count() == 0) return;
  TkvTesselator tess;
  for (int f = 0; f < FFaces->Count(); ++f) {
    TkvMdlFace* face = FFaces->Get(f);
    const int n = face->Vertices.Count();
    if (n < 3) continue;
    tess.Clear();
    // a normal computed from huge coordinates may have overflowed: GLU then finds its own
    const TPoint3& normal = face->Normal;
    const bool finite = std::isfinite(normal.X) && std::isfinite(normal.Y) && std::isfinite(normal.Z);
    tess.SetNormal(finite ? normal : TPoint3());
    tess.BeginPolygon();
    tess.BeginContour();
    // The vertex travels with its point as data, so the triangles come back as pointers to the
    // same table vertices and neighbouring faces stay joined.
    for (TkvMdlVertex* v : face->Vertices.Items()) tess.AddVertexV(v->GetPoint(), v);
    tess.EndContour();
    tess.EndPolygon();
    std::vector<TkvMdlVertex*> triangles;
    triangles.reserve(size_t(tess.GetVertexCount()));
    for (TkvTessVertex* record : tess.Triangles()) {
      // a point made at an intersection becomes one table vertex (no base vertex),
      // shared by every triangle that uses it
      if (!record->Data) record->Data = FVertexTable->AddXYZ(record->X, record->Y, record->Z);
      triangles.push_back(static_cast<TkvMdlVertex*>(record->Data));
    }
    face->Triangles.Assign(std::move(triangles));
  }
}

// Both arrays are emptied first, so they are empty also when the vertex limit raises.
void TkvObject3dModel::ExportMesh(TkvArray<TPoint3>& points, TkvArray<quint16>& indices) {
  points.SetCount(0);
  indices.SetCount(0);
  const int n = FVertexTable->Count();
  // a larger table would wrap its indices into wrong triangles
  if (n > MaxExportVertices) throw Exception(Format(kTooManyVertices, {n, MaxExportVertices}));
  // All table vertices are written in table order, including those no triangle uses; that is what
  // makes ExportIndex the position in points.
  FVertexTable->ReIndex();
  points.SetCapacity(n);
  for (int i = 0; i < n; ++i) points.Add(FVertexTable->Get(i)->GetPoint());
  for (int f = 0; f < FFaces->Count(); ++f)
    for (TkvMdlVertex* v : FFaces->Get(f)->Triangles.Items()) indices.Add(quint16(v->ExportIndex));
}
