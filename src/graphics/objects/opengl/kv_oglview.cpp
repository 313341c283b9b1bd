/*
 * Loads the plan and perspective projections into OpenGL and turns keys, mouse and wheel into
 * movements of a look-at camera. The input handlers change the camera and ask the scene to redraw;
 * ApplyProjection then takes eye, target and up from it. The camera transform goes into the
 * projection matrix and a paint starts with an identity modelview, so UnProject needs the
 * projection of the same view loaded beforehand. The GL steps run under a TkvGLCurrent and do
 * nothing when it is not active.
 */
#include "graphics/objects/opengl/kv_oglview.h"

#include "graphics/engine/kv_matrix3d.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "platform/sysutils.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

const char* const KErrNeedScene = "Для объекта вида требуется сцена";

// Virtual-key codes of the camera keys.
enum : quint16 {
  VkLeft = 0x25,
  VkUp = 0x26,
  VkRight = 0x27,
  VkDown = 0x28,
  VkA = 0x41,
  VkD = 0x44,
  VkE = 0x45,
  VkF = 0x46,
  VkQ = 0x51,
  VkR = 0x52,
  VkS = 0x53,
  VkW = 0x57,
};

// Works on copies: the axis is brought to unit length for the rotation matrix, and the caller's
// vectors stay as they were.
TPoint3 RotatedAbout(const TPoint3& v, double angle, TPoint3 axis) {
  axis.Normalize();
  TkvMatrix3D m;
  m.Rotate(angle, axis.X, axis.Y, axis.Z);
  TPoint3 out = v;
  m.TransformPoint(out);
  return out;
}

TPoint3 Normalized(TPoint3 v) {
  v.Normalize();
  return v;
}

TPoint3 CrossOf(const TPoint3& a, const TPoint3& b) {
  TPoint3 out;
  out.Cross(a, b);
  return out;
}

// The Ctrl (×2) and Shift (×4) factor of keyboard and wheel steps.
double StepFactor(TShiftState shift) {
  // The factors multiply, so Ctrl and Shift together give 8.
  double factor = 1;
  if (shift & ssCtrl) factor *= 2;
  if (shift & ssShift) factor *= 4;
  return factor;
}

}  // namespace

// --- TkvOglCustomView

TkvOglCustomView::TkvOglCustomView(TkvHandlerOwner* owner) : TkvSceneView(owner) {}

TkvOGLScene* TkvOglCustomView::OGLScene() const {
  // The cast of a null scene is null as well, so one test covers both a missing scene and one of
  // another kind.
  auto* scene = dynamic_cast<TkvOGLScene*>(GetScene());
  if (!scene) throw Exception(QString::fromUtf8(KErrNeedScene) + QStringLiteral("TkvOGLScene"));
  return scene;
}

void TkvOglCustomView::BeforePaint() {
  TkvGLCurrent current(OGLScene());
  if (!current.IsActive()) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Uses the matrices and viewport loaded at the moment of the call. GL counts y from the bottom,
// hence the subtraction: with a viewport 600 high and a scale of 1, y = 100 becomes 500. Null
// entries are skipped, and a point that cannot be unprojected keeps its window coordinates.
void TkvOglCustomView::UnProject(TPoint3* const* points, int count) {
  if (!points || count <= 0) return;
  TkvGLCurrent current(OGLScene());
  if (!current.IsActive()) return;
  GLdouble model[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const QPointF scale = OGLScene()->GLPixelScale(viewport);
  for (int i = 0; i < count; ++i) {
    TPoint3* p = points[i];
    if (!p) continue;
    GLdouble x = 0, y = 0, z = 0;
    if (gluUnProject(p->X * scale.x(), viewport[3] - p->Y * scale.y(), p->Z, model, projection, viewport, &x, &y, &z) ==
        GL_TRUE)
      *p = {x, y, z};
  }
}

// --- TkvOglViewXY

void TkvOglViewXY::UpdateProjection() {
  TkvOGLScene* scene = OGLScene();
  TkvGLCurrent current(scene);
  if (!current.IsActive()) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const QSize viewport = scene->GLViewportSize();
  glViewport(0, 0, viewport.width(), viewport.height());
  const TPoint3& a = scene->GetVisibleMin();
  const TPoint3& b = scene->GetVisibleMax();
  glOrtho(a.X, b.X, a.Y, b.Y, -DepthRange, DepthRange);
  // Without the depth test the drawing order decides in plan: what is drawn later covers what is
  // below it, whatever its z.
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);
}

// --- TkvOglCamera

TkvOglCamera::TkvOglCamera() {
  // The start is a level look along -Y with Z up, swung 45 degrees about both axes. Save comes
  // after Orbit so that Reset returns to this oblique view until another Save.
  FDirection = {0, -1, 0};
  FUp = {0, 0, 1};
  UpdateSide();
  Orbit(45, 45);
  Save();
  UpdateEye();
}

void TkvOglCamera::Save() {
  // Target and eye are left out: Reset sets the target to the origin and derives the eye from it.
  FSavedDistance = FDistance;
  FSavedDirection = FDirection;
  FSavedUp = FUp;
  FSavedSide = FSide;
}

void TkvOglCamera::Reset() {
  FDistance = FSavedDistance;
  FDirection = FSavedDirection;
  FUp = FSavedUp;
  FSide = FSavedSide;
  FTarget = TPoint3();
  UpdateEye();
}

// Side comes from up and direction here, and Pitch and Orbit get up back from direction and side.
// The operand orders belong together: swapping one of them alone would turn up over.
void TkvOglCamera::UpdateSide() { FSide = Normalized(CrossOf(FUp, FDirection)); }

// Direction is normalised first because the projection onto it assumes unit length. Subtracting
// up's part along direction leaves the square part: direction (0, 0, -1) and up (0, 1, 1) give up
// (0, 1, 0). The two must not be parallel, or nothing is left of up.
void TkvOglCamera::SetOrientation(const TPoint3& direction, const TPoint3& up) {
  FDirection = Normalized(direction);
  FUp = Normalized(up - FDirection * (up.X * FDirection.X + up.Y * FDirection.Y + up.Z * FDirection.Z));
  UpdateSide();
  UpdateEye();
}

void TkvOglCamera::SetDistance(double distance) {
  distance = std::max(distance, 1.0);
  if (distance == FDistance) return;
  FDistance = distance;
  UpdateEye();
}

void TkvOglCamera::SetTarget(const TPoint3& target) {
  if (target == FTarget) return;
  FTarget = target;
  UpdateEye();
}

void TkvOglCamera::PanBy(const TPoint3& offset) {
  if (offset.IsZero()) return;
  FTarget += offset;
  UpdateEye();
}

// The eye steps first and the target is set ahead of it again, so the distance stays the same and
// later orbits turn about the new target.
void TkvOglCamera::MoveForward(double step) {
  if (FDistance == 0) return;
  FEye += FDirection * step;
  FTarget = FEye + FDirection * FDistance;
}

// Eye and target shift by the same vector, which keeps eye = target - direction × distance without
// UpdateEye.
void TkvOglCamera::MoveSide(double step) {
  if (step == 0) return;
  FEye += FSide * step;
  FTarget += FSide * step;
}

void TkvOglCamera::MoveUp(double step) {
  if (step == 0) return;
  FEye += FUp * step;
  FTarget += FUp * step;
}

// Turns the head in place: the eye stays and the target swings round it. Up is the axis and does
// not change, but side has to follow the new direction.
void TkvOglCamera::Yaw(double angle) {
  if (angle == 0) return;
  FDirection = RotatedAbout(FDirection, angle, FUp);
  FTarget = FEye + FDirection * FDistance;
  UpdateSide();
}

void TkvOglCamera::Roll(double angle) {
  if (angle == 0) return;
  FUp = RotatedAbout(FUp, angle, FDirection);
  UpdateSide();
}

// Unlike Yaw, this keeps the target and moves the eye round it. The rotated vector is the one from
// target to eye, negated back into a direction. Side is the axis, so it stays and serves to
// rebuild up.
void TkvOglCamera::Pitch(double angle) {
  if (angle == 0) return;
  FDirection = -RotatedAbout(-FDirection, angle, FSide);
  UpdateEye();
  FUp = Normalized(CrossOf(FDirection, FSide));
}

// The turn about up comes first and renews side, because the tilt then uses that new side as its
// axis. Both axes are the camera's own, not the scene's Z, and there is no stop at the poles.
void TkvOglCamera::Orbit(double a, double b) {
  if (a == 0 && b == 0) return;
  if (b != 0) {
    FDirection = -RotatedAbout(-FDirection, b, FUp);
    UpdateSide();
  }
  if (a != 0) {
    FDirection = -RotatedAbout(-FDirection, a, FSide);
    FUp = Normalized(CrossOf(FDirection, FSide));
  }
  UpdateEye();
}

// --- TkvOglViewPerspective

TkvOglViewPerspective::TkvOglViewPerspective(TkvHandlerOwner* owner) : TkvOglCustomView(owner) { SetWheelStep(1.0); }

void TkvOglViewPerspective::ApplyProjection(bool withCamera) {
  TkvOGLScene* scene = OGLScene();
  TkvGLCurrent current(scene);
  if (!current.IsActive()) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // The plan view switches the depth test off, so it is switched on again with the projection.
  glEnable(GL_DEPTH_TEST);
  const QSize viewport = scene->GLViewportSize();
  glViewport(0, 0, viewport.width(), viewport.height());
  gluPerspective(FFieldOfView, scene->GetAspect(), FNear, FFar);
  if (withCamera) {
    const TPoint3& e = FCamera.GetEye();
    const TPoint3& t = FCamera.GetTarget();
    const TPoint3& u = FCamera.GetUp();
    gluLookAt(e.X, e.Y, e.Z, t.X, t.Y, t.Z, u.X, u.Y, u.Z);
  }
  glMatrixMode(GL_MODELVIEW);
}

void TkvOglViewPerspective::ZoomToBounds(const TkvBounds& bounds) {
  const TPoint3 centre = (bounds.Min + bounds.Max) / 2;
  FModelOffset = -centre;
  FCamera.SetTarget(centre);
  // r / s is the distance at which a sphere of radius r touches the view cone, and the root turns
  // it into r × cot(fov / 2). An extent of 20 at 40 degrees gives r = 10, a root of about 27.5 and
  // a distance of about 41.2. Bounds of no extent keep the present distance.
  const double r = std::max({bounds.Max.X - bounds.Min.X, bounds.Max.Y - bounds.Min.Y, bounds.Max.Z - bounds.Min.Z}) / 2;
  const double s = std::sin(FFieldOfView / 2 * M_PI / 180);
  if (s != 0 && r != 0) FCamera.SetDistance(std::min(1.5 * std::sqrt((r / s) * (r / s) - r * r), FFar));
  RequestRedraw();
}

void TkvOglViewPerspective::RequestRedraw() {
  if (TkvScene* scene = GetScene()) scene->Redraw(false);
}

// Moves scale with the wheel step, Ctrl and Shift; the turning angles are fixed degrees per key
// press. Other keys leave before the redraw.
void TkvOglViewPerspective::DoKeyDown() {
  const double step = GetWheelStep() * StepFactor(Shift);
  double forward = 0, side = 0, up = 0, yaw = 0, roll = 0, pitch = 0;
  switch (Key) {
    case VkLeft: yaw = 5; break;
    case VkRight: yaw = -5; break;
    case VkUp: pitch = -2; break;
    case VkDown: pitch = 2; break;
    case VkW: forward = step; break;
    case VkS: forward = -step; break;
    case VkA: side = step; break;
    case VkD: side = -step; break;
    case VkR: up = step; break;
    case VkF: up = -step; break;
    case VkQ: roll = 2; break;
    case VkE: roll = -2; break;
    default: return;
  }
  if (forward != 0) FCamera.MoveForward(forward);
  if (side != 0) FCamera.MoveSide(side);
  if (up != 0) FCamera.MoveUp(up);
  if (yaw != 0) FCamera.Yaw(yaw);
  if (roll != 0) FCamera.Roll(roll);
  if (pitch != 0) FCamera.Pitch(pitch);
  RequestRedraw();
}

void TkvOglViewPerspective::DoMouseDown() {
  const TPoint3 at(MousePos.x(), MousePos.y(), 0);
  if (Button == mbLeft) {
    FRotating = true;
    FRotateAnchor = at;
  } else if (Button == mbMiddle) {
    FPanning = true;
    FPanAnchor = at;
  }
}

void TkvOglViewPerspective::DoMouseUp() {
  if (Button == mbLeft)
    FRotating = false;
  else if (Button == mbMiddle)
    FPanning = false;
}

void TkvOglViewPerspective::DoMouseMove() {
  if (!FRotating && !FPanning) return;
  TkvScene* scene = GetScene();
  if (!scene) return;
  const TPoint3 at(MousePos.x(), MousePos.y(), 0);
  if (FRotating) {
    const double dx = at.X - FRotateAnchor.X, dy = at.Y - FRotateAnchor.Y;
    FRotateAnchor = at;
    // A drag across the whole window is a full turn: 80 pixels right in a window 800 wide orbit by
    // -36 degrees about up. The test keeps a window without size from dividing by zero.
    if (scene->GetWidth() > 0 && scene->GetHeight() > 0)
      FCamera.Orbit(dy / scene->GetHeight() * 360, -dx / scene->GetWidth() * 360);
  }
  if (FPanning) {
    // Both points get the same window depth, so their difference runs parallel to the screen and
    // the target does not come nearer. With the default planes a distance of 50 gives k of about
    // 0.005.
    const double k = FCamera.GetDistance() / (FFar - FNear);
    TPoint3 anchor(FPanAnchor.X, FPanAnchor.Y, k), current(at.X, at.Y, k);
    TPoint3* points[2] = {&anchor, &current};
    // Loaded afresh because the rotation above may have just moved the camera, and UnProject reads
    // whatever projection GL holds.
    ApplyProjection(true);
    UnProject(points, 2);
    FCamera.PanBy(anchor - current);
    // The anchor is kept in window pixels and moves along, so the next move pans by its own share
    // only.
    FPanAnchor = at;
  }
  RequestRedraw();
}

bool TkvOglViewPerspective::DoMouseWheel() {
  const double n = WheelSteps;
  if (n == 0) return false;
  // Positive steps bring the eye closer: from 50, one step of 1 with Shift gives 46. At the limit
  // of 1 the call still returns true, but nothing is redrawn.
  const double distance = std::max(FCamera.GetDistance() - GetWheelStep() * n * StepFactor(Shift), 1.0);
  if (distance != FCamera.GetDistance()) {
    FCamera.SetDistance(distance);
    RequestRedraw();
  }
  return true;
}
