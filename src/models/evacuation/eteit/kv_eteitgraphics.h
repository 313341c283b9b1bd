#pragma once
// The individual-flow map's own graphics of plots and links: the plot outline with its
// hatching by role, its texts, dimension labels and limited-mobility sign; the link line;
// and the handle that slides a link's merge point along its target's axis. The plots and
// links make them through their CreateGraphic slot. Main thread only.

#include <QString>

#include "core/kv_nullable.h"
#include "graphics/engine/kv_handles.h"
#include "models/evacuation/plots/kv_plotgraphics.h"

class TkvHatching;
class TkvSizeText;
class TkvText;
class T_kv_EteItPlot;
class TPlotsMapSettings;

// Texts, hatching and fills of an outline change the drawing only through these colours
// (0x00BBGGRR).
constexpr quint32 KvEteItNameColour = 0x800080;
constexpr quint32 KvEteItCountColour = 0x008000;
constexpr quint32 KvEteItPassingColour = 0x0000FF;
constexpr quint32 KvEteItCountSeparatorColour = 0x000000;
constexpr quint32 KvEteItLinkSelectedColour = 0x008000;
constexpr quint32 KvEteItLinkColour = 0x000000;
constexpr quint32 KvEteItBoundsColour = 0x000000;

// --- TEteItPlotTexts

// Name, people counts, result times and area of one plot. The child texts are made anew
// only when the plot's type changes; their content is refilled at the first drawing after
// MarkDirty.
class TEteItPlotTexts : public TkvGraphicObject {
public:
  explicit TEteItPlotTexts(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TEteItPlotTexts"); }

  void MarkDirty() { FDirty = true; }
  bool IsDirty() const { return FDirty; }
  int GetPlotType() const { return FPlotType; }
  TkvText* GetNameText() const { return FNameText; }
  TkvText* GetCountText() const { return FCountText; }
  TkvText* GetResultText() const { return FResultText; }
  TkvText* GetAreaText() const { return FAreaText; }

  // None for a doorway or before the type is known.
  void Rebuild(T_kv_EteItPlot* plot);
  void DrawFor(TkvScene* scene, T_kv_EteItPlot* plot, TPlotsMapSettings* settings);
  void ApplyStyle(TPlotsMapSettings* settings);
  // Some text is visible and not too small for the scene.
  bool AnyShownOn(const TkvScene* scene) const;
  void Refresh(T_kv_EteItPlot* plot, TPlotsMapSettings* settings);
  // The plot's own times, or the largest of the doorways it leaves through; rounded to 3
  // decimal places.
  static void GetResultTimes(T_kv_EteItPlot* plot, kvDouble& exitTime, kvDouble& delayTime);

  // Since the program started: what a drawing of an unchanged map must not add to.
  static qint64 RebuildCount() { return GRebuilds; }
  static qint64 RefreshCount() { return GRefreshes; }

protected:
  void DoDraw(TkvScene* scene) override;

private:
  TkvText* AddText();
  static void LayAlong(TkvText* text, T_kv_EteItPlot* plot);

  int FPlotType = -1;
  TkvText* FNameText = nullptr;
  TkvText* FCountText = nullptr;
  TkvText* FResultText = nullptr;
  TkvText* FAreaText = nullptr;
  bool FDirty = true;
  static inline qint64 GRebuilds = 0;
  static inline qint64 GRefreshes = 0;
};

// --- TEteItPlotPolyLine

class TEteItPlotPolyLine : public TEtePolyLine {
public:
  explicit TEteItPlotPolyLine(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TEteItPlotPolyLine"); }

  TEteItPlotTexts* GetTexts() const { return FTexts; }
  TkvSizeText* GetSizeText() const { return FSizeText; }
  TkvHatching* GetHatching() const { return FHatching; }
  // The item as an individual-flow plot; none for another item.
  T_kv_EteItPlot* GetPlot() const;

  // A doorway can be neither moved nor rotated.
  TkvGraphicOptions GetOptions() const override;
  // A doorway is not selectable.
  qint32 GetSelectMode() const override;
  // Vertices, sides, and a handle at the centre that moves the whole outline.
  void CreateHandles(TKvHandleContainer* container) override;
  void ItemChanged() override;
  void ApplySettings(TPlotsMapSettings* settings) override;

  // The colour the plot is hatched in, none (false) when it is not hatched; while
  // hit-testing an empty plot takes the background.
  bool GetFillColour(TkvScene* scene, quint32& colour) const;
  // Pen colour by type and error.
  quint32 GetOutlineColour() const;

protected:
  void DoGeometryChanged() override;
  void DoDraw(TkvScene* scene) override;
  void DrawFill(TkvScene* scene) override;
  void DrawOutline(TkvScene* scene) override;

private:
  TPlotsMapSettings* Settings() const;

  TEteItPlotTexts* FTexts;
  TkvSizeText* FSizeText;
  TkvHatching* FHatching;
  quint16 FPattern = 0xFFFF;
  bool FSizeFontPending = false;
};

// --- TEteItLinkPolyLine

// The line of one link from its start to its merge point; its passage band is its child.
class TEteItLinkPolyLine : public TEtePolyLine {
public:
  explicit TEteItLinkPolyLine(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TEteItLinkPolyLine"); }

  TkvPlotLink* GetLink() const;
  // The merge-point handle, for a link with both plots.
  void CreateHandles(TKvHandleContainer* container) override;

protected:
  void DoDraw(TkvScene* scene) override;
};

// --- TMoveLinkEntryPointHandle

// Slides the merge point of a link along the target plot's axis, no farther than the
// axis and the target's length; a cancelled drag puts it back.
class TMoveLinkEntryPointHandle : public TKvGraphicHandle {
public:
  explicit TMoveLinkEntryPointHandle(TKvHandleContainer* container);

  QString ClassName() const override { return QStringLiteral("TMoveLinkEntryPointHandle"); }

  TkvPlotLink* GetLink() const { return FLink; }
  double GetSavedMergeCoordinate() const { return FSavedMergeCoordinate; }

  void DrawDragPreview(TkvScene* scene) override;
  void ApplyPosition(const TPoint3& point) override;
  void DoDragStart() override;
  void MoveHandleTo(const TPoint3& point) override;

private:
  TkvPlotLink* FLink = nullptr;
  double FSavedMergeCoordinate = 0;
};
