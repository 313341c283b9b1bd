/*
 * Keeps three values in step: the plane's level, the Z of its fire point and the calculation's
 * flame height. It also builds the plane's outline and solid. Changes flow both ways:
 * DoReadGraphic turns a moved graphic into a new flame height, while SetRoom and LinkAdded turn a
 * height into a level. FAdjusting tells the two apart, so that a move the plane makes itself is
 * not sent back to the calculation. FirePoint.Z also serves as the last known level, against which
 * a move without a room is measured.
 */
#include "models/field/drawing/kv_polfireplane.h"

#include "platform/sysutils.h"
#include "graphics/objects/solids/kv_solidprims.h"
#include "graphics/objects/tess/kv_tesselator.h"
#include "models/field/drawing/kv_polbodies.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polmodellink.h"

#include <GL/glu.h>

#include <cmath>
#include <utility>

namespace {

// On while it lives, back as it was after.
class TkvPolAdjusting {
public:
  // The earlier value is put back rather than false because these scopes nest: SetRoom holds one
  // while MoveTo opens another, and the flag must still be on when MoveTo returns.
  explicit TkvPolAdjusting(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TkvPolAdjusting() { FFlag = FWas; }
  TkvPolAdjusting(const TkvPolAdjusting&) = delete;
  TkvPolAdjusting& operator=(const TkvPolAdjusting&) = delete;

private:
  bool& FFlag;
  bool FWas;
};

}  // namespace

TkvPolFirePlane::TkvPolFirePlane(TkvPolMap* map)
    : TkvPolRoomLinkedItem(nullptr),
      FOwnerMap(map),
      FVertexLinks(std::make_unique<TkvPolVertexLinkTable>()),
      FTriangleLinks(std::make_unique<TkvPolTriangleLinkTable>()) {
  if (!map) throw Exception(QStringLiteral("Плоскость пожара должна принадлежать чертежу"));
  // No table gives it an id.
  SetState(isAutoID, true);
  SetState(isNew, true);
  SetMapHost(map);
  if (const TkvPolKindLinkNames* names = KvPolKindLinkNames(QStringLiteral("fire"))) {
    KvPolApplyLinkNames(FVertexLinks.get(), names->Vertices, map->GetSchemaName());
    KvPolApplyLinkNames(FTriangleLinks.get(), names->Triangles, map->GetSchemaName());
  }
  FTriangleLinks->TriangleTable = map->GetTriangleTable();
  // The new plane is registered before the old one is deleted. The old plane's destructor then
  // finds another plane in the map and leaves that pointer alone.
  TkvPolFirePlane* previous = std::exchange(map->FFirePlane, this);
  delete previous;
  map->Invalidate3D(true);
}

TkvPolFirePlane::~TkvPolFirePlane() {
  if (!FOwnerMap) return;
  if (FOwnerMap->FFirePlane == this) FOwnerMap->FFirePlane = nullptr;
  FOwnerMap->Invalidate3D(true);
}

QString TkvPolFirePlane::GetDisplayName() const { return QStringLiteral("Плоскость пожара"); }

void TkvPolFirePlane::ClearID() {
  TkvPolRoomLinkedItem::ClearID();
  FirePointVertexID.clear();
}

TkvGraphicObject* TkvPolFirePlane::CreateGraphic() { return KvNewGraphic<TkvPolFirePlaneGraphic>(nullptr); }

// Setting FirePoint.Z here keeps the next user move from counting this one again.
void TkvPolFirePlane::MoveTo(double level) {
  TkvPolAdjusting adjusting(FAdjusting);
  SetLevel(level);
  FirePoint.Z = level;
}

// The link is changed with adjusting on, so LinkAdded does not apply the stored flame height
// first. With a room at level 3.0 and a height of 0.5 the plane goes to 3.5. Without a room or a
// height the level stays as it is.
void TkvPolFirePlane::SetRoom(TkvPolDBGItem* room, const kvDouble& height) {
  TkvPolAdjusting adjusting(FAdjusting);
  if (room != GetRoom()) GetRoomLink()->SetTarget(room);
  if (room && !height.IsNull()) MoveTo(room->GetLevel() + height.Value());
}

void TkvPolFirePlane::SetHeightAboveRoom(double height) {
  TkvPolAdjusting adjusting(FAdjusting);
  if (TkvPolDBGItem* room = GetRoom())
    SetLevel(height + room->GetLevel());
  else
    SetLevelAboveFloor(height);
  // Read back from the plane, since SetLevelAboveFloor works out the level itself.
  FirePoint.Z = GetLevel();
}

void TkvPolFirePlane::DoReadGraphic() {
  TkvPolRoomLinkedItem::DoReadGraphic();
  // FirePoint.Z is left alone on this path; the plane's own moves set it themselves.
  if (FAdjusting || !FOwnerMap || FOwnerMap->IsLoadLocked()) return;
  const double level = GetLevel();
  if (IkvPolModelLink* model = FOwnerMap->GetModel()) {
    if (TkvPolDBGItem* room = GetRoom()) {
      model->SetFlameHeight(level - room->GetLevel());
    } else {
      // What the user moved it by; halves away from zero, as std::round does.
      const double height = model->GetFlameHeight().Value() + (level - FirePoint.Z);
      // With a stored height of 0.5, a last level of 3.0 and a new level of 3.2, the height
      // becomes 0.7. Rounding to three decimals keeps floating-point remainders from piling up
      // over many small moves.
      model->SetFlameHeight(std::round(height * 1000.0) / 1000.0);
    }
  }
  // Done even without a model, so that the next move is measured from this level.
  FirePoint.Z = level;
}

void TkvPolFirePlane::LinkAdded(TkvPolDBGItem* target) {
  TkvPolRoomLinkedItem::LinkAdded(target);
  // Only a link that made the target the plane's current room counts, and not while SetRoom is at
  // work, as it places the plane itself.
  if (FAdjusting || !FOwnerMap || FOwnerMap->IsLoadLocked() || !target || target != GetRoom()) return;
  IkvPolModelLink* model = FOwnerMap->GetModel();
  // No stored height yet: the plane stays where it was drawn.
  if (!model || model->GetFlameHeight().IsNull()) return;
  MoveTo(target->GetLevel() + model->GetFlameHeight().Value());
}

void TkvPolFirePlane::SetOutlineFromTriangles(const std::vector<TkvTriangle*>& triangles, double height) {
  if (triangles.empty()) return;
  TkvGraphicObject* graphic = GetGraphic();
  if (!graphic) return;
  auto append = [&] {
    TkvPoints* points = graphic->GetPoints();
    points->BeginUpdate();
    try {
      if (triangles.size() == 1) {
        for (int i = 0; i < 3; ++i)
          if (const TkvVertex* v = triangles.front()->Vertex(i)) {
            const TPoint3 p = v->GetPoint();
            points->AddXYZ(p.X, p.Y, height + p.Z);
          }
      } else {
        // Each triangle goes in as a contour of its own, and the tesselator returns only the edges
        // between inside and outside. Edges shared by neighbouring triangles therefore vanish. The
        // triangles should join into one area, as just the first contour becomes the outline.
        TkvTesselator tess;
        tess.SetBoundaryOnly(true);
        tess.SetWindingRule(GLU_TESS_WINDING_NONZERO);
        tess.BeginPolygon();
        for (const TkvTriangle* triangle : triangles) {
          // Skipped before BeginContour, so an incomplete triangle never leaves a contour open or
          // with too few points.
          if (!triangle || !triangle->HasAllVertices()) continue;
          tess.BeginContour();
          for (int i = 0; i < 3; ++i) tess.AddVertexV(triangle->Vertex(i)->GetPoint(), nullptr);
          tess.EndContour();
        }
        tess.EndPolygon();
        if (tess.GetContourCount() > 0)
          for (const TkvTessVertex* v : tess.GetContour(0)) points->AddXYZ(v->X, v->Y, height + v->Z);
      }
    } catch (...) {
      points->EndUpdate();
      throw;
    }
    points->EndUpdate();
  };
  // The points are added as part of a load in either case: directly when one is already running,
  // otherwise inside InLoad.
  if (IsLoading())
    append();
  else
    InLoad(append);
}

TkvPolOwnedSolidObject* TkvPolFirePlane::CreateSolid() {
  auto* solid = KvNewGraphic<TkvPolFirePlaneSolidObject>(this);
  solid->FirePoint = FirePoint;
  return solid;
}

void TkvPolFirePlane::DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) {
  shape.Kind = TkvPolSolidShape::skPolygon;
  shape.SetOutline(KvPolOutlineOf(this));
  solid->SetBrushColour(0x0000FF, 70);
  // X and Y come from the fire point but Z from the current level, so the point lies in the plane
  // even when FirePoint.Z has not yet caught up. A solid of another class still gets the outline
  // and the colour.
  if (auto* fire = dynamic_cast<TkvPolFirePlaneSolidObject*>(solid))
    fire->FirePoint = TPoint3(FirePoint.X, FirePoint.Y, GetLevel());
}
