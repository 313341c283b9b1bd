/*
 * Holds the 3D solid of a drawing item, draws it and measures its bounds. An item describes itself
 * in a shape, the shape's Build turns that into calls on the modeller's mesh, and drawing and
 * bounds read the mesh unless stored triangles were loaded. An owned solid and its item point at
 * each other, and SetOwnerItem changes both ends together, also during destruction.
 */
#include "models/field/drawing/kv_polsolid.h"

#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "models/field/drawing/kv_polbodies.h"
#include "models/field/drawing/kv_politems.h"

TkvPolSolidObject::TkvPolSolidObject(TkvGraphicObject* owner)
    : TkvGraphicObject(owner), FMesh(std::make_unique<TkvPolSolidMesh>()) {}

TkvPolSolidObject::~TkvPolSolidObject() = default;

QString TkvPolSolidObject::GetDisplayName() const {
  return FOwnerItem ? FOwnerItem->GetName() : TkvGraphicObject::GetDisplayName();
}

void TkvPolSolidObject::Clear() {
  ResetCounters();
  ClearGeometry();
  FMesh->ClearModel();
  TkvGraphicObject::Clear();
}

void TkvPolSolidObject::ClearGeometry() {
  FMesh->ClearGeometry();
  Triangles.clear();
  Faces.clear();
}

void TkvPolSolidObject::SetColours(quint32 pen, quint32 brush, quint8 alpha) {
  NeedPen()->SetColor(pen);
  SetBrushColour(brush, alpha);
}

void TkvPolSolidObject::SetBrushColour(quint32 brush, quint8 alpha) {
  TkvBrush* b = NeedBrush();
  b->SetColor(brush);
  b->SetAlpha(alpha);
}

// Loaded triangles take precedence over the mesh, as in DoDraw, so the bounds fit what is shown. A
// solid with neither adds no point and still returns true.
bool TkvPolSolidObject::CalcPointsBounds(TkvBounds& bounds) {
  if (!Triangles.empty()) {
    for (TkvTriangle* t : Triangles)
      for (int k = 0; k < 3; ++k)
        if (t->Vertex(k)) bounds.Add(t->Vertex(k)->GetPoint());
  } else {
    for (const TkvVertex* v : FMesh->Vertices().Items()) bounds.Add(v->GetPoint());
  }
  return true;
}

void TkvPolSolidObject::DoDraw(TkvScene* scene) {
  const TkvTriangleList& mesh = FMesh->Triangles();
  const bool loaded = !Triangles.empty();
  // Faces are chosen apart from the triangles: the mesh's own come first even when loaded
  // triangles are drawn.
  const std::vector<TkvPolFace*>& faces = FMesh->Faces.empty() ? Faces : FMesh->Faces;
  // Leaving here, before any scene state is changed, means blending and the depth test need no
  // restoring.
  if (!loaded && mesh.Count() == 0 && faces.empty()) return;
  IkvPolBodyPainter* painter = KvPolBodyPainter();
  scene->SetBlending(true);
  if (painter) painter->SetDepthTest(scene, false);
  scene->SetBrushColorAlpha(0xC0C0C0, 75);
  scene->BeginPrimitive(kvpTriangles);
  const auto triangle = [scene](const TkvTriangle* t) {
    // The primitive takes vertices in threes, so a triangle lacking a corner is skipped whole;
    // sending two points would shift all the triangles after it.
    if (!t->HasAllVertices()) return;
    for (int k = 0; k < 3; ++k) scene->Vertex3DV(t->Vertex(k)->GetValuePtr());
  };
  if (loaded)
    for (const TkvTriangle* t : Triangles) triangle(t);
  else
    for (const TkvTriangle* t : mesh.Items()) triangle(t);
  scene->EndPrimitive();
  scene->SetPenColorAlpha(0xFFFFFF, 200);
  for (const TkvPolFace* face : faces) {
    scene->BeginPrimitive(kvpLineLoop);
    for (const TkvVertex* v : face->Outline.Items()) scene->Vertex3DV(v->GetValuePtr());
    scene->EndPrimitive();
  }
  if (painter) painter->SetDepthTest(scene, true);
  scene->SetBlending(false);
}

std::unique_ptr<TkvPoints> TkvPolSolidShape::CopyPoints(const TkvPoints* points) {
  if (!points) return nullptr;
  auto copy = std::make_unique<TkvPoints>();
  for (const TPoint3& p : points->GetValues()) copy->AddPoint(p);
  return copy;
}

void TkvPolSolidShape::Build(TkvPolSolidMesh& mesh) const {
  // An unset option leaves the mesh's flag as it was, instead of resetting it to false.
  if (VerticalOpening) mesh.VerticalOpening = *VerticalOpening;
  switch (Kind) {
    case skNone:
      break;
    case skExtrude:
      mesh.ThroughCuts.clear();
      // The mesh borrows these pointers while the shape keeps ownership, so the shape has to
      // outlive the Extrude call.
      for (const auto& cut : ThroughCuts) mesh.ThroughCuts.push_back(cut.get());
      mesh.Extrude(Outline.get(), Height);
      // the extrusion with holes empties it, the others leave it: it must not outlive the copies
      mesh.ThroughCuts.clear();
      break;
    case skPolygon:
      mesh.BuildPolygonAt(Outline.get(), ZOffset);
      break;
    case skWall:
      mesh.BuildWallEx(Outline.get(), ZOffset, Height);
      break;
  }
}

const TkvPoints* KvPolOutlineOf(TkvPolDBGItem* item) {
  TkvGraphicObject* graphic = item ? item->GetGraphic() : nullptr;
  return graphic && graphic->HasPoints() ? graphic->GetPoints() : nullptr;
}

TkvPolOwnedSolidObject::TkvPolOwnedSolidObject(TkvPolDBGItem* item) : TkvPolSolidObject(nullptr) {
  SetOwnerItem(item);
}

TkvPolOwnedSolidObject::~TkvPolOwnedSolidObject() { EnsureDestroyed(); }

void TkvPolOwnedSolidObject::BeforeDestruction() {
  // Detaching first clears the item's pointer to this solid before the base goes on with the
  // destruction.
  SetOwnerItem(nullptr);
  TkvPolSolidObject::BeforeDestruction();
}

void TkvPolOwnedSolidObject::SetOwnerItem(TkvPolDBGItem* item) {
  if (item == FOwnerItem) return;
  // The item may already point to another solid that replaced this one; that link is then left
  // alone.
  if (FOwnerItem && FOwnerItem->FSolid == this) FOwnerItem->FSolid = nullptr;
  FOwnerItem = item;
  if (!item) return;
  // The item is pointed at this solid before the previous one is freed. When the previous one
  // detaches itself, it finds that the item's link is no longer its own and does not clear the new
  // one.
  TkvPolOwnedSolidObject* previous = std::exchange(item->FSolid, this);
  if (previous && previous != this) TkvGraphicObject::Free(previous);
}
