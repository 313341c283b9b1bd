#pragma once
// Detectors and underlays put on the field-model drawing by the mouse.

#include <QMenu>  // the scene window keeps its menu in a QPointer

#include "graphics/objects/db/gui/kv_dbimagecommand.h"
#include "models/field/ui/kv_polmapcommands.h"

class TkvPolMap;

// One detector under the ceiling at a left click, then the command ends.
class TkvPolAddSensorCommand : public TkvPolMapCommand {
public:
  // heat false: a smoke detector.
  explicit TkvPolAddSensorCommand(bool heat, TkvSceneWindow* window = nullptr);

  bool GetHeat() const { return FHeat; }

  void MouseDown() override;

private:
  bool FHeat;
};

// Places an underlay on the current floor's level. A null drawing raises. The row of the
// image it is given is one undo step once placed (its add recorded in the row's history, the
// caller's own add record dropped) and none when cancelled (the row freed unrecorded).
class TkvPolAddImageCommand : public TkvCommandAddDBImage {
public:
  explicit TkvPolAddImageCommand(TkvPolMap* drawing, TkvSceneWindow* window = nullptr);
  // An image still held goes through this class's FreeImage (the base's would record).
  ~TkvPolAddImageCommand() override;

  TkvPolMap* GetDrawing() const;

  void MouseDown() override;
  void MouseMove() override;
  void FreeImage(TkvImage* image) override;

private:
  void LevelCursor();
  // The placed image's row as one undo step of its table's history.
  static void RecordPlaced(TkvImage* image);

  TkvWeakRef<TkvGraphicObject> FDrawing;
};
