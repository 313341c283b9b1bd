#include "models/field/ui/kv_polsceneview3d.h"

#include "graphics/engine/kv_scene.h"

#include <algorithm>
#include <cmath>

TkvQuaternion TkvPolSceneView3D::HomeRotation() {
  TkvQuaternion q;
  q.Set(-0.41f, 0.2f, 0.39f, 0.8f);
  return q;
}

TkvPolSceneView3D::TkvPolSceneView3D(TkvHandlerOwner* owner) : TkvOglViewPerspective(owner) {
  // The rotation maps the model into eye space, where the eye looks along -z with y up: its
  // third and second rows are the (negated) direction and the up in model space.
  TkvQuaternion q = HomeRotation();
  const double n = std::sqrt(double(q.X) * q.X + double(q.Y) * q.Y + double(q.Z) * q.Z + double(q.W) * q.W);
  q.Set(float(q.X / n), float(q.Y / n), float(q.Z / n), float(q.W / n));
  float m[16];
  q.ToMatrix(m);
  const TPoint3 direction(-m[2], -m[6], -m[10]);
  const TPoint3 up(m[1], m[5], m[9]);
  TkvOglCamera& camera = Camera();
  camera.SetOrientation(direction, up);
  camera.Save();
  camera.Reset();
}

void TkvPolSceneView3D::SetModelBounds(const TkvBounds& bounds) {
  FModelBounds = bounds;
  const double extent = std::max({bounds.Width(), bounds.Height(), bounds.Depth()}) / 2;
  FAxisLength = bounds.Empty || extent <= 0 ? DefaultAxisLength : extent;
  FitToBounds(bounds);
}

void TkvPolSceneView3D::ResetCamera() {
  TkvOglCamera& camera = Camera();
  if (FModelBounds.Empty) {
    // nothing to frame: only the home rotation, where the user has panned and zoomed to
    const TPoint3 target = camera.GetTarget();
    const double distance = camera.GetDistance();
    camera.Reset();
    camera.SetTarget(target);
    camera.SetDistance(distance);
  } else {
    camera.Reset();
    FitToBounds(FModelBounds);
  }
  if (TkvScene* scene = GetScene()) scene->Redraw(false);
}

void TkvPolSceneView3D::BeforePaint() {
  TkvOglViewPerspective::BeforePaint();
  DrawAxes();
}

void TkvPolSceneView3D::DrawAxes() {
  TkvScene* scene = GetScene();
  if (!scene) return;
  const TPoint3 centre = -GetModelOffset();
  const double l = FAxisLength;
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1.0);
  scene->SetPenColorOpaque(AxisColorX);
  scene->DrawLine(centre, centre + TPoint3(l, 0, 0));
  scene->SetPenColorOpaque(AxisColorY);
  scene->DrawLine(centre, centre + TPoint3(0, l, 0));
  scene->SetPenColorOpaque(AxisColorZ);
  scene->DrawLine(centre, centre + TPoint3(0, 0, l));
}
