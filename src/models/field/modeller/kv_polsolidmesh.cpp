/*
 * Turns an outline, an open line or index arrays into a mesh of owned vertices and triangles, and
 * copies such meshes. Extrude picks one of three routes: ExtrudeSimple and ExtrudeByModel gather
 * points and indices and finish in BuildFromArrays, while ExtrudeAroundCuts fills the vertex and
 * triangle lists directly. Flat polygons and walls also pass through the engine model and
 * BuildFromArrays. The old geometry is cleared before a build, and a failed build is cleared again
 * before its error goes on. SaveSource keeps a second pair of lists beside the mesh, from which
 * CreateCopy can start afresh.
 */
#include "models/field/modeller/kv_polsolidmesh.h"

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/solids/kv_model3d.h"
#include "graphics/objects/solids/kv_script3d.h"
#include "graphics/objects/tess/kv_tesselator.h"
#include "platform/sysutils.h"

#include <GL/glu.h>


#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

const QString TkvPolSolidMesh::BuildErrorPrefix =
    QStringLiteral("Ошибка генерации 3D объекта на основе 2D модели: ");

namespace {

constexpr double kRepeatDistance = 1e-9;
// Plan area at or below which a contour is dropped, applied only when the outline falls into
// several contours.
constexpr double kMinContourArea = 0.001;
constexpr double kMinTriangleArea = 1e-6;

[[noreturn]] void RaiseText(const QString& text) { throw Exception(text); }

// Works only while an exception is being handled: outside a catch, current_exception returns null.
QString CurrentErrorText() { return ExceptionMessage(std::current_exception()); }

// The outline's points in clockwise order, repeats closer than 1e-9 to the last kept one dropped.
std::vector<TPoint3> ClockwisePoints(const TkvPoints& outline) {
  const int n = outline.GetCount();
  // Orientation 1 is the clockwise one here; any other value makes the loop read the points from
  // the end.
  const bool reverse = outline.GetOrientation() != 1;
  std::vector<TPoint3> points;
  points.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const TPoint3 p = outline[reverse ? n - 1 - i : i]->GetPoint();
    // The distance is taken to the last kept point, not to the last one read. Points at 0, 0.6e-9
    // and 1.2e-9 along a line keep the first and the third.
    if (!points.empty() && points.back().DistanceTo(p) < kRepeatDistance) continue;
    points.push_back(p);
  }
  return points;
}

// Twice the signed plan area; negative for a clockwise ring.
double SignedDoubleArea(const TkvTessVertexList& ring) {
  // Shoelace sum. The unit square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, positive
  // because it runs counterclockwise. An empty ring skips the loop, so the modulo by n is never
  // reached, and gives 0.
  double sum = 0;
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const TkvTessVertex* a = ring[i];
    const TkvTessVertex* b = ring[(i + 1) % n];
    sum += a->X * b->Y - b->X * a->Y;
  }
  return sum;
}

// Bottom cap, top cap (reversed, raised) and outward side pairs of one clockwise contour.
void AppendPrism(const TkvTessVertexList& contour, double height, TkvArray<TPoint3>& points,
                 TkvArray<quint32>& indices) {
  TkvTessLease tess;
  std::vector<TPoint3> ring;
  ring.reserve(contour.size());
  for (const TkvTessVertex* v : contour) ring.push_back(TkvTesselator::TessVertexToPoint3(v));
  tess->TessellateArray(ring.data(), int(ring.size()));
  TkvArray<TPoint3> bottom;
  tess->GetVertexPoints(bottom);
  const int m = bottom.GetCount();
  // Read before any point is added: this contour's bottom points will start at base and its top
  // points at base + m. With two contours of 4 points the second gets base 8 and top 12.
  const auto base = quint32(points.GetCount());
  const auto top = base + quint32(m);
  const TkvTessVertexList& triangles = tess->Triangles();
  // the arrays grow by a few items at a time unless told
  points.SetCapacity(points.GetCount() + 2 * m);
  // Two caps plus two side triangles per point. For a square, 2 * 6 + 6 * 4 = 36 indices, which is
  // 12 triangles.
  indices.SetCapacity(indices.GetCount() + 2 * int(triangles.size()) + 6 * m);
  for (const TkvTessVertex* v : triangles) indices.Add(base + v->Index);
  // Each triangle is written backwards so that the top cap faces up while the bottom one faces
  // down. With top = 4 the triangle 0, 1, 2 becomes 6, 5, 4.
  for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    for (int k = 2; k >= 0; --k) indices.Add(top + triangles[t + size_t(k)]->Index);
  // Neighbours in the bottom array are taken as the ends of one side, so its points have to follow
  // the contour. For k = 0 of a square with base 0, prev is 3 and the side becomes 0, 3, 7 and 7,
  // 4, 0.
  for (int k = m - 1; k >= 0; --k) {
    const quint32 cur = quint32(k);
    const quint32 prev = quint32(k == 0 ? m - 1 : k - 1);
    for (quint32 i : {base + cur, base + prev, top + prev, top + prev, top + cur, base + cur}) indices.Add(i);
  }
  // All bottom points go in before the raised ones, because the indices above already count on
  // that layout.
  for (int i = 0; i < m; ++i) points.Add(bottom[i]);
  for (int i = 0; i < m; ++i) {
    TPoint3 p = bottom[i];
    p.Z += height;
    points.Add(p);
  }
}

// The outline's points as a contour, each at z.
void AddContourAt(TkvTesselator& tess, const TkvPoints& outline, bool reverse, double z) {
  const int n = outline.GetCount();
  // The caller has to have a polygon open, as contours are only accepted between BeginPolygon and
  // EndPolygon.
  tess.BeginContour();
  for (int i = 0; i < n; ++i) {
    // The point's own Z is ignored, which puts every contour of a pass into one plane.
    const TPoint3 p = outline[reverse ? n - 1 - i : i]->GetPoint();
    tess.AddVertex(nullptr, p.X, p.Y, z);
  }
  tess.EndContour();
}

}  // namespace

// --- TkvModTriangle

void TkvModTriangle::SetType(qint32 type) {
  // Compared before the base class takes the new type; setting the same type again keeps the
  // database triangle.
  if (type != Type()) DBTriangle = nullptr;
  TkvPolTriangle::SetType(type);
}

// --- TkvPolObject3D

TkvPolObject3D::TkvPolObject3D(TkvPolSolidMesh& mesh)
    : TkvObject3D(&mesh.Vertices(), &mesh.Triangles()), FMesh(mesh) {}

// These triangles keep Primary false, unlike the ones the builders make.
TkvTriangle* TkvPolObject3D::CreateTriangle() { return new TkvModTriangle; }

TkvVertex* TkvPolObject3D::CreateVertex() { return new TkvModVertex; }

void TkvPolObject3D::TriangleRemoved(TkvTriangle* triangle) { FMesh.TriangleRemoved(triangle); }

// --- TkvPolSolidMesh

TkvPolSolidMesh::TkvPolSolidMesh() = default;

TkvPolSolidMesh::~TkvPolSolidMesh() {
  // Faces go first, while the triangles they release still exist. The mesh object refers to both
  // lists, so it goes before they are emptied, and triangles go before the vertices they use.
  ClearFaces();
  FObject3D.reset();
  FTriangles.Clear(true);
  FVertices.Clear(true);
  FreeSource();
}

TkvPolObject3D* TkvPolSolidMesh::GetObject3D() {
  // Bound to the member lists themselves, so it stays usable when ClearGeometry empties and a
  // builder refills them.
  if (!FObject3D) FObject3D = std::make_unique<TkvPolObject3D>(*this);
  return FObject3D.get();
}

TkvObject3dModel* TkvPolSolidMesh::GetModel() {
  if (!FModel) FModel = std::make_unique<TkvObject3dModel>();
  return FModel.get();
}

void TkvPolSolidMesh::ClearModel() {
  if (FModel) FModel->Clear();
}

void TkvPolSolidMesh::ClearFaces() {
  // The faces are moved out first, so Faces is already empty while they are released and the loop
  // runs over a list nobody else can change.
  std::vector<TkvPolFace*> faces;
  faces.swap(Faces);
  for (TkvPolFace* face : faces) {
    // a collected face belongs to the drawing's face table now
    if (!face->New) continue;
    face->ReleaseTriangles();
    delete face;
  }
  FacesStale = false;
}

void TkvPolSolidMesh::TriangleRemoved(TkvTriangle* triangle) {
  auto* pol = dynamic_cast<TkvPolTriangle*>(triangle);
  if (TkvPolFace* face = pol ? pol->GetFace() : nullptr) {
    face->ReleaseTriangles();
    std::erase(Faces, face);
    delete face;
  }
  // Marked even for a triangle that had no face, since the mesh has changed either way.
  FacesStale = true;
  MeshChanged = true;
}

void TkvPolSolidMesh::FreeSource() {
  if (FSourceTriangles) FSourceTriangles->Clear(true);
  if (FSourceVertices) FSourceVertices->Clear(true);
  // Dropping the lists themselves, not just their items, is what makes HasSource false again.
  FSourceTriangles.reset();
  FSourceVertices.reset();
}

// Resets results only: ThroughCuts, CommandText, UseModel and the engine model survive, so a
// builder can clear first and still read its inputs. FacesStale is reset by ClearFaces.
void TkvPolSolidMesh::ClearGeometry() {
  ClearFaces();
  FTriangles.Clear(true);
  FVertices.Clear(true);
  FreeSource();
  AperturePending = false;
  MeshChanged = false;
  ReferenceTriangleCount = 0;
}

void TkvPolSolidMesh::UpdateObject3DBounds() { GetObject3D()->UpdateBounds(); }

void TkvPolSolidMesh::SetLevel(double z) {
  // Every vertex gets the same height, so this suits flat meshes; a prism would collapse into one
  // plane. A saved source is not moved.
  for (TkvVertex* v : FVertices.Items()) v->SetZ(z);
  UpdateObject3DBounds();
}

void TkvPolSolidMesh::BuildFromArrays(const TkvArray<TPoint3>& points, const TkvArray<quint32>& indices) {
  ClearGeometry();
  // Empty input is not an error: the mesh stays cleared and ReferenceTriangleCount stays 0.
  if (points.GetCount() == 0 || indices.GetCount() == 0) return;
  try {
    const int n = points.GetCount();
    FVertices.Reserve(n);
    for (int i = 0; i < n; ++i) FVertices.AddAt(new TkvModVertex, points[i]);
    // Whole triangles only: 8 indices give 2 triangles and the last two are ignored.
    const int count = indices.GetCount() / 3;
    FTriangles.Reserve(count);
    for (int t = 0; t < count; ++t) {
      TkvVertex* v[3];
      for (int k = 0; k < 3; ++k) {
        const quint32 index = indices[3 * t + k];
        // The index is unsigned, so one upper bound is enough; with 4 points 0 to 3 pass and 4
        // raises.
        if (index >= quint32(n)) RaiseText(QStringLiteral("Индекс вершины вне диапазона: %1").arg(index));
        v[k] = FVertices[int(index)];
      }
      // Only the triangle is skipped; its vertices stay in the list.
      if (TriangleArea(v[0]->GetPoint(), v[1]->GetPoint(), v[2]->GetPoint()) <= kMinTriangleArea) continue;
      auto* triangle = new TkvModTriangle;
      triangle->Primary = true;
      FTriangles.AddTriangle(triangle, v[0], v[1], v[2]);
    }
    UpdateObject3DBounds();
  } catch (...) {
    // Raised without the building prefix; a builder that called this adds it in RaiseBuildFailure.
    const QString text = CurrentErrorText();
    ClearGeometry();
    RaiseText(text);
  }
  // a fresh mesh has no faces to be stale; only cuts mark it changed, so a solid collected
  // twice without a cut between builds its faces once
  ReferenceTriangleCount = FTriangles.Count();
}

void TkvPolSolidMesh::Extrude(const TkvPoints* outline, double height) {
  ClearGeometry();
  // Written as a negation so that a NaN height is refused too. A refused call leaves an empty mesh
  // and raises nothing.
  if (!outline || outline->GetCount() < 3 || !(height > 0)) return;
  // A command text forces the model route even when through-cuts are waiting; that route neither
  // reads nor empties them.
  if (UseModel || !CommandText.isEmpty()) ExtrudeByModel(outline, height);
  else if (!ThroughCuts.empty()) ExtrudeWithHoles(outline, height);
  else ExtrudeSimple(outline, height);
  // Needed for the route around cuts, which does not pass through BuildFromArrays.
  ReferenceTriangleCount = FTriangles.Count();
}

void TkvPolSolidMesh::ExtrudeSimple(const TkvPoints* outline, double height) {
  try {
    const std::vector<TPoint3> points = ClockwisePoints(*outline);
    if (points.size() < 3) return;
    TkvTessLease boundary;
    // The first pass asks for boundaries only, so an outline that crosses itself comes back as
    // separate simple contours, each of which becomes its own prism.
    boundary->SetBoundaryOnly(true);
    boundary->TessellateArray(points.data(), int(points.size()));
    TkvTessCountourList contours = boundary->Contours();
    // A lone contour is kept however small it is; only fragments beside others are filtered out.
    if (contours.size() > 1)
      std::erase_if(contours, [](const TkvTessVertexList& c) {
        // Halved because the sum is twice the area: a sum of 0.002 is an area of 0.001 and is
        // dropped.
        return std::fabs(SignedDoubleArea(c)) / 2 <= kMinContourArea;
      });
    TkvArray<TPoint3> all;
    TkvArray<quint32> indices;
    for (TkvTessVertexList& contour : contours) {
      if (contour.size() < 3) continue;
      // a crossing may hand a lobe back the other way round; the caps face out only clockwise
      if (SignedDoubleArea(contour) > 0) std::reverse(contour.begin(), contour.end());
      AppendPrism(contour, height, all, indices);
    }
    BuildFromArrays(all, indices);
  } catch (...) {
    RaiseBuildFailure();
  }
}

void TkvPolSolidMesh::RaiseBuildFailure() {
  const QString text = CurrentErrorText();
  ClearGeometry();
  // An error may already carry the prefix from an inner builder, so it is added only once.
  RaiseText(text.startsWith(BuildErrorPrefix) ? text : BuildErrorPrefix + text);
}

void TkvPolSolidMesh::ExtrudeWithHoles(const TkvPoints* outline, double height) {
  try {
    ExtrudeAroundCuts(outline, height);
  } catch (...) {
    RaiseBuildFailure();
  }
}

void TkvPolSolidMesh::ExtrudeAroundCuts(const TkvPoints* outline, double height) {
  // The first point's Z is the level of the whole bottom; the other points' heights are not used.
  const double z = outline->GetFirst()->GetZ();
  TkvTessLease holes;
  holes->SetBoundaryOnly(true);
  // All cuts are turned the same way, so where two overlap their windings add up to 2 in size
  // instead of cancelling to 0, and the nonzero rule merges them into one hole.
  holes->SetWindingRule(GLU_TESS_WINDING_NONZERO);
  holes->SetNormal({0, 0, 1});
  holes->BeginPolygon();
  for (const TkvPoints* cut : ThroughCuts)
    if (cut && cut->GetCount() > 1) AddContourAt(*holes, *cut, cut->GetOrientation() != 1, z);
  holes->EndPolygon();

  TkvTessLease cleaned;
  cleaned->SetBoundaryOnly(true);
  cleaned->SetWindingRule(GLU_TESS_WINDING_NONZERO);
  // The opposite normal to the holes pass. GLU orients boundaries by the normal, so the outline
  // and the holes come out running in opposite directions.
  cleaned->SetNormal({0, 0, -1});
  cleaned->BeginPolygon();
  AddContourAt(*cleaned, *outline, false, z);
  cleaned->EndPolygon();

  TkvTessLease rest;
  rest->SetBoundaryOnly(true);
  // The outline counts +1 and a hole -1, and only a positive sum is kept: 1 for plain outline, 1 -
  // 1 = 0 under a cut, -1 where a cut reaches past the outline.
  rest->SetWindingRule(GLU_TESS_WINDING_POSITIVE);
  rest->SetNormal({0, 0, -1});
  rest->BeginPolygon();
  rest->AddContoursFrom(*cleaned, false, false, 0);
  rest->AddContoursFrom(*holes, false, false, 0);
  rest->EndPolygon();
  // The boundaries are found first because the side walls need them; with the flag off, the same
  // contours are then filled with triangles for the caps.
  rest->SetBoundaryOnly(false);
  rest->TriangulateContours();

  // Each result record remembers its bottom and top vertex; records of one position share them.
  std::unordered_map<const TkvTessVertex*, std::pair<TkvVertex*, TkvVertex*>> known;
  auto vertexAt = [this](const TPoint3& p) {
    // Looking the position up first lets caps and walls share vertices, also when different
    // records lie at the same point.
    if (TkvVertex* found = FVertices.FindByPosition(p)) return found;
    auto* v = new TkvModVertex;
    FVertices.AddAt(v, p);
    return static_cast<TkvVertex*>(v);
  };
  // Returns a reference into the map. It stays valid when later calls insert, as unordered_map
  // does not move its elements, and the wall loop depends on that.
  auto pair = [&](const TkvTessVertex* r) -> std::pair<TkvVertex*, TkvVertex*>& {
    auto [it, added] = known.try_emplace(r);
    if (added) {
      TPoint3 p = TkvTesselator::TessVertexToPoint3(r);
      it->second.first = vertexAt(p);
      p.Z += height;
      it->second.second = vertexAt(p);
    }
    return it->second;
  };
  auto add = [this](TkvVertex* a, TkvVertex* b, TkvVertex* c) {
    auto* triangle = new TkvModTriangle;
    triangle->Primary = true;
    FTriangles.AddTriangle(triangle, a, b, c);
  };
  const TkvTessVertexList& triangles = rest->Triangles();
  for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    add(pair(triangles[t]).first, pair(triangles[t + 1]).first, pair(triangles[t + 2]).first);
  // Same triangles in reverse order on the top vertices, which turns the cap upwards.
  for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    add(pair(triangles[t + 2]).second, pair(triangles[t + 1]).second, pair(triangles[t]).second);
  // Covers the walls of the cuts too: a hole's ring runs against the outer ring, so the same
  // vertex order makes its walls face into the hole.
  for (const TkvTessVertexList& contour : rest->Contours()) {
    const int n = int(contour.size());
    for (int k = n - 1; k >= 0; --k) {
      const auto& cur = pair(contour[size_t(k)]);
      const auto& prev = pair(contour[size_t(k == 0 ? n - 1 : k - 1)]);
      add(cur.first, prev.first, cur.second);
      add(prev.first, prev.second, cur.second);
    }
  }
  UpdateObject3DBounds();
  // Reached only when the build succeeds; after an error the cuts are still listed.
  ThroughCuts.clear();
}

void TkvPolSolidMesh::ApplyCommandText() {
  if (CommandText.isEmpty()) return;
  TkvObject3dModel* model = GetModel();
  // Captures the local model pointer by reference, so a runner has to finish the replay before it
  // returns. The callers also export the model right afterwards.
  const TkvScriptReplay replay = [&](const TkvScriptProgress& progress) { ExecuteScript(*model, CommandText, progress); };
  if (ScriptRunner)
    ScriptRunner(ScriptLineCount(CommandText), replay);
  else
    replay(nullptr);
}

void TkvPolSolidMesh::ExportModel() {
  TkvArray<TPoint3> points;
  // The model exports 16-bit indices, which can address 65536 vertices at most; they are widened
  // for BuildFromArrays.
  TkvArray<quint16> narrow;
  GetModel()->ExportMesh(points, narrow);
  TkvArray<quint32> indices;
  indices.SetCapacity(narrow.GetCount());
  for (int i = 0; i < narrow.GetCount(); ++i) indices.Add(narrow[i]);
  BuildFromArrays(points, indices);
}

void TkvPolSolidMesh::ExtrudeByModel(const TkvPoints* outline, double height) {
  try {
    TkvObject3dModel* model = GetModel();
    model->Clear();
    // The opposite test to ClockwisePoints: the points are reversed unless the orientation is -1,
    // so the model receives them counterclockwise.
    const bool reverse = outline->GetOrientation() != -1;
    const int n = outline->GetCount();
    TkvMdlBaseVertices* base = model->BaseVertices();
    base->AddPoints(outline, nullptr, reverse);
    const TPoint3 up(0, 0, height);
    base->AddPoints(outline, &up, reverse);
    // The bottom points were added first, so for n = 4 the bottom face is 0 to 3 and the top face
    // 4 to 7. The normals tell which way each one looks.
    model->Faces()->AddFaceRange(0, n - 1, {0, 0, -1});
    model->Faces()->AddFaceRange(n, 2 * n - 1, {0, 0, 1});
    model->AddSideFaces(n, 0, n);
    // The commands run before triangulation, so that what they change is in the exported mesh.
    ApplyCommandText();
    model->Triangulate();
    ExportModel();
  } catch (...) {
    RaiseBuildFailure();
  }
}

void TkvPolSolidMesh::BuildPolygonAt(const TkvPoints* outline, std::optional<double> zOffset) {
  ClearGeometry();
  try {
    TkvObject3dModel* model = GetModel();
    model->Clear();
    // Tested after both clears, so an unusable outline leaves the mesh and the model empty.
    if (!outline || outline->GetCount() <= 2) return;
    const TPoint3 offset(0, 0, zOffset.value_or(0));
    // Without an offset a null pointer is passed rather than a zero vector.
    model->BaseVertices()->AddPoints(outline, zOffset ? &offset : nullptr, outline->GetOrientation() != -1);
    model->Faces()->AddFaceRange(0, outline->GetCount() - 1, {0, 0, 1});
    ApplyCommandText();
    model->Triangulate();
    ExportModel();
  } catch (...) {
    RaiseBuildFailure();
  }
}

void TkvPolSolidMesh::BuildWallEx(const TkvPoints* line, std::optional<double> zOffset, double height) {
  ClearGeometry();
  try {
    TkvObject3dModel* model = GetModel();
    model->Clear();
    // Two points are enough here, since the line is open and is extruded as a strip.
    if (!line || line->GetCount() < 2) return;
    const TPoint3 offset(0, 0, zOffset.value_or(0));
    // The line is never reversed; its points keep the order they were given in.
    model->BaseVertices()->AddPoints(line, zOffset ? &offset : nullptr, false);
    model->Extrude(0, line->GetCount(), height);
    ApplyCommandText();
    ExportModel();
  } catch (...) {
    RaiseBuildFailure();
  }
}

// --- copies

namespace {

// Copies vertices and triangles numbering the source through a map of the copy's own: the
// source is only read, so any number of copies of it may run at once.
void CopyMesh(const TkvVertexList& fromVertices, const TkvTriangleList& fromTriangles, TkvVertexList& toVertices,
              TkvTriangleList& toTriangles) {
  // sorted pairs rather than a map: a copy is made for every cut, and a map's node per
  // vertex cost the workers a heap call each; a vertex listed twice maps to its first copy
  struct TCopied {
    const TkvVertex* From;
    // Position in the source list, which decides between two entries for the same vertex.
    int Order;
    TkvVertex* To;
  };
  std::vector<TCopied> copied;
  copied.reserve(size_t(fromVertices.Count()));
  toVertices.Reserve(fromVertices.Count());
  for (const TkvVertex* source : fromVertices.Items()) {
    auto* v = new TkvModVertex;
    toVertices.AddAt(v, source->GetPoint());
    // Only the database link is carried over; Index and AdjacentTriangles keep their defaults.
    if (auto* mod = dynamic_cast<const TkvModVertex*>(source)) v->DBVertex = mod->DBVertex;
    copied.push_back({source, int(copied.size()), v});
  }
  const auto before = [](const TCopied& a, const TCopied& b) {
    // std::less gives a total order for unrelated pointers, which a bare comparison does not
    // promise. std::sort is not stable, so Order is what puts the first copy where lower_bound
    // finds it.
    return std::less<const TkvVertex*>()(a.From, b.From) || (a.From == b.From && a.Order < b.Order);
  };
  std::sort(copied.begin(), copied.end(), before);
  const auto copyOf = [&copied](const TkvVertex* source) {
    const auto it = std::lower_bound(copied.begin(), copied.end(), source, [](const TCopied& c, const TkvVertex* v) {
      return std::less<const TkvVertex*>()(c.From, v);
    });
    if (it == copied.end() || it->From != source) throw std::out_of_range("CopyMesh: a triangle's vertex is not in the list");
    return it->To;
  };
  toTriangles.Reserve(fromTriangles.Count());
  for (const TkvTriangle* source : fromTriangles.Items()) {
    auto* t = new TkvModTriangle;
    if (auto* mod = dynamic_cast<const TkvModTriangle*>(source)) {
      t->DBTriangle = mod->DBTriangle;
      t->Primary = mod->Primary;
    }
    toTriangles.AddTriangle(t, copyOf(source->V1()), copyOf(source->V2()), copyOf(source->V3()));
  }
}

}  // namespace

void TkvPolSolidMesh::SaveSource() {
  if (!FSourceVertices) FSourceVertices = std::make_unique<TkvVertexList>();
  if (!FSourceTriangles) FSourceTriangles = std::make_unique<TkvTriangleList>();
  FSourceTriangles->Clear(true);
  FSourceVertices->Clear(true);
  CopyMesh(FVertices, FTriangles, *FSourceVertices, *FSourceTriangles);
}

void TkvPolSolidMesh::RefreshSourceKeys() {
  // Only the counts are compared; equal counts are taken to mean that items still match by
  // position.
  if (!FSourceVertices || !FSourceTriangles || FSourceVertices->Count() != FVertices.Count() ||
      FSourceTriangles->Count() != FTriangles.Count()) {
    // A new copy already brings the current database links along, so nothing is left to do.
    SaveSource();
    return;
  }
  // the copies are the modelling kinds, in the mesh's order
  for (int i = 0; i < FVertices.Count(); ++i) {
    const auto* mod = dynamic_cast<const TkvModVertex*>(FVertices[i]);
    // A missing link is written as null too, so the source does not keep an outdated one.
    static_cast<TkvModVertex*>((*FSourceVertices)[i])->DBVertex = mod ? mod->DBVertex : nullptr;
  }
  for (int i = 0; i < FTriangles.Count(); ++i) {
    const auto* mod = dynamic_cast<const TkvModTriangle*>(FTriangles[i]);
    static_cast<TkvModTriangle*>((*FSourceTriangles)[i])->DBTriangle = mod ? mod->DBTriangle : nullptr;
  }
}

std::unique_ptr<TkvPolSolidMesh> TkvPolSolidMesh::CreateCopy(bool fromSource) const {
  if (fromSource && !HasSource()) RaiseText(QStringLiteral("Объект не содержит исходных данных"));
  auto copy = std::make_unique<TkvPolSolidMesh>();
  // The only setting carried over. The copy starts without cuts, command text, faces or a saved
  // source of its own.
  copy->VerticalOpening = VerticalOpening;
  if (fromSource) CopyMesh(*FSourceVertices, *FSourceTriangles, copy->FVertices, copy->FTriangles);
  else CopyMesh(FVertices, FTriangles, copy->FVertices, copy->FTriangles);
  return copy;
}
