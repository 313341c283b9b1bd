#pragma once
// Draws the drawing's fire plane: an outline (free-form or a rectangle), then the fire
// point picked inside it, then the plane's dialog. The drawing has one fire plane: an
// existing one is redrawn, and keeps its old outline when the dialog is cancelled.

#include "models/field/ui/kv_polmapcommands.h"

#include <functional>

class TkvPolFirePlane;
class TkvPolMap;

// Runs edit (true when it changed the plane) as one undo step of the drawing's history
// holding all that the plane's dialog may change: outline, level, fire point, room and the
// calculation's flame height. Returns what edit returned.
bool KvPolEditFirePlaneAsOneStep(TkvPolMap* drawing, TkvPolFirePlane* plane, const std::function<bool()>& edit);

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
