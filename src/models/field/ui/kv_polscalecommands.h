#pragma once
// Zero point and scaling of a field-model drawing applied object by object, so that one
// floor can be moved or scaled without the others; and the drawing's element scales
// (hatching, fire point, ventilation sign) adjusted by a drawn segment.

#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/gui/kv_transformcommands.h"

class TkvPolMap;
class TkvPolMapSettings;

// "Команда не связана с чертежом."
extern const char* const KvPolErrCommandNoMap;

// Walks a drawing: objects with points that lie on another floor are skipped with their
// subtree unless the whole drawing is asked.
class TkvPolCustomLayerAction : public TkvgAction {
public:
  explicit TkvPolCustomLayerAction(TkvPolMap* drawing = nullptr);

  TkvPolMap* GetDrawing() const;
  void SetDrawing(TkvPolMap* drawing);
  bool GetCurrentFloorOnly() const { return FCurrentFloorOnly; }
  void SetCurrentFloorOnly(bool value) { FCurrentFloorOnly = value; }

protected:
  void DoCanExecute(bool& canExecute) override;

private:
  TkvWeakRef<TkvGraphicObject> FDrawing;
  bool FCurrentFloorOnly = true;
};

class TkvPolSetZeroPointAction : public TkvPolCustomLayerAction {
public:
  using TkvPolCustomLayerAction::TkvPolCustomLayerAction;
  TPoint3 Offset;

protected:
  // Movable objects only, each without its children (the walk visits them).
  bool DoExecute() override;
};

class TkvPolScaleAction : public TkvPolCustomLayerAction {
public:
  using TkvPolCustomLayerAction::TkvPolCustomLayerAction;
  TPoint3 Factor;

protected:
  bool DoExecute() override;
};

class TkvPolCommandSetZeroPoint : public TkvCommandSetZeroPoint {
public:
  explicit TkvPolCommandSetZeroPoint(TkvSceneWindow* window = nullptr);
  TkvPolMap* GetDrawing() const;
  void SetDrawing(TkvPolMap* drawing);
  // The current floor's objects move; the others stay.
  void DoComplete() override;

private:
  TkvWeakRef<TkvGraphicObject> FDrawing;
};

class TkvPolCommandScaleGraphic : public TkvCommandScaleGraphic {
public:
  explicit TkvPolCommandScaleGraphic(TkvSceneWindow* window = nullptr);
  TkvPolMap* GetDrawing() const;
  void SetDrawing(TkvPolMap* drawing);
  bool GetCurrentFloorOnly() const { return FCurrentFloorOnly; }
  void SetCurrentFloorOnly(bool value) { FCurrentFloorOnly = value; }
  void DoComplete() override;

private:
  TkvWeakRef<TkvGraphicObject> FDrawing;
  bool FCurrentFloorOnly = true;
};

// Adjusts one element scale of the drawing's settings while the segment is drawn; a
// cancel puts the start value back.
class TkvPolCommandScaleElement : public TkvScaleElementCommand {
public:
  enum TMode { smHatching, smFirePoint, smVentilation };

  // Raises without a drawing or when the drawing has no settings.
  TkvPolCommandScaleElement(TkvPolMap* drawing, TMode mode);

  TkvPolMap* GetDrawing() const;
  TMode GetMode() const { return FMode; }
  void ApplyScale(double factor) override;

private:
  TkvPolMapSettings* Settings() const;

  TkvWeakRef<TkvGraphicObject> FDrawing;
  TMode FMode;
};
