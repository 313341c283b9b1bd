#pragma once
// The rescue drawing commands of the plan map: a chain of paths clicked point by point,
// and a start plot (four corners or a rectangle) followed at once by the chain leaving
// it. Each click ends one item and starts the next; what is still being drawn when the
// command ends is deleted.
//
// The plot and path being drawn are held through their graphics, weakly: one deleted
// meanwhile (Del, the model reloaded) is forgotten, and the next click starts anew.

#include "graphics/objects/gui/kv_graphiccommands.h"

#include <QMenu>  // the scene window keeps its menu in a QPointer
#include <QPointer>
#include <QString>

#include <functional>

class TkvEtsCustomPlot;
class TkvEtsModel;
class TkvEtsPath;
class TkvEtsPlot;

// "Для команды не установлен объект модели спасения."
extern const char* const KvEtsCmdErrNoModel;
// "Для команды не установлен идентификатор слоя."
extern const char* const KvEtsCmdErrNoLayer;

class TkvEtsCustomCommand : public TkvGraphicCommand {
public:
  // The floor under the cursor: may replace the target graphic and the layer id.
  using TFloorInfo = std::function<void(TkvGraphicObject*& target, QString& layerID)>;

  explicit TkvEtsCustomCommand(TkvSceneWindow* window = nullptr);

  TkvEtsModel* GetModel() const { return FModel.data(); }
  void SetModel(TkvEtsModel* model) { FModel = model; }
  const QString& GetLayerID() const { return FLayerID; }
  void SetLayerID(const QString& id) { FLayerID = id; }
  // The graphic the new items go under: the floor's rescue container.
  void SetTarget(TkvGraphicObject* target) { SetParentGraphic(target); }
  TFloorInfo OnFloorInfo;

  // Raises without a model or a layer id.
  void CheckReady() const;
  // The target and the layer id, as the floor information gives them.
  void GetTarget(TkvGraphicObject*& target, QString& layerID) const;

protected:
  // The item takes the layer id and its graphic goes under the target.
  void PlaceOnTarget(TkvEtsCustomPlot* item) const;
  // A refused click: the system's beep.
  virtual void Beep();

private:
  QPointer<TkvEtsModel> FModel;
  QString FLayerID;
};

class TkvEtsCmdAddSalvationPath : public TkvEtsCustomCommand {
public:
  explicit TkvEtsCmdAddSalvationPath(TkvSceneWindow* window = nullptr);
  // The path still being drawn is deleted.
  ~TkvEtsCmdAddSalvationPath() override;

  // Shortest path a click finishes.
  static constexpr double MinPathLength = 0.01;

  // The path being drawn; none once it was deleted.
  TkvEtsPath* GetCurrentPath() const;

  // New items of the model on the target, snapped to by later clicks.
  TkvEtsPath* CreatePath(const TPoint3& start, const TPoint3& end);
  // Shape 0: the point twice (a fixed and a moving vertex); 1: four times.
  TkvEtsPlot* CreatePlot(const TPoint3& first, int shape);

  void DoMouseDown(TkvSceneWindow* window, TMouseButton button, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;
  void DoMouseMove(TkvSceneWindow* window, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;

protected:
  void SetCurrentPath(TkvEtsPath* path);
  void PathMouseDown(const TPoint3& point);
  void PathMouseMove(const TPoint3& point);
  // Unlinked from its plot and the path before it, then deleted without asking; its
  // number goes to the next item drawn.
  static void DeleteUnfinished(TkvEtsCustomPlot* item);

private:
  // a read forgets a graphic or row that went
  mutable TkvWeakRef<TkvGraphicObject> FPath;
};

class TkvEtsAddPlotCommand : public TkvEtsCmdAddSalvationPath {
public:
  enum : int { ShapeFree = 0, ShapeRectangle = 1 };

  explicit TkvEtsAddPlotCommand(TkvSceneWindow* window = nullptr, int shape = ShapeFree);
  // The plot still being drawn is deleted, then the path.
  ~TkvEtsAddPlotCommand() override;

  // Shortest side a click accepts.
  static constexpr double MinPlotSide = 0.1;

  int GetShape() const { return FShape; }
  bool InPlotPhase() const { return FPlotPhase; }
  // The plot being drawn; none once it was finished or deleted.
  TkvEtsPlot* GetCurrentPlot() const;

  void DoMouseDown(TkvSceneWindow* window, TMouseButton button, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;
  void DoMouseMove(TkvSceneWindow* window, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;

private:
  void FinishPlot(TkvEtsPlot* plot, const TPoint3& point);

  int FShape;
  bool FPlotPhase = true;
  mutable TkvWeakRef<TkvGraphicObject> FPlot;
};
