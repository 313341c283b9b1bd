#pragma once
// The 3D solid of a drawing object. An object owns its solid and the solid knows its
// object; either side may go first and the other is left without a dangling pointer.
// The solid holds the modeller's mesh; building it touches neither a scene nor a history,
// so a build's workers may run it.

#include "graphics/engine/kv_graphicobject.h"
#include "models/field/modeller/kv_polsolidmesh.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TkvPolDBGItem;
class TkvPolDBTriangle;
class TkvPolFace;
class TkvPoints;

// The 3D build's ordering of the actions on one solid (guarded by the build's pool lock).
struct TkvPolSolidCounters {
  int32_t Done = 0;
  int32_t Planned = 0;
  int32_t LastWriter = 0;
  int32_t Running = 0;
};

// What a solid's mesh is made of, copied from the object on the main thread, so that a
// build's worker makes the mesh without touching the object or its graphics.
struct TkvPolSolidShape {
  enum TKind : uint8_t { skNone, skExtrude, skPolygon, skWall };
  TKind Kind = skNone;
  // Outline or polyline; null for an object without one.
  std::unique_ptr<TkvPoints> Outline;
  double Height = 0;
  std::optional<double> ZOffset;
  std::optional<bool> VerticalOpening;
  // Outlines of the removed volumes cut through in plan (extrusion with holes).
  std::vector<std::unique_ptr<TkvPoints>> ThroughCuts;

  // A copy of the points; null for none.
  static std::unique_ptr<TkvPoints> CopyPoints(const TkvPoints* points);
  void SetOutline(const TkvPoints* points) { Outline = CopyPoints(points); }
  // Leaves the mesh's command text and flags as they are, but the through-cuts.
  void Build(TkvPolSolidMesh& mesh) const;
};

class TkvPolSolidObject : public TkvGraphicObject {
public:
  explicit TkvPolSolidObject(TkvGraphicObject* owner = nullptr);
  ~TkvPolSolidObject() override;

  QString ClassName() const override { return QStringLiteral("TkvPolSolidObject"); }
  // The owner item's name; the base name without one.
  QString GetDisplayName() const override;
  // Also the counters, the mesh, the loaded triangles and faces and the engine model.
  void Clear() override;
  TkvPolSolidCounters Counters;
  void ResetCounters() { Counters = TkvPolSolidCounters(); }
  // The stored model's triangles (of the drawing's triangle table) and faces (of its face
  // table) that belong to the object; not owned. Shown and bounded instead of the mesh.
  std::vector<TkvPolDBTriangle*> Triangles;
  std::vector<TkvPolFace*> Faces;
  // Drops the mesh, the loaded triangles and faces.
  void ClearGeometry();
  // The triangles were replaced: views and volumes read them again.
  void GeometryChanged() { Changed(); }

  TkvPolSolidMesh& Mesh() { return *FMesh; }
  const TkvPolSolidMesh& Mesh() const { return *FMesh; }
  // No modelling and no loaded triangles.
  bool IsEmpty() const { return FMesh->IsEmpty() && Triangles.empty(); }

  // Pen, brush colour and its alpha, each set only when it differs, so that a rebuild of
  // an unchanged object signals nothing.
  void SetColours(quint32 pen, quint32 brush, quint8 alpha);
  void SetBrushColour(quint32 brush, quint8 alpha);

  TkvPolDBGItem* GetOwnerItem() const { return FOwnerItem; }
  // For an opening's solid, whether the opening stands vertically; copies take it over.
  bool GetVerticalOpening() const { return FMesh->VerticalOpening; }
  void SetVerticalOpening(bool value) { FMesh->VerticalOpening = value; }

protected:
  // Silver triangles, then the faces' outlines in white.
  void DoDraw(TkvScene* scene) override;
  bool CalcPointsBounds(TkvBounds& bounds) override;

  TkvPolDBGItem* FOwnerItem = nullptr;

private:
  std::unique_ptr<TkvPolSolidMesh> FMesh;
};

// The points of an item's graphic (its outline or polyline); null without them.
const TkvPoints* KvPolOutlineOf(TkvPolDBGItem* item);

class TkvPolOwnedSolidObject : public TkvPolSolidObject {
public:
  explicit TkvPolOwnedSolidObject(TkvPolDBGItem* item);
  ~TkvPolOwnedSolidObject() override;

  QString ClassName() const override { return QStringLiteral("TkvPolOwnedSolidObject"); }
  void BeforeDestruction() override;

  // Leaves the old item (which then has no solid) and becomes the new item's solid; a
  // solid the new item had before is freed, as the item owned it.
  void SetOwnerItem(TkvPolDBGItem* item);
};
