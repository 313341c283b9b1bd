#pragma once
// The modelled air space of a field-model drawing: a drawing of its own, shown in the 3D
// view. It starts every 3D build of the drawing (the modeller over the worker pool), turns
// a failed build into a message for the user and the drawing's error state, and draws the
// result: free surfaces, ventilation and sections, the fire plane, blinking membranes of
// closed openings, face outlines, detectors, the calculation grid and the debug display.

#include "graphics/engine/kv_map.h"
#include "models/field/calc/kv_poldebugtriangles.h"
#include "models/field/primitives/kv_pollinks.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TkvConnection;
class TkvPol3dGrid;
class TkvPolDBTriangle;
class TkvPolMap;

class TkvPolFreeVolume : public TkvMap {
public:
  // Shows the build's error text; swallowed when it raises.
  using TErrorPresenter = std::function<void(const QString& text)>;

  // Raises "Объект свободного объёма должен быть связан с чертежём." without a drawing.
  // The calculation grid is made with the drawing's schema.
  explicit TkvPolFreeVolume(TkvPolMap* map);
  ~TkvPolFreeVolume() override;
  void BeforeDestruction() override;

  QString ClassName() const override { return QStringLiteral("TkvPolFreeVolume"); }
  TkvPolMap* GetPolMap() const { return FMap; }

  TkvConnection* GetConnection() const { return FConnection; }
  // Handed on to the link table.
  void SetConnection(TkvConnection* connection);
  // The final surfaces of rooms, openings and obstacles; no object column. Owned.
  TkvPolTriangleLinkTable* GetLinks() const { return FLinks.get(); }
  TkvPol3dGrid* GetGrid() const { return FGrid.get(); }

  // Main thread, which only waits while the modeller's workers run: the drawing's 3D data
  // made anew from its objects. Raises with the build's error text; on success the
  // drawing's rebuild3D (and error3D) go off.
  void BuildModel();
  // Nothing while the drawing's error3D holds. Otherwise BuildModel; a failure sets
  // error3D, keeps its text and, unless quiet, shows it on the main thread.
  void Rebuild();
  // Workers of the next builds; 0: the pool's own count.
  int GetThreadCount() const { return FThreadCount; }
  void SetThreadCount(int count) { FThreadCount = count; }
  // No dialog for a failed build.
  bool GetQuiet() const { return FQuiet; }
  void SetQuiet(bool quiet) { FQuiet = quiet; }
  // The message of the last failed build.
  const QString& GetErrorText() const { return FErrorText; }
  // Null restores the error dialog; for every free volume.
  static void SetErrorPresenter(TErrorPresenter presenter);

  // Any thread: the links read again (under the drawing's 3D-data lock), then, on the main
  // thread, the blinking list marked for gathering and a geometry change signalled.
  void Reset();
  // Around a load of the drawing on any thread: its lists are freed and filled step by step,
  // each step under the 3D-data lock, and nothing is drawn from them until the end.
  void BeginLoad() { ++FLoading; }
  void EndLoad() { --FLoading; }
  bool IsLoading() const { return FLoading > 0; }

  // ---- display ----
  bool GetShowModel() const { return FShowModel; }
  void SetShowModel(bool on);
  bool GetShowGrid() const { return FShowGrid; }
  void SetShowGrid(bool on);
  bool GetFillTriangles() const { return FFillTriangles; }
  void SetFillTriangles(bool on);
  bool GetCarcassView() const { return FCarcassView; }
  // The grid hides its free surfaces too.
  void SetCarcassView(bool on);
  bool GetShowFirePlane() const { return FShowFirePlane; }
  // Not redrawn.
  void SetShowFirePlane(bool on);
  bool GetDrawNormals() const { return FDrawNormals; }
  void SetDrawNormals(bool on);
  float GetOpacity() const { return FOpacity; }
  void SetOpacity(float opacity) { FOpacity = opacity; }
  // Set by the model's editor while its 3D page shows: only then the blink redraws.
  bool GetTabShown() const { return FTabShown; }
  void SetTabShown(bool on) { FTabShown = on; }
  double GetBlinkFactor() const { return FBlinkFactor; }
  bool IsBlinking() const;
  // Closed-opening membranes (types 4 and 7) as the last drawing gathered them.
  const std::vector<TkvPolDBTriangle*>& GetBlinkingTriangles() const { return FBlinking; }

  // ---- debug display ----
  // Made on first request.
  TkvPolDebugTriangles* GetDebugTriangles();
  bool HasDebugTriangles() const { return FDebugTriangles != nullptr; }
  std::vector<TkvPolDbgPrimitive>& DebugPrimitives() { return FPrimitives; }

  // Empties the links, the grid and the blinking list and stops the blink (not while
  // destroyed); then the drawing's own clear.
  void Clear() override;

protected:
  // A rebuild is asked for: none inside the paint, one queued after it, nothing drawn
  // meanwhile.
  void DoCanDraw(TkvScene* scene, bool& allow) override;
  void DoDraw(TkvScene* scene) override;
  // Also the debug triangles and the drawing's triangles.
  bool CalcPointsBounds(TkvBounds& bounds) override;
  // The modeller over the drawing and the links: 0 done, 1 stopped, 2 failed (error: the
  // pool's text).
  virtual int RunModeller(QString& error);
  // Milliseconds of a monotonic clock: the blink's phase.
  virtual qint64 GetTickMs() const;

private:
  // Stores the value and redraws; false when it was already so.
  bool SetDisplayFlag(bool& flag, bool on);
  void Regather();
  void BlinkTick();
  // A queued rebuild after the paint that asked for it.
  void QueuedRebuild();

  TkvConnection* FConnection = nullptr;
  TkvPolMap* FMap;
  std::unique_ptr<TkvPolTriangleLinkTable> FLinks;
  std::unique_ptr<TkvPol3dGrid> FGrid;
  bool FShowModel = true;
  bool FShowGrid = false;
  std::vector<TkvPolDBTriangle*> FBlinking;
  bool FFillTriangles = true;
  bool FRegather = true;
  QTimer* FBlinkTimer = nullptr;
  bool FTabShown = false;
  double FBlinkFactor = 1.0;
  std::unique_ptr<TkvPolDebugTriangles> FDebugTriangles;
  QString FErrorText;
  bool FCarcassView = false;
  bool FShowFirePlane = true;
  std::vector<TkvPolDbgPrimitive> FPrimitives;
  bool FDrawNormals = false;
  float FOpacity = 1.0f;
  bool FQuiet = false;
  int FThreadCount = 0;
  bool FRebuildQueued = false;
  // The paint holds the drawing's 3D-data lock: bounds asked for meanwhile read freely.
  bool FHoldingData = false;
  std::atomic<int> FLoading{0};
};
