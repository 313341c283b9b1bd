#pragma once
// The view of a scene: how the visible area is projected. Concrete views (the plan and
// perspective views of the OpenGL scenes) set their projection when the view changes.
// A view is an input handler so that 3D views can react to the mouse.

#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_inputhandler.h"

class TkvScene;

class TkvSceneView : public TkvInputHandler {
public:
  explicit TkvSceneView(TkvHandlerOwner* owner = nullptr);
  // Detaches; the scene's own view also clears the scene's reference to it.
  ~TkvSceneView() override;

  // The view changed (size, extents or centre).
  virtual void UpdateProjection() {}
  // Right before the scene paints.
  virtual void BeforePaint() {}
  // Around the content, called by concrete scenes.
  virtual void AfterDraw() {}
  virtual void BeforeDraw() {}
  virtual void ZoomToBounds(const TkvBounds& /*bounds*/) {}

  TkvScene* GetScene() const { return FScene; }
  // Leaves the old scene (which drops it as its view) and becomes the new one's view.
  void SetScene(TkvScene* scene);
  // The scene's UpdateView.
  void Refresh();
  TkvScene* GetOwnerScene() const { return FOwnerScene; }

  double GetWheelStep() const { return FWheelStep; }
  void SetWheelStep(double step) { FWheelStep = step; }

private:
  friend class TkvScene;

  TkvScene* FOwnerScene = nullptr;
  TkvScene* FScene = nullptr;
  double FWheelStep = 0.1;
};
