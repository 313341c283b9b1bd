#pragma once
// Commands that change objects already on a drawing: move (and the paste that places new
// copies), rotate, delete by clicks, set the zero point, scale a drawing to a real length
// and measure a scale factor. Move and rotate record one undo step each into an enabled
// History; in live mode (objects follow every mouse move) recording raises instead, so
// callers switch live mode off when the history is enabled.

#include "graphics/objects/gui/kv_graphiccommands.h"

#include <functional>
#include <memory>

class TkvHistoryMoveObjects;
class TkvHistoryRotateObjects;
class TkvText;

extern const char* const KvgCmdErrHotHistory;  // "Недопустимо использование журнала ... режиме 'горячего' изменения"

// The state bit pasted objects carry while they are being placed (model objects look at it).
constexpr int KvgPastingState = 5;

// The prompt of a transform command that is still picking.
QString KvPickObjectsPrompt();

class TkvCommandMoveObjects : public TkvGraphicCommand {
public:
  explicit TkvCommandMoveObjects(TkvSceneWindow* window = nullptr);
  // A non-live move ended in step 2 is cancelled (nothing moved); a live one stays.
  ~TkvCommandMoveObjects() override;

  bool HotChange = false;
  bool ShowLine = true;

  qint32 GetStep() const { return FStep; }
  void SetStep(qint32 step);
  const TPoint3& GetBasePoint() const { return FBasePoint; }
  void SetBasePoint(const TPoint3& point) { FBasePoint = point; }
  const TPoint3& GetCurrentPoint() const { return FCurrentPoint; }
  bool GetChangesLocked() const { return FChangesLocked; }
  TkvHistoryMoveObjects* GetHistoryItem() const { return FHistoryItem; }

  // The picked objects move by from − to; recorded once when asked and History records.
  virtual void MoveObjects(const TPoint3& from, const TPoint3& to, bool record);
  virtual void DrawMovedObjects(TkvScene* scene, const TPoint3& to, const TPoint3& from);

  void MouseDown() override;
  void MouseMove() override;
  void DoKeyDown() override;
  void DoCancel() override;
  void DoComplete() override;
  void DrawPreview(TkvScene* scene) override;

protected:
  // The scene cursor's point (snapped), else the event's.
  TPoint3 CursorPoint() const;
  // Step 2 ended without placing: the preview goes (a live move stays where it is).
  void CancelUnfinished();

private:
  qint32 FStep = 0;
  TkvHistoryMoveObjects* FHistoryItem = nullptr;
  TPoint3 FBasePoint;
  TPoint3 FLastPoint;
  TPoint3 FCurrentPoint;
  bool FChangesLocked = false;
};

// Places freshly pasted objects: they follow the cursor until a click; Escape (or another
// command) destroys them. With History recording, completing opens one block that holds
// the move and whatever OnObjectCreated records.
class TkvCommandPasteObjects : public TkvCommandMoveObjects {
public:
  explicit TkvCommandPasteObjects(TkvSceneWindow* window = nullptr);
  ~TkvCommandPasteObjects() override;

  // False for an empty list; the objects jump so that their lower-left corner is at the cursor.
  bool StartPaste(const std::vector<TkvGraphicObject*>& list);

  void DoCancel() override;
  void DoComplete() override;
};

class TkvCommandRotateObjects : public TkvGraphicCommand {
public:
  explicit TkvCommandRotateObjects(TkvSceneWindow* window = nullptr);
  // An unfinished live rotation is turned back.
  ~TkvCommandRotateObjects() override;

  bool HotChange = true;

  qint32 GetStep() const { return FStep; }
  void SetStep(qint32 step);
  const TPoint3& GetCentre() const { return FCentre; }
  double GetAngle() const { return FAngle; }
  TkvHistoryRotateObjects* GetHistoryItem() const { return FHistoryItem; }

  bool CanPick(TkvGraphicObject* object) override;
  void MouseDown() override;
  void MouseMove() override;
  void DoKeyDown() override;
  void DoComplete() override;
  void DrawPreview(TkvScene* scene) override;

private:
  void UpdateAngle(bool record);
  void RotateBy(bool record, double angle);

  qint32 FStep = 0;
  TkvHistoryRotateObjects* FHistoryItem = nullptr;
  TPoint3 FCentre;
  TPoint3 FCurrentPoint;
  TPoint3 FPreviousPoint;
  double FAngle = 0;
};

// Clicks (any button) collect objects; Enter deletes them and ends. Records nothing.
class T_kv_DeleteObjectsCommand : public TkvGraphicCommand {
public:
  explicit T_kv_DeleteObjectsCommand(TkvSceneWindow* window = nullptr);
  void DoMouseDown(TkvSceneWindow* window, TMouseButton button, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;
  void DoKeyDown() override;
};

// One click: the drawing moves so that the clicked point becomes its origin; the view
// follows, so the picture stays where it was on the screen.
class TkvCommandSetZeroPoint : public TkvGraphicCommand {
public:
  explicit TkvCommandSetZeroPoint(TkvSceneWindow* window = nullptr);
  const TPoint3& GetOffset() const { return FOffset; }

  void SceneAttached() override;
  void MouseDown() override;
  void DoComplete() override;

private:
  TPoint3 FOffset;
};

// Two clicks and a typed real length: the target (or ParentGraphic) is scaled about the
// origin so that the drawn segment gets that length.
class TkvCommandScaleGraphic : public TkvGraphicCommand {
public:
  explicit TkvCommandScaleGraphic(TkvSceneWindow* window = nullptr);

  TkvGraphicObject* GetScaleTarget() const { return FScaleTarget.Get(); }
  void SetScaleTarget(TkvGraphicObject* target) { FScaleTarget = target; }
  const TPoint3& GetFactor() const { return FFactor; }

  void MouseDown() override;
  void MouseMove() override;
  void DoComplete() override;

private:
  TkvWeakRef<TkvGraphicObject> FScaleTarget;
  TPoint3 FFactor;
  bool FWaitFirstPoint = true;
};

// Two clicks measure a factor (their xy distance, 4 decimals) shown against the old one;
// the caller applies it through OnApplyScale.
class TkvScaleElementCommand : public TkvGraphicCommand {
public:
  using TApplyScaleEvent = std::function<void(TkvScaleElementCommand* sender, double factor)>;

  explicit TkvScaleElementCommand(TkvSceneWindow* window = nullptr);
  ~TkvScaleElementCommand() override;

  double InitialScale = 1.0;
  bool LiveApply = false;
  TApplyScaleEvent OnApplyScale;

  qint32 GetStep() const { return FStep; }
  double GetScale() const { return FScale; }
  virtual void ApplyScale(double factor);

  void MouseDown() override;
  void MouseMove() override;
  void DoCancel() override;
  void DoComplete() override;
  void DrawPreview(TkvScene* scene) override;

private:
  void DrawLabel(TkvScene* scene, quint32 colour, int side, double value);

  qint32 FStep = 0;
  double FScale = 1.0;
  TPoint2 FFirstPoint;
  TPoint2 FSecondPoint;
  TkvText* FLabel = nullptr;
};
