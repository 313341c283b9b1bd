#pragma once
// The interactive commands of the plot-map editor: drawing plots and their exit edges,
// linking plots (plainly and through doorways), removing links, opening a plot's editor,
// picking plots for an operation, markers, the floor legend, the size of visual elements,
// mirroring plots and placing pasted objects.
//
// Plots, markers and legends are held through their graphics, weakly: one deleted while
// the command runs (Del, the map reloaded) is forgotten, and the next click starts anew.

#include "graphics/engine/kv_geometry.h"
#include "graphics/objects/gui/kv_graphiccommands.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "models/evacuation/plots/kv_plotgeometry.h"

#include <QMenu>  // the scene window keeps its menu in a QPointer
#include <QString>

#include <functional>
#include <vector>

class Tfr_kv_MapView;
class Tfr_kv_PlotsMapEdit;
class TkvDBItem;
class TkvSizeText;
class TkvText;
class T_kv_EteIt_Map;
class T_kv_EteItMarker;
class T_kv_EteItPlot;
class T_kv_Plot;
class TkvPlotLink;

// "Для команды не задан редактор карты"
extern const char* const KvEteItCmdErrNoEditor;
// "Редактор карты не связан с картой."
extern const char* const KvEteItCmdErrNoMap;
// "Для команды не установлена карта"
extern const char* const KvEteItCmdErrNoMapSet;
// "Для команды не указан тип маркера."
extern const char* const KvEteItCmdErrNoMarkerKind;

// Checked casts: the type-cast error for another class (or none).
T_kv_EteIt_Map* AsEteItMap(TkvGraphicObject* object);
T_kv_EteItPlot* AsEteItPlot(TkvDBItem* object);

// A plot held through its outline: a plot deleted or a map reloaded reads null.
class TkvEteItPlotRef {
public:
  TkvEteItPlotRef() = default;
  TkvEteItPlotRef(T_kv_Plot* plot) { Set(plot); }  // NOLINT
  T_kv_Plot* Get() const;
  T_kv_EteItPlot* GetEteIt() const;
  void Set(T_kv_Plot* plot);
  void Reset() { FGraphic.Reset(); }

private:
  mutable TkvWeakRef<TkvGraphicObject> FGraphic;
};

// --- TEteItCustomCommand

class TEteItCustomCommand : public TkvGraphicCommand {
public:
  explicit TEteItCustomCommand(TkvSceneWindow* window = nullptr);

  // The editor the command works for; the editor sets it when it starts the command.
  Tfr_kv_PlotsMapEdit* Editor = nullptr;

  // Raises without an editor or when it has no map.
  void CheckEditor() const;
  T_kv_EteIt_Map* GetMap() const;
  // The individual-flow plot whose outline is under the window point (its texts count),
  // none elsewhere; with pick the object hit is also picked.
  T_kv_EteItPlot* PlotAt(const QPoint& windowPoint, bool pick);

protected:
  // The yes/no questions and error boxes go through the application's answerer; once one
  // closes the editor's scene has the focus again, so the next click on the map acts.
  bool AskYesNo(const QString& caption, const QString& text);
  void ShowError(const QString& text);
};

// --- TEteItCustomPlotCommand

class TEteItCustomPlotCommand : public TEteItCustomCommand {
public:
  explicit TEteItCustomPlotCommand(TkvSceneWindow* window = nullptr);

  // Only an individual-flow plot outline.
  bool CanPick(TkvGraphicObject* object) override;

  // The exit edge being chosen (no plot reference: indexes of the rubber band's points).
  TOutputFacet& Facet() { return FFacet; }
  const TPoint2& GetDirectionPoint() const { return FDirectionPoint; }
  bool GetLocked() const { return FLocked; }
  void SetLocked(bool value) { FLocked = value; }

  // A blue line of width 3 along the facet of GetPoints (more than one point, valid facet).
  void DrawFacet(TkvScene* scene);
  // Blue dashed from `from` to the cursor; black dotted on to the facet point beyond.
  void DrawDirection(TkvScene* scene, const TPoint2& from, const TPoint2& facetPoint);
  // The first edge of GetPoints crossed from `from` towards the cursor becomes the facet.
  bool FindFacetByDirection(const TPoint2& from, const TPoint2& cursor);
  // The lock question, then the plot's lock and exit edge.
  void ApplyDirection(T_kv_Plot* plot);

protected:
  TPoint2 CursorPoint2() const { return {ScenePoint.X, ScenePoint.Y}; }

  TOutputFacet FFacet;
  TPoint2 FDirectionPoint;
  bool FLocked = false;
};

// --- T_kv_EteItCreatePlotCommand

// "Размеры участка (ширина=%f длина=%f) меньше минимально допустимых размеров (ширина=%f длина=%f)"
extern const char* const KvEteItCmdErrPlotTooSmall;

class T_kv_EteItCreatePlotCommand : public TEteItCustomPlotCommand {
public:
  enum : int { kdOrtogonal = 0, kdInclined = 1, kdPolygon = 2, kdThreePoints = 3, kdDirection = 4 };
  static constexpr double MinPlotSize = 0.3;

  explicit T_kv_EteItCreatePlotCommand(TkvSceneWindow* window = nullptr);
  ~T_kv_EteItCreatePlotCommand() override;

  int GetKind() const { return FKind; }
  void SetKind(int kind);
  int GetStep() const { return FStep; }
  void SetStep(int step);
  // The plot made last, or the one whose direction is set; none once deleted.
  T_kv_Plot* GetPlot() const { return FPlot.Get(); }
  void SetPlot(T_kv_Plot* plot);
  // The unit vector inclined plots are drawn along; written by the frame before SetKind(1).
  TPoint2 Direction;
  bool GetTooSmall() const { return FTooSmall; }
  double GetWidth() const { return FWidth; }
  double GetLength() const { return FLength; }
  bool GetTemporary() const { return FTemporary; }
  TkvSizeText* GetSizeText() const;

  void StartDirectionOfLastPlot();

  void FillPopupMenu(QMenu* menu) override;
  void DoKeyDown() override;
  void DoMouseDown(TkvSceneWindow* window, TMouseButton button, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;
  void DoMouseMove(TkvSceneWindow* window, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;
  void DrawPreview(TkvScene* scene) override;

private:
  void UpdatePrompt();
  void TakePlot(T_kv_Plot* plot);
  void CheckSize();
  void CommitPlot();
  void ResetOutline();
  void UpdateSizeText(bool shown);
  void MouseDownByKind(const TPoint3& cursor);
  void MouseMoveByKind(const TPoint3& cursor);
  void SetPointsXY(const std::vector<TPoint2>& points);
  void DefaultFacet();

  TkvEteItPlotRef FPlot;
  TkvWeakRef<TkvGraphicObject> FSizeText;
  int FKind = 0;
  int FPrevKind = 0;
  int FStep = 1;
  TPoint2 FCentre;
  TPoint2 FFootPoint;
  TPoint2 FFirstDirectionPoint;
  TPoint2 FGuidePoint;
  bool FGuide = false;
  bool FTooSmall = false;
  double FWidth = 0;
  double FLength = 0;
  bool FTemporary = false;
  bool FEsc = false;
};

// The drawing angle of inclined plots: the form starts at the vector's angle (0 up to
// below 360); confirmed, the vector becomes (1, 0) turned by the typed degrees.
bool AskDrawingAngle(TPoint2& direction);

// --- T_kv_EteItLinkCommand

class T_kv_EteItLinkCommand : public TEteItCustomPlotCommand {
public:
  explicit T_kv_EteItLinkCommand(TkvSceneWindow* window = nullptr);
  // The current plot is no longer its table's current plot.
  ~T_kv_EteItLinkCommand() override;

  T_kv_Plot* GetPlot() const { return FPlot.Get(); }
  void SetPlot(T_kv_Plot* plot);
  bool GetLinked() const { return FLinked; }
  bool GetDirectionMode() const { return FDirectionMode; }
  // False for a missing or same plot, or when `to` lies upstream of `from` (a loop);
  // link: from's outgoing link to `to`, when asked.
  static bool CanLink(T_kv_Plot* from, T_kv_Plot* to, TkvPlotLink** link = nullptr);

  void MouseDown() override;
  void MouseMove() override;
  void DrawPreview(TkvScene* scene) override;
  // The current plot's outline; none without one.
  TkvPoints* GetPoints() override;

private:
  void UpdatePrompt();

  TkvEteItPlotRef FPlot;
  TPoint2 FReference;
  bool FLinked = false;
  bool FDirectionMode = false;
};

// --- T_kv_EteItSetLinkAcrossEmbrasure

class T_kv_EteItSetLinkAcrossEmbrasure : public TEteItCustomCommand {
public:
  static constexpr double DoorwayWidth = 0.9;

  explicit T_kv_EteItSetLinkAcrossEmbrasure(TkvSceneWindow* window = nullptr);

  T_kv_Plot* GetPlot() const { return FPlot.Get(); }
  void SetPlot(T_kv_Plot* plot);
  // 0 nothing to do, 1 a new link through a doorway, 2 the plain link (in link) converted.
  int CheckLink(T_kv_Plot* plot, TkvPlotLink*& link) const;

  void MouseDown() override;

protected:
  // A refused link: the system's beep.
  virtual void Beep();

private:
  void UpdatePrompt();

  TkvEteItPlotRef FPlot;
};

// --- T_kv_EteItDeleteLinks

class T_kv_EteItDeleteLinks : public TEteItCustomCommand {
public:
  explicit T_kv_EteItDeleteLinks(TkvSceneWindow* window = nullptr);
  // -1 not asked, 0 No, 1 Yes.
  int GetUnlockAnswer() const { return FUnlock; }
  void MouseDown() override;

private:
  int FUnlock = -1;
};

// --- T_kv_EteItShowPlotPropertysCommand

class T_kv_EteItShowPlotPropertysCommand : public TEteItCustomPlotCommand {
public:
  explicit T_kv_EteItShowPlotPropertysCommand(TkvSceneWindow* window = nullptr, Tfr_kv_MapView* frame = nullptr);
  void DoMouseDown(TkvSceneWindow* window, TMouseButton button, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;

private:
  Tfr_kv_MapView* FFrame;
};

// --- TEteItSelectPlotAndExecuteCommand

class TEteItSelectPlotAndExecuteCommand : public TEteItCustomPlotCommand {
public:
  // The frame's TEteItPlotsOperation.
  using TOperation = std::function<void(const std::vector<T_kv_EteItPlot*>& plots)>;

  TEteItSelectPlotAndExecuteCommand(TkvSceneWindow* window, bool many, TOperation operation);
  ~TEteItSelectPlotAndExecuteCommand() override;

  bool GetMany() const { return FMany; }
  // The plots picked so far that still exist (one clicked twice is listed twice).
  std::vector<T_kv_EteItPlot*> GetPlots() const;
  // The operation on the living picked plots in one update bracket of the map; nothing
  // without plots or operation.
  void Execute();

  void DoKeyDown() override;
  void MouseDown() override;

private:
  std::vector<TkvEteItPlotRef> FPlots;
  TOperation FOperation;
  bool FMany;
};

// --- T_kv_EteItCreateMarkerCommand

class T_kv_EteItCreateMarkerCommand : public TEteItCustomCommand {
public:
  explicit T_kv_EteItCreateMarkerCommand(TkvSceneWindow* window = nullptr);
  // A marker still being drawn is deleted.
  ~T_kv_EteItCreateMarkerCommand() override;

  // 0 not set, 1 blocked path, 2 fire point.
  int MarkerKind = 0;
  // The active floor's markers group.
  void SetTarget(TkvGraphicObject* target) { SetParentGraphic(target); }
  // The marker being drawn; none while waiting or once deleted.
  T_kv_EteItMarker* GetMarker() const;

  void MouseDown() override;
  void MouseMove() override;

private:
  void PlaceMarker(T_kv_EteItMarker* marker, const TPoint3& cursor) const;

  mutable TkvWeakRef<TkvGraphicObject> FMarker;
  TPoint3 FAnchor;
};

// --- T_kv_EteItCreateLegendCommand

class T_kv_EteItCreateLegendCommand : public TEteItCustomCommand {
public:
  explicit T_kv_EteItCreateLegendCommand(TkvSceneWindow* window = nullptr);
  // While still placing: a new legend leaves its floor, an existing one gets back its
  // position and size.
  ~T_kv_EteItCreateLegendCommand() override;

  TkvGraphicObject* GetLegend() const { return FLegend.Get(); }
  bool GetPlacing() const { return FPlacing; }

  void MouseDown() override;
  void MouseMove() override;

private:
  void SizeLegend(const TPoint3& cursor);

  TkvWeakRef<TkvGraphicObject> FLegend;
  TkvWeakRef<TkvGraphicObject> FFloor;
  bool FNew = false;
  bool FPlacing = false;
  TPoint3 FAnchor;
  TPoint3 FSavedPosition;
  TSize2 FSavedSize;
};

// --- T_kv_EteItVisualElementsScaleCommand

class T_kv_EteItVisualElementsScaleCommand : public TEteItCustomCommand {
public:
  explicit T_kv_EteItVisualElementsScaleCommand(TkvSceneWindow* window = nullptr);
  ~T_kv_EteItVisualElementsScaleCommand() override;

  int GetStep() const { return FStep; }
  double GetNewSize() const { return FNewSize; }

  void MouseDown() override;
  void MouseMove() override;
  void DrawPreview(TkvScene* scene) override;

private:
  void DrawBand(TkvScene* scene, double value, quint32 colour, int side);

  int FStep = 0;
  TPoint2 FFirst;
  TPoint2 FSecond;
  double FNewSize = 0;
  // the labels' text (its own font)
  TkvText* FText = nullptr;
};

// --- TkvEteItCommandRotateMirror

class TkvEteItCommandRotateMirror : public TEteItCustomCommand {
public:
  explicit TkvEteItCommandRotateMirror(TkvSceneWindow* window = nullptr);

  // The plots to mirror (a copy of the selection's list).
  void SetPlots(const std::vector<T_kv_EteItPlot*>& plots);
  std::vector<T_kv_Plot*> GetPlots() const;
  int GetStep() const { return FStep; }

  // 2F − v for every vertex, F its foot on the axis; z 0. The preview only draws.
  void Mirror(TkvScene* scene, bool preview);
  static TPoint3 MirrorPoint(const TPoint2& a, const TPoint2& b, const TPoint3& v);

  void MouseDown() override;
  void MouseMove() override;
  void DrawPreview(TkvScene* scene) override;

private:
  std::vector<TkvEteItPlotRef> FPlots;
  TPoint2 FFirst;
  TPoint2 FSecond;
  int FStep = 0;
};

// --- TkvEteItCommandPasteObjects

// The paste placing that moves the pasted objects themselves; a pasted plot or link
// disposed of takes its row with it.
class TkvEteItCommandPasteObjects : public TkvCommandPasteObjects {
public:
  explicit TkvEteItCommandPasteObjects(TkvSceneWindow* window = nullptr);
  void FreeObject(TkvGraphicObject* object) override;
};
