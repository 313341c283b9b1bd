/*
 * Draws the fire point's cone and the detectors' symbols in the 3D scene. The bodies come from one
 * installed painter, held in an atomic pointer; each drawing reads it once and leaves the body out
 * when there is none. Two scope guards restore the scene's matrix and switch blending off again,
 * also when a painter call raises.
 */
#include "models/field/drawing/kv_polbodies.h"

#include "graphics/engine/kv_scene.h"
#include "models/field/drawing/kv_polsensors.h"

#include <atomic>

namespace {

std::atomic<IkvPolBodyPainter*> GBodyPainter{nullptr};

// Pushed on construction, popped however the body's drawing ends.
class TkvPolPushedMatrix {
public:
  explicit TkvPolPushedMatrix(TkvScene* scene) : FScene(scene) { FScene->PushMatrix(); }
  ~TkvPolPushedMatrix() { FScene->PopMatrix(); }
  TkvPolPushedMatrix(const TkvPolPushedMatrix&) = delete;
  TkvPolPushedMatrix& operator=(const TkvPolPushedMatrix&) = delete;

private:
  TkvScene* FScene;
};

// Ends with blending off whatever it was before, so it must not be nested.
class TkvPolBlending {
public:
  explicit TkvPolBlending(TkvScene* scene) : FScene(scene) { FScene->SetBlending(true); }
  ~TkvPolBlending() { FScene->SetBlending(false); }
  TkvPolBlending(const TkvPolBlending&) = delete;
  TkvPolBlending& operator=(const TkvPolBlending&) = delete;

private:
  TkvScene* FScene;
};

}  // namespace

void KvPolSetBodyPainter(IkvPolBodyPainter* painter) { GBodyPainter.store(painter); }

IkvPolBodyPainter* KvPolBodyPainter() { return GBodyPainter.load(); }

void DrawFirePointSolid(TkvScene* scene, const TPoint3& point) {
  IkvPolBodyPainter* painter = KvPolBodyPainter();
  if (!scene || !painter) return;
  scene->SetBrushColorOpaque(0x0000FF);
  TkvPolPushedMatrix matrix(scene);
  scene->Translate(point.X, point.Y, point.Z);
  painter->FirePointBody(scene);
}

void TkvPolFirePlaneSolidObject::DoDraw(TkvScene* scene) {
  TkvPolOwnedSolidObject::DoDraw(scene);
  DrawFirePointSolid(scene, FirePoint);
}

void TkvPolSensorGraphic3D::DoDraw(TkvScene* scene) {
  IkvPolBodyPainter* painter = KvPolBodyPainter();
  auto* sensor = dynamic_cast<TkvPolSensor*>(GetOwnerItem());
  if (!painter || !sensor) return;
  const TPoint3 p = sensor->GetPosition();
  const double r = HalfSize;
  TkvPolBlending blending(scene);
  TkvPolPushedMatrix matrix(scene);
  // Half the body's size down, so its top touches the point: with a point at height 3 and r = 0.15
  // the centre is at 2.85 and the body reaches from 2.7 to 3.
  scene->Translate(p.X, p.Y, p.Z - r);
  if (sensor->IsHeatSensor()) {
    scene->SetBrushColorAlpha(0x0000FF, 200);
    painter->Sphere(scene, r);
  } else {
    scene->SetBrushColorAlpha(0x008000, 200);
    painter->Cube(scene, 2 * r);
  }
}
