#pragma once
// The camera of the field model's 3D view: a perspective view with a fixed home orientation
// that frames the model and draws coordinate axes at the model's centre.

#include "graphics/objects/opengl/kv_oglview.h"

class TkvPolSceneView3D : public TkvOglViewPerspective {
public:
  explicit TkvPolSceneView3D(TkvHandlerOwner* owner = nullptr);

  static constexpr double DefaultAxisLength = 10.0;
  // Axis colours as the scene takes them (0x00BBGGRR): X blue, Y green, Z red.
  static constexpr quint32 AxisColorX = 0xFF0000;
  static constexpr quint32 AxisColorY = 0x008000;
  static constexpr quint32 AxisColorZ = 0x0000FF;

  static TkvQuaternion HomeRotation();

  // Stores the bounds, sizes the axes (half the largest extent, the default when that is not
  // positive) and fits the camera to them.
  void SetModelBounds(const TkvBounds& bounds);
  // Back to the home orientation; fitted to the stored bounds when there are any.
  void ResetCamera();

  const TkvBounds& GetModelBounds() const { return FModelBounds; }
  double GetAxisLength() const { return FAxisLength; }

  // The base's set-up, then the axes.
  void BeforePaint() override;

private:
  void DrawAxes();

  TkvBounds FModelBounds;
  double FAxisLength = DefaultAxisLength;
};
