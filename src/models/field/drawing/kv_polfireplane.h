#pragma once
// The fire plane: the flat area where the fire burns, at a height above its room's floor
// that the calculation keeps (flame_height). A drawing has at most one; it belongs to no
// table. The plane keeps the height and its own level in step: moved by the user it
// changes the height, linked to a room it takes the height.

#include "models/field/drawing/kv_polkinds.h"

#include <QString>

#include <memory>
#include <vector>

class TkvTriangle;

class TkvPolFirePlane : public TkvPolRoomLinkedItem {
public:
  // Raises without a drawing; otherwise registers with it (freeing the previous plane)
  // and invalidates its 3D model.
  explicit TkvPolFirePlane(TkvPolMap* map);
  ~TkvPolFirePlane() override;

  QString GetDisplayName() const override;
  // The plane has no name of its own.
  QString GetName() const override { return QString(); }
  void SetName(const QString& /*name*/) override {}
  // The fire point's vertex goes too.
  void ClearID() override;
  TkvGraphicObject* CreateGraphic() override;
  // A move by the user: the calculation's flame height follows.
  void DoReadGraphic() override;
  // Linked to its room: the plane goes to the stored height above it.
  void LinkAdded(TkvPolDBGItem* target) override;
  // The flat outline, red; a fire plane's solid takes the fire point at the plane's level.
  void DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) override;


  TkvPolMap* GetOwnerMap() const { return FOwnerMap; }
  // True while the plane moves itself.
  bool IsAdjusting() const { return FAdjusting; }
  // Runs f as the plane's own move: what f moves changes no flame height.
  template <class F>
  void Adjusting(F&& f) {
    const bool was = FAdjusting;
    FAdjusting = true;
    try {
      f();
    } catch (...) {
      FAdjusting = was;
      throw;
    }
    FAdjusting = was;
  }

  // room may be null (unlinks); with a room and a height the plane goes height above it.
  void SetRoom(TkvPolDBGItem* room, const kvDouble& height);
  // Above the room, or above the current floor without one.
  void SetHeightAboveRoom(double height);
  // Appends the boundary of the triangles' union, each vertex's z raised by height, to the
  // outline (meant for an empty one). One triangle gives its own three points.
  void SetOutlineFromTriangles(const std::vector<TkvTriangle*>& triangles, double height);

  // Where the fire starts; z is the plane's level after the plane or the calculation last
  // moved it.
  TPoint3 FirePoint;
  // The vertex the last 2D collection made for the fire point.
  QString FirePointVertexID;
  // The outline's and the 3D triangles' links, without object column (every link is the
  // plane's); owned.
  TkvPolVertexLinkTable* GetVertexLinks() const { return FVertexLinks.get(); }
  TkvPolTriangleLinkTable* GetTriangleLinks() const { return FTriangleLinks.get(); }

protected:
  // A fire plane's solid with the fire point.
  TkvPolOwnedSolidObject* CreateSolid() override;

private:
  friend class TkvPolMap;
  // Moves the plane to the level with adjusting on; the fire point follows.
  void MoveTo(double level);

  TkvPolMap* FOwnerMap;
  bool FAdjusting = false;
  std::unique_ptr<TkvPolVertexLinkTable> FVertexLinks;
  std::unique_ptr<TkvPolTriangleLinkTable> FTriangleLinks;
};
