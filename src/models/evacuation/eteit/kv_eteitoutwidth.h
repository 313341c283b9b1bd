#pragma once
// The passage between two plots of an individual-flow link: its width and, on each of the
// two plots, the edge it lies on and where along that edge its centre is. Each value is
// either entered or computed on first use and kept until something it depends on changes;
// automatic passages sharing one edge are spread along it without overlapping and without
// their connecting lines crossing. The graphic draws the passage as a translucent band.
// Main thread only.

#include <vector>

#include "core/kv_nullable.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_graphicobject.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotnetwork.h"

class TkvEteItOutWidth;
class TkvPoint;

// "Для объекта ширины выхода не установлена владеющая связь"
extern const char* const KvEteItOutWidthWithoutLink;

// One end of a passage: on the source plot (IsFrom) or on the target plot.
struct TkvOutWidthFace {
  TkvEteItOutWidth* Owner = nullptr;  // none for a saved copy
  bool AutoFace = true;
  bool AutoPos = true;
  double Pos = -1.0;  // centre's distance from the edge's start; -1 not yet computed
  int FaceIndex = -1;  // -1 not yet chosen
  bool IsFrom = true;
  TPoint2 Anchor;  // where the link's direction line crosses the chosen edge

  void Init();
  bool SameAs(const TkvOutWidthFace& other) const;
  void Assign(const TkvOutWidthFace& source);
  void Changed(bool full);
  void ResetAuto();
  bool IsPosUnknown() const { return Pos < 0; }
  bool IsAuto() const { return AutoFace && AutoPos; }
  void SetAuto(bool on);
  void SetAutoFace(bool on);
  void SetAutoPos(bool on);
  int GetFaceIndex();
  void SetFaceIndex(int index);
  double GetPos();
  void SetPos(double x);
  // Null while automatic or while the passage does not apply.
  kvInt GetStoredFaceIndex();
  void SetStoredFaceIndex(const kvInt& value);
  kvDouble GetStoredPos();
  void SetStoredPos(const kvDouble& value);
  // The edge on this end's plot; unset while the passage does not apply.
  TPlotFacet GetFacet();
  TPoint2 GetCenter();
  // The passage of width w on the edge, P and Q kept as given while no edge is chosen.
  void GetSegment(T_kv_Plot* plot, bool flip, double offset, double w, TPoint2& p, TPoint2& q);
  bool FindFromFacet(TkvPlotLink* link);
  bool FindToFacet(TkvPlotLink* link);
  // The plot this end lies on; none while the passage does not apply.
  T_kv_Plot* GetPlot() const;
  // The other end of the same passage.
  TkvOutWidthFace* Opposite() const;

private:
  void StoreFace(int index, const TPoint2& anchor);
};

using TkvOutWidthFaceArray = std::vector<TkvOutWidthFace*>;

// A passage end on one edge, while automatic positions are worked out.
struct TkvFaceLine {
  double Pos = 0;
  TkvOutWidthFace* End = nullptr;
  double Width = 0;
  bool Auto = false;
  bool Fits = false;
  double FacetLength = 0;
  TPoint2 LineStart;  // this end's passage centre
  TPoint2 LineEnd;    // the centre of the passage's other end
  bool LineDirty = true;

  void Init() { *this = TkvFaceLine(); }
  // Into the line and into its end.
  void SetPos(double x);
  void ComputeLine();
};

using TkvFaceLineList = std::vector<TkvFaceLine>;

class TkvEteItOutWidth : public TkvGraphicObject {
public:
  static constexpr quint32 BandColor = 0xC0C0C0;
  static constexpr quint8 BandAlpha = 80;
  // How far the band lies inside each plot.
  static constexpr double Inset = 0.2;

  explicit TkvEteItOutWidth(TkvPlotLink* link);
  ~TkvEteItOutWidth() override;

  QString ClassName() const override { return QStringLiteral("TkvEteItOutWidth"); }

  TkvPlotLink* GetLink() const { return FLink; }
  // For the link's own destructor: the graphic stops asking it anything.
  void ReleaseLink() { FLink = nullptr; }

  // The width, automatic flag and both ends go to dest; its corners are recomputed.
  virtual void AssignTo(TkvEteItOutWidth* dest);

  // A link with both plots, not an exit to the outside, not the half leaving an opening.
  bool IsValid() const;
  bool IsWidthUndefined() const;
  // Computes an undefined width first; null when the passage does not apply.
  kvDouble GetWidth();
  void SetWidth(const kvDouble& value);
  bool GetAutoWidth() const { return FAutoWidth; }
  void SetAutoWidth(bool on);
  // The stored value as it is, without computing.
  const kvDouble& WidthValue() const { return FWidth; }
  // For readers: both values as stored, without any notice.
  void LoadWidth(const kvDouble& width, bool autoWidth);

  TkvOutWidthFace& FromEnd() { return FFromEnd; }
  TkvOutWidthFace& ToEnd() { return FToEnd; }

  // The passages of the links around both plots are worked out anew.
  void InvalidateNeighbours();
  void NotifyLink(bool full);
  void SetWidthValue(const kvDouble& value);

  void CalcDefaultWidth();
  void CalcSharedWidth();
  // What is left of an edge of length L for each automatic passage on it.
  double GetSharedWidth(const TPlotLinkList& links, bool fromSide, double facetLength);
  static void CalcWidthFor(TkvEteItOutWidth* passage, double x);
  static void CapWidths(const TPlotLinkList& links, double w);
  // The automatic positions of every passage sharing this passage's two edges.
  void AutoPlace();
  static double AutoPosition(TkvOutWidthFace* end, const TPlotFacet& facet, double facetLength);
  static void Distribute(TkvFaceLineList& lines);
  static void SortCrossing(TkvFaceLineList& lines);
  // 0 when the lines do not cross; else -1 when a lies at or after b on its edge, 1 before.
  static int LinesCross(TkvFaceLine& a, TkvFaceLine& b);

  void UpdateGeometry();
  bool EnsureGeometry();
  void Triangulate();
  // Since the program started: what a drawing of an unchanged map must not add to.
  static qint64 TriangulationCount() { return GTriangulations; }
  bool IsGeometryDirty() const { return FGeometryDirty; }
  void SetGeometryDirty() { FGeometryDirty = true; }
  // Three vertices per triangle; the points belong to the graphic.
  const std::vector<TkvPoint*>& Triangles() const { return FTriangles; }
  // The engine's update blocking: no corners are made while set.
  bool BlockGeometry = false;

  // The six handles of a valid passage with clean corners (kv_eteithandles.h): corners
  // 0 and 1 on the source, 2 and 3 on the target, then one position handle per end.
  void CreateHandles(TKvHandleContainer* container) override;

  // The passage of a link (individual-flow links only); none for another link.
  static TkvEteItOutWidth* Of(TkvPlotLink* link);

protected:
  void DoCanDraw(TkvScene* scene, bool& allow) override;
  void DoDraw(TkvScene* scene) override;
  bool CalcPointsBounds(TkvBounds& bounds) override;
  void DoMessage(TkvGraphicMessage& message) override;

private:
  friend struct TkvOutWidthFace;
  TkvOutWidthFaceArray CollectEnds(bool fromSide, const TPlotLinkList& links);
  void BuildFaceLines(const TPlotFacet& facet, const TkvOutWidthFaceArray& ends, TkvFaceLineList& lines);
  TPlotsMapSettings* MapSettings() const;
  int ModelVersionData() const;

  TkvPlotLink* FLink;
  bool FAutoWidth = true;
  kvDouble FWidth;
  TkvOutWidthFace FFromEnd;
  TkvOutWidthFace FToEnd;
  bool FGeometryDirty = true;
  bool FNotifying = false;
  bool FPlacing = false;
  std::vector<TkvPoint*> FTriangles;
  static inline qint64 GTriangulations = 0;
};

// The passage an individual-flow link makes and owns.
class TkvEteItLinkOutWidth : public TkvEteItOutWidth {
public:
  using TkvEteItOutWidth::TkvEteItOutWidth;
  ~TkvEteItLinkOutWidth() override;

  QString ClassName() const override { return QStringLiteral("TkvEteItLinkOutWidth"); }
};
