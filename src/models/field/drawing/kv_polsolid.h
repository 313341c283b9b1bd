#pragma once
// The 3D solid of a drawing object. An object owns its solid and the solid knows its
// object; either side may go first and the other is left without a dangling pointer.
// The mesh itself (vertices, triangles, faces) and its building come with the modeller.

#include "graphics/engine/kv_graphicobject.h"

#include <vector>

class TkvPolDBGItem;
class TkvPolDBTriangle;
class TkvPolFace;

class TkvPolSolidObject : public TkvGraphicObject {
public:
  explicit TkvPolSolidObject(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvPolSolidObject"); }
  // The owner item's name; the base name without one.
  QString GetDisplayName() const override;
  // Also drops the loaded triangles and faces.
  void Clear() override;
  // The stored model's triangles (of the drawing's triangle table) and faces (of its face
  // table) that belong to the object; not owned.
  std::vector<TkvPolDBTriangle*> Triangles;
  std::vector<TkvPolFace*> Faces;
  // Drops the loaded triangles and faces.
  void ClearGeometry();
  // The triangles were replaced: views and volumes read them again.
  void GeometryChanged() { Changed(); }

  TkvPolDBGItem* GetOwnerItem() const { return FOwnerItem; }
  // For an opening's solid, whether the opening stands vertically; copies take it over.
  bool GetVerticalOpening() const { return FVerticalOpening; }
  void SetVerticalOpening(bool value) { FVerticalOpening = value; }

protected:
  TkvPolDBGItem* FOwnerItem = nullptr;

private:
  bool FVerticalOpening = true;
};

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
