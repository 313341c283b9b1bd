#pragma once
// The drag handles of a selected passage band: four corners that widen or narrow the
// passage about its centre, and one handle per plot that slides the passage along its
// edge or onto another edge of the same plot. Each handle keeps the passage as it found
// it, so a cancelled drag puts everything back; each drag is one undo step. Main thread.

#include <QString>

#include "core/kv_nullable.h"
#include "graphics/engine/kv_edithandles.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"

class T_kv_Plot;

// "Для ручки управления не установлен объект ширины выхода"
extern const char* const KvEteItHandleWithoutOutWidth;

// What a passage drag may change: the passage's own values, the link's modified bit, and
// the width of the doorway it passes through.
struct TkvEteItOutWidthState {
  kvDouble Width;
  bool AutoWidth = true;
  TkvOutWidthFace FromEnd;
  TkvOutWidthFace ToEnd;
  bool Modified = false;
  bool HasDoorway = false;
  kvDouble DoorwayWidth;

  void Take(TkvEteItOutWidth* graphic);
  // Everything back as taken; the passages around both plots are worked out anew.
  void Restore(TkvEteItOutWidth* graphic) const;
};

// The undo step of one passage drag.
class TkvEteItOutWidthItem : public TkvHistoryItem, public TkvWeakTarget {
public:
  TkvEteItOutWidthItem(TkvEditHistory* owner, TkvEteItOutWidth* graphic, const TkvEteItOutWidthState& before);
  ~TkvEteItOutWidthItem() override { ReleaseWeak(); }

  bool Undo() override;
  bool Redo() override;
  void SetNewState(TkvEteItOutWidth* graphic) { FAfter.Take(graphic); }

private:
  TkvWeakRef<TkvEteItOutWidth> FGraphic;
  TkvEteItOutWidthState FBefore;
  TkvEteItOutWidthState FAfter;
};

class TkvEteItCustomOutWidthHandle : public TKvGraphicHandle {
public:
  // Raises KvEteItHandleWithoutOutWidth without a graphic.
  TkvEteItCustomOutWidthHandle(TKvHandleContainer* container, bool fromEnd, TkvEteItOutWidth* graphic);

  QString ClassName() const override { return QStringLiteral("TkvEteItCustomOutWidthHandle"); }

  // None once the passage is gone.
  TkvEteItOutWidth* GetOutWidth() const;
  // The end this handle works on, and its plot; none once the passage is gone.
  TkvOutWidthFace* GetEnd() const;
  T_kv_Plot* GetPlot() const;
  bool IsFromEnd() const { return FFromEnd; }
  const TkvEteItOutWidthState& GetSaved() const { return FSaved; }
  TkvEteItOutWidthItem* GetPendingItem() const { return FPending.Get(); }

  void DoDrop() override;
  // A cancelled drag: the passage, the link's modified bit and the doorway as saved.
  void MoveHandleTo(const TPoint3& point) override;

protected:
  // After a drag step changed the passage: the undo step is opened once and follows.
  void StepDone();
  static void DrawPreviewLine(TkvScene* scene, const TPoint3& from, const TPoint2& to);

private:
  bool FFromEnd;
  TkvEteItOutWidthState FSaved;
  TkvHandleRecord<TkvEteItOutWidthItem> FPending;
};

// A corner: the width, symmetric about the passage centre on this end's edge, no wider
// than the shorter of the two edges.
class TkvEteItHandleOutWidth : public TkvEteItCustomOutWidthHandle {
public:
  TkvEteItHandleOutWidth(TKvHandleContainer* container, int corner, bool fromEnd, TkvEteItOutWidth* graphic);

  QString ClassName() const override { return QStringLiteral("TkvEteItHandleOutWidth"); }

  const TPoint2& GetProjection() const { return FProjection; }
  const TPoint2& GetCenter() const { return FCenter; }
  double GetMaxWidth() const { return FMaxWidth; }

  void DrawDragPreview(TkvScene* scene) override;
  void ApplyPosition(const TPoint3& point) override;

private:
  TPoint2 FProjection;
  TPoint2 FCenter;
  double FMaxWidth = -1;
};

// The passage's place on this end's plot: along the edge, or onto another edge met more
// than SnapPixels away from the current one.
class TkvEteItHandleOutWidthPos : public TkvEteItCustomOutWidthHandle {
public:
  TkvEteItHandleOutWidthPos(TKvHandleContainer* container, int cornerA, int cornerB, bool fromEnd,
                            TkvEteItOutWidth* graphic);

  QString ClassName() const override { return QStringLiteral("TkvEteItHandleOutWidthPos"); }

  const TPoint2& GetProjection() const { return FProjection; }
  bool GetValid() const { return FValid; }
  int SnapPixels = 10;

  // Another edge of the plot within SnapPixels of the point while the point is farther
  // than that from the current edge's line; -1 otherwise.
  int FindFacetNear(const TPoint3& point) const;
  void DrawDragPreview(TkvScene* scene) override;
  void ApplyPosition(const TPoint3& point) override;

private:
  TPoint2 FProjection;
  bool FValid = false;
};
