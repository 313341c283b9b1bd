#pragma once
// Measuring on a drawing: clicked points shown as a polyline with a rubber segment to the
// cursor, and the distance between two points in a dialog whose value can go to the
// clipboard. Nothing is added to the drawing or recorded.

#include "graphics/objects/gui/kv_graphiccommands.h"

class TkvCommandMeasurement : public TkvGraphicCommand {
public:
  explicit TkvCommandMeasurement(TkvSceneWindow* window = nullptr);

  // 0: collect until Escape.
  qint32 PointLimit = 0;

  void MouseDown() override;
  void DrawPreview(TkvScene* scene) override;
};

class TkvCommandDistance : public TkvCommandMeasurement {
public:
  explicit TkvCommandDistance(TkvSceneWindow* window = nullptr);
  void DoComplete() override;
};
