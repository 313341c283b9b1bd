#pragma once
// Draws the drawing's fire plane: an outline (free-form or a rectangle), then the fire
// point picked inside it, then the plane's dialog. The drawing has one fire plane: an
// existing one is redrawn, and keeps its old outline when the dialog is cancelled.

#include "models/field/ui/kv_polmapcommands.h"

class TkvPolAddFirePlaneCommand : public TkvPolPolylineCommand {
public:
  explicit TkvPolAddFirePlaneCommand(TkvSceneWindow* window = nullptr);

  bool GetRectMode() const { return FRectMode; }
  void SetRectMode(bool value) { FRectMode = value; }
  bool GetPickingFirePoint() const { return FPicking; }
  const TPoint3& GetFirePoint() const { return FFirePoint; }

  void DoKeyDown() override;
  void MouseDown() override;
  void MouseMove() override;
  void DrawPreview(TkvScene* scene) override;
  void OutlineDone(const std::vector<TPoint3>& points) override;

private:
  void StartPicking();
  void SetRectangle(const TPoint3& cursor);

  bool FPicking = false;
  bool FRectMode = false;
  TPoint3 FFirePoint;
  bool FRectStarted = false;
  TPoint3 FFirstCorner;
};
