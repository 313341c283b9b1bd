#pragma once
// The graphics of the plot network: the outline every plot, link and marker owns, the
// arrow showing the way out of a plot through its exit edge with the handle that slides
// it along the edge, the arrow of a link's evacuation path, and the plot's vertex handle.
// Sizes come from the plots map's settings. Main thread only.

#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/kv_arrow.h"
#include "graphics/objects/kv_lines.h"

#include <QString>

class TEteDBItem;
class T_kv_Plot;
class TkvPlotLink;
class TPlotsMapSettings;

// Colours of the arrows (0x00BBGGRR).
constexpr quint32 KvPlotArrowRed = 0x0000FF;
constexpr quint32 KvPlotArrowGreen = 0x008000;
constexpr quint32 KvPlotArrowBlue = 0xFF0000;
constexpr quint32 KvPlotArrowBlack = 0x000000;

// --- TEtePolyLine

// An outline bound to one network item. Its destruction clears the item's reference.
class TEtePolyLine : public TkvPolyLine {
public:
  explicit TEtePolyLine(TkvGraphicObject* owner = nullptr);
  ~TEtePolyLine() override;

  QString ClassName() const override { return QStringLiteral("TEtePolyLine"); }
  // The item's display name; empty without an item.
  QString GetDisplayName() const override;

  TEteDBItem* GetItem() const { return FItem; }
  // Set by the item when it makes its outline; none detaches.
  void SetItem(TEteDBItem* item) { FItem = item; }

  // Called by the item's RefreshGraphic; nothing here.
  virtual void ItemChanged() {}
  // Called by the item's ApplySettings with the map's settings; nothing here.
  virtual void ApplySettings(TPlotsMapSettings* /*settings*/) {}

protected:
  // The polyline's own handling, then the item's GraphicChanged.
  void DoGeometryChanged() override;

private:
  TEteDBItem* FItem = nullptr;
};

// --- TPlotOutputArrow

// The direction arrow of a plot, on its exit edge; owned by the plot, a child of the
// plot's outline.
class TPlotOutputArrow : public TkvArrow {
public:
  // Raises "Стрелка направления движения должна принадлежать участку." without a plot;
  // installs itself as the plot's arrow and takes the plot's outline as its owner.
  explicit TPlotOutputArrow(T_kv_Plot* plot);
  ~TPlotOutputArrow() override;
  void AfterConstruction() override;

  QString ClassName() const override { return QStringLiteral("TPlotOutputArrow"); }

  T_kv_Plot* GetPlot() const { return FPlot; }
  // None when the plot goes: the arrow no longer asks it anything.
  void SetPlot(T_kv_Plot* plot) { FPlot = plot; }

  bool GetPositionSet() const { return FPositionSet; }
  void SetPositionSet(bool value);
  // Distance of the head from the exit edge's start; meaningful only while PositionSet.
  double GetPosition() const { return FPosition; }
  // x >= 0 fixes the head there, a negative x returns it to the middle; marks the plot
  // modified.
  void SetPosition(double x);
  // Back to the automatic middle position.
  void ResetPosition() { SetPositionSet(false); }
  double GetArrowLength() const { return FArrowLength; }
  void SetArrowLength(double x);

  // Head and tail from the plot's exit edge; nothing while the edge is unusable.
  void UpdateGeometry();
  void ApplySettings(TPlotsMapSettings* settings);

  // Red without output links; else the first link's path colour, black when the second
  // link's differs.
  quint32 GetArrowColor() const;

  // One slide handle on the head, while the exit edge is valid.
  void CreateHandles(TKvHandleContainer* container) override;

protected:
  void DoDraw(TkvScene* scene) override;
  // Nothing for a doorway plot.
  void DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) override;

private:
  bool IsDoorwayPlot() const;

  T_kv_Plot* FPlot;
  bool FPositionSet = false;
  double FPosition = 0;
  double FArrowLength = 1.35;
};

// --- TEvacuationPathArrow

// The arrow of a link from the centre of its source plot to the centre of its target;
// owned by the link.
class TEvacuationPathArrow : public TkvArrow {
public:
  explicit TEvacuationPathArrow(TkvGraphicObject* owner = nullptr);
  ~TEvacuationPathArrow() override;

  QString ClassName() const override { return QStringLiteral("TEvacuationPathArrow"); }

  TkvPlotLink* GetLink() const { return FLink; }
  // Set and cleared by the link.
  void SetLink(TkvPlotLink* link) { FLink = link; }
  // From the centre of the source to the centre of the target.
  void SetEnds(const TPoint2& from, const TPoint2& to);

  // Green through a doorway that is an exit, blue through a doorway going on, else red.
  quint32 GetColor() const override;
  void ApplySettings(TPlotsMapSettings* settings);

protected:
  void DoDraw(TkvScene* scene) override;

private:
  TkvPlotLink* FLink = nullptr;
};

// --- TCustomOutputArrowHandle, TMoveOutputArrowHandle

class TCustomOutputArrowHandle : public TKvGraphicHandle {
public:
  explicit TCustomOutputArrowHandle(TKvHandleContainer* container) : TKvGraphicHandle(container) {}
  QString ClassName() const override { return QStringLiteral("TCustomOutputArrowHandle"); }
};

// The undo step of one drag of an output arrow's handle.
class TPlotArrowPositionItem : public TkvHistoryItem, public TkvWeakTarget {
public:
  // The old state is the arrow's now; the new one is written by the handle.
  TPlotArrowPositionItem(TkvEditHistory* owner, TPlotOutputArrow* arrow);
  ~TPlotArrowPositionItem() override { ReleaseWeak(); }

  bool Undo() override;
  bool Redo() override;
  void SetNewState(bool positionSet, double position);

private:
  static void ApplyState(TPlotOutputArrow* arrow, bool positionSet, double position);

  TkvWeakRef<TPlotOutputArrow> FArrow;
  bool FOldSet = false;
  double FOldPosition = 0;
  bool FNewSet = false;
  double FNewPosition = 0;
};

// Slides an output arrow along its exit edge, one head width short of either end.
class TMoveOutputArrowHandle : public TCustomOutputArrowHandle {
public:
  explicit TMoveOutputArrowHandle(TKvHandleContainer* container);

  QString ClassName() const override { return QStringLiteral("TMoveOutputArrowHandle"); }

  // The bound graphic as an output arrow; raises when none is bound or it is another kind.
  TPlotOutputArrow* GetArrow() const;

  TPoint3 EdgeStart;
  TPoint3 EdgeEnd;
  const TPoint2& GetSlideStart() const { return FSlideStart; }
  const TPoint2& GetSlideEnd() const { return FSlideEnd; }
  TPlotArrowPositionItem* GetPendingItem() const { return FPending.Get(); }

  bool GetFollowCursor() const override { return true; }
  void DrawDragPreview(TkvScene* scene) override;
  void DoDrag(const TPoint3& point) override;
  void DoDragStart() override;
  void DoDrop() override;
  // Restores the arrow as the drag found it (a cancelled drag).
  void MoveHandleTo(const TPoint3& point) override;

private:
  TPoint2 FSlideStart;
  TPoint2 FSlideEnd;
  bool FSavedPositionSet = false;
  double FSavedPosition = 0;
  // The saved state holds only from the drag's start.
  bool FStarted = false;
  TkvHandleRecord<TPlotArrowPositionItem> FPending;
};

// --- TPlotVertexHandle

// A vertex handle of a plot outline. A doorway's point is placed by its plot's exit edge,
// never by hand: its handle is not picked up.
class TPlotVertexHandle : public TKvPointHandle {
public:
  explicit TPlotVertexHandle(TKvHandleContainer* container) : TKvPointHandle(container) {}
  QString ClassName() const override { return QStringLiteral("TPlotVertexHandle"); }
  void DoCanCapture(bool& allow) override;
};
