#pragma once
// The views of the OpenGL scenes: the plan view every OpenGL scene makes and the
// perspective view with a look-at camera that the user turns, pans and zooms.

#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_sceneview.h"

class TkvOGLScene;

// --- TkvOglCustomView

class TkvOglCustomView : public TkvSceneView {
public:
  explicit TkvOglCustomView(TkvHandlerOwner* owner = nullptr);

  // The bound OpenGL scene (its context is made current around each GL step). Raises when
  // the view has no scene or the scene is not an OpenGL one.
  TkvOGLScene* OGLScene() const;
  // Identity modelview.
  void BeforePaint() override;
  // Window points (x, y from the top, z the window depth) to scene points, in place.
  void UnProject(TPoint3* const* points, int count);
};

// --- TkvOglViewXY

// Orthographic over the scene's visible area; the depth range is wide (±1e6) so objects
// with a large z stay visible in plan.
class TkvOglViewXY : public TkvOglCustomView {
public:
  explicit TkvOglViewXY(TkvHandlerOwner* owner = nullptr) : TkvOglCustomView(owner) {}

  static constexpr double DepthRange = 1000000.0;

  void UpdateProjection() override;
};

// --- TkvOglCamera

// A look-at camera: eye = target - direction × distance after every operation. Angles in
// degrees.
class TkvOglCamera {
public:
  TkvOglCamera();

  double GetDistance() const { return FDistance; }
  const TPoint3& GetDirection() const { return FDirection; }
  const TPoint3& GetUp() const { return FUp; }
  const TPoint3& GetSide() const { return FSide; }
  const TPoint3& GetTarget() const { return FTarget; }
  const TPoint3& GetEye() const { return FEye; }

  // The current camera becomes the one Reset returns to.
  void Save();
  // The saved camera, looking at the origin.
  void Reset();
  // Below 1 becomes 1.
  void SetDistance(double distance);
  void SetTarget(const TPoint3& target);
  // Looks along direction with up, made square to it; the target stays.
  void SetOrientation(const TPoint3& direction, const TPoint3& up);
  void PanBy(const TPoint3& offset);
  void MoveForward(double step);
  void MoveSide(double step);
  void MoveUp(double step);
  void Yaw(double angle);
  void Roll(double angle);
  void Pitch(double angle);
  // The eye circles the target: a about the side axis, b about the up axis.
  void Orbit(double a, double b);

private:
  void UpdateSide();
  void UpdateEye() { FEye = FTarget - FDirection * FDistance; }

  double FDistance = 50;
  TPoint3 FDirection{0, 0, -1};
  TPoint3 FUp{0, 1, 0};
  TPoint3 FSide{1, 0, 0};
  double FSavedDistance = 50;
  TPoint3 FSavedDirection{0, 0, -1};
  TPoint3 FSavedUp{0, 1, 0};
  TPoint3 FSavedSide{1, 0, 0};
  TPoint3 FTarget;
  TPoint3 FEye;
};

// --- TkvOglViewPerspective

class TkvOglViewPerspective : public TkvOglCustomView {
public:
  explicit TkvOglViewPerspective(TkvHandlerOwner* owner = nullptr);

  TkvOglCamera& Camera() { return FCamera; }
  double GetFieldOfView() const { return FFieldOfView; }
  double GetNearPlane() const { return FNear; }
  double GetFarPlane() const { return FFar; }
  // Minus the centre of the last fitted bounds.
  const TPoint3& GetModelOffset() const { return FModelOffset; }
  bool GetRotating() const { return FRotating; }
  bool GetPanning() const { return FPanning; }

  void UpdateProjection() override { ApplyProjection(true); }
  void ApplyProjection(bool withCamera);
  // Looks at the centre from 1.5 × r × cot(fov / 2), r half the largest extent.
  void ZoomToBounds(const TkvBounds& bounds) override;
  void FitToBounds(const TkvBounds& bounds) { ZoomToBounds(bounds); }

  void DoKeyDown() override;
  void DoMouseDown() override;
  void DoMouseUp() override;
  void DoMouseMove() override;
  // n = WheelSteps notches: distance - step × n × (2 with Ctrl, × 4 with Shift), not below 1.
  bool DoMouseWheel() override;

private:
  void RequestRedraw();

  TkvOglCamera FCamera;
  double FFieldOfView = 40;
  double FNear = 1.0;
  double FFar = 10000.0;
  bool FRotating = false;
  bool FPanning = false;
  TPoint3 FRotateAnchor;
  TPoint3 FPanAnchor;
  TPoint3 FModelOffset;
};
