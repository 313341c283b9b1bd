#pragma once
// Small bodies of the 3D view: the fire point's cone (of the fire plane's solid and of the
// free volume) and the detectors' symbols. The drawing library is display-free: the bodies
// themselves come from a painter that the graphic library installs; without one only the
// meshes are drawn.

#include "graphics/engine/kv_geometry.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polsolid.h"

class TkvPolFirePlane;
class TkvPolSensor;
class TkvScene;

// Draws at the scene's current origin, in the scene's current brush.
class IkvPolBodyPainter {
public:
  virtual ~IkvPolBodyPainter() = default;
  // Cone of base radius 0.2 and height 0.8 standing on the origin.
  virtual void FirePointBody(TkvScene* scene) = 0;
  virtual void Sphere(TkvScene* scene, double radius) = 0;
  // Centred on the origin.
  virtual void Cube(TkvScene* scene, double edge) = 0;
  virtual void SetDepthTest(TkvScene* scene, bool on) = 0;
};

// Installed once on the main thread, before any drawing; null removes it. Not owned.
void KvPolSetBodyPainter(IkvPolBodyPainter* painter);
IkvPolBodyPainter* KvPolBodyPainter();

// The fire-point body at a point: red, opaque; the matrix is restored also when drawing
// fails.
void DrawFirePointSolid(TkvScene* scene, const TPoint3& point);

// The fire plane's solid: its mesh, then the fire point's body.
class TkvPolFirePlaneSolidObject : public TkvPolOwnedSolidObject {
public:
  explicit TkvPolFirePlaneSolidObject(TkvPolDBGItem* item) : TkvPolOwnedSolidObject(item) {}

  QString ClassName() const override { return QStringLiteral("TkvPolFirePlaneSolidObject"); }
  // Zero until the fire plane builds the solid.
  TPoint3 FirePoint;

protected:
  void DoDraw(TkvScene* scene) override;
};

// A detector's symbol, hanging below its point: a red ball for a heat detector, a green
// cube for a smoke detector, both translucent.
class TkvPolSensorGraphic3D : public TkvPolGraphic3D {
public:
  explicit TkvPolSensorGraphic3D(TkvPolDBGItem* sensor) : TkvPolGraphic3D(sensor) {}

  QString ClassName() const override { return QStringLiteral("TkvPolSensorGraphic3D"); }
  // Half the size of the body.
  double HalfSize = 0.15;

protected:
  void DoDraw(TkvScene* scene) override;
};
