#include "models/field/ui/kv_polsceneview3d.h"

#include "graphics/engine/kv_scene.h"

#include <algorithm>
#include <cmath>

namespace kv_polsceneview3d_impl {

double DotOf(const TPoint3& a, const TPoint3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

double AngleBetween(const TPoint3& a, const TPoint3& b) {
  const double la = a.Length(), lb = b.Length();
  if (la == 0 || lb == 0) return 0;
  return std::acos(std::clamp(DotOf(a, b) / (la * lb), -1.0, 1.0)) * 180 / M_PI;
}

// One turn by the angle that closes the gap measured by gap(); the camera's turns have their
// own sense, so the other sense is taken when the first one widens the gap.
template <class Turn, class Gap>
void CloseGap(Turn turn, Gap gap) {
  const double angle = gap();
  if (angle < 1e-9) return;
  turn(angle);
  if (gap() > angle / 2) turn(-2 * angle);
}

// The camera turned (by its own yaw, pitch and roll) to look along direction with the given up.
void TurnCamera(TkvOglCamera& camera, const TPoint3& direction, const TPoint3& up) {
  const auto flat = [&] {
    const TPoint3& u = camera.GetUp();
    return direction - u * DotOf(direction, u);
  };
  if (flat().Length() > 1e-9) {
    const TPoint3 target = flat();
    CloseGap([&](double a) { camera.Yaw(a); }, [&] { return AngleBetween(camera.GetDirection(), target); });
  }
  CloseGap([&](double a) { camera.Pitch(a); }, [&] { return AngleBetween(camera.GetDirection(), direction); });
  CloseGap([&](double a) { camera.Roll(a); }, [&] { return AngleBetween(camera.GetUp(), up); });
}

}  // namespace kv_polsceneview3d_impl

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
  kv_polsceneview3d_impl::TurnCamera(camera, direction, up);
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
