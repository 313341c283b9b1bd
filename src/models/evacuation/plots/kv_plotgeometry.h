#pragma once
// The working geometry a plot derives from its four-point outline: the exit edge, the
// measured sizes, the axis, the imaginary plot of the entered sizes, the upper edge and
// the left-bottom vertex, the merge coordinate of a link and the places of the doorways
// on an exit edge. Every rule has a form over plain points (TkvPoints, TPoint2), so it
// runs without the data model; the records that name a plot reach its outline, centre
// and sizes through the plot. Main thread only, like the drawing.

#include "graphics/engine/kv_geometry.h"

#include <memory>
#include <vector>

class TkvPoints;
class T_kv_Plot;
class TkvPlotLink;

// --- numbers and directions

// Half away from zero to 4 places, as the stored sizes are: x / 0.0001 ± 0.5, truncated,
// times 0.0001.
double PlotRound4(double x);
// The slope length of a sloped plot from its horizontal projection and height.
double PlotSlopeLength(double horizontal, double height);
// Into the plot across the edge a→b: minus the left normal for orientation 1, plus it
// otherwise; of unit length when asked ((0, 0) for a zero-length edge).
TPoint2 PlotInwardDirection(const TPoint2& a, const TPoint2& b, int orientation, bool unit);

// --- edge choice over plain points (edges (i, i+1) in point order, the last wrapping)

// The edge with the greatest y(i) + y(i+1), the earlier on equal sums; -1 below 2 points.
int PlotTopEdge(const TkvPoints& points);

// How PlotFacingEdge decided.
enum class TPlotFacingMethod {
  None,          // not two four-point outlines
  Intersection,  // an axis crossing inside the next plot
  NearestEdge,   // the edge midpoint nearest to the next plot's centre
};

// The edge of `plot` facing `next` (both exactly 4 points): start index, -1 otherwise.
int PlotFacingEdge(const TkvPoints& plot, const TkvPoints& next, const TPoint2& nextCenter,
                   TPlotFacingMethod* method = nullptr);

// The first edge the segment p–q crosses, hit at the crossing; -1 when none or below 2 points.
int PlotCrossedEdge(const TkvPoints& points, const TPoint2& p, const TPoint2& q, TPoint2* hit = nullptr);

// --- sizes over the four corners of a plot

// P0 exit edge start, P1 its end, P2 the corner before the start, P3 the corner after the end.
struct TPlotCorners {
  TPoint2 P0, P1, P2, P3;
};

// Width across the exit edge (Round4 twice) and length away from it (Round4).
void PlotMeasureCorners(const TPlotCorners& c, double& width, double& length);
// Reshapes the corners to width W and length L against the measured ones: the exit and
// opposite edges resized about their middles, then P2 and P3 moved along the sides. A
// size of 0 or less, measured or wanted, is left as it is. True when a corner moved.
bool PlotReshapeCorners(TPlotCorners& c, double width, double length);

// --- axis, imaginary plot, upper edge and left-bottom vertex over plain points

// The axis from the middle of the exit edge a→b, `length` into the plot.
void PlotAxisPoints(const TPoint2& a, const TPoint2& b, int orientation, double length, TPoint2& start,
                    TPoint2& end);

// The outline the plot would have with the entered sizes: a copy of `outline` with the
// exit edge (indexes a, b) resized to width and the side corners (sideStart, sideEnd)
// `length` away. True when a point differs from the outline by 0.001 or more in x or y;
// otherwise `out` is emptied.
bool PlotImaginaryOutline(const TkvPoints& outline, int a, int b, int sideStart, int sideEnd, double width,
                          double length, std::vector<TPoint2>& out);

// The first edge crossed upward from the centre over 2·(length + width): (i, i+1) for
// orientation 1, else (i+1, i); false and (-1, -1) below 3 points or when none.
bool PlotUpperEdge(const TkvPoints& points, const TPoint2& center, double length, double width, int& a, int& b);
// The same downward: i+1 (wrapping) for orientation 1, else i; 0 when none is crossed.
int PlotLeftBottomVertex(const TkvPoints& points, const TPoint2& center, double length, double width);

// --- merge coordinate over plain points

// A, B the middles of the target's exit and opposite edges, C the middle of the source's
// exit edge: 0 when C projects behind A, Round4(|AD|) when inside AB, else targetLength.
double PlotMergeCoordinate(const TPoint2& a, const TPoint2& b, const TPoint2& c, double targetLength);

// --- records

// An edge of a plot's outline as two point indexes, -1 when unset.
class TPlotFacet {
public:
  TPlotFacet() = default;
  // Requires the plot ("Грань не связана с участком").
  explicit TPlotFacet(T_kv_Plot* plot);
  // Any plot, none too.
  TPlotFacet(T_kv_Plot* plot, bool check);
  // Plot and indexes.
  TPlotFacet(const TPlotFacet& other) = default;
  // Indexes only, through SetIndexes; the plot stays.
  TPlotFacet& operator=(const TPlotFacet& other);
  virtual ~TPlotFacet() = default;

  // A facet without a plot holding other's indexes (a working copy that neither checks
  // against an outline nor tells a plot).
  static TPlotFacet IndexesOf(const TPlotFacet& other);

  T_kv_Plot* GetPlot() const { return FPlot; }
  int GetStart() const { return FStart; }
  int GetEnd() const { return FEnd; }

  virtual void Reset();
  bool IsValid() const;
  // False when a = b, either is negative or reaches count; raise: throws instead.
  static bool CheckIndexes(int count, int a, int b, bool raise);

  // (0, 0) when invalid; a valid facet without a plot raises.
  TPoint2 GetStartPoint() const;
  TPoint2 GetEndPoint() const;
  TPoint2 GetMidPoint() const;
  double GetLength() const;

  // The start index, -1 when invalid.
  int GetIndex() const;
  // The edge (i, i+1), the end wrapping to 0; an i outside the outline unsets the facet.
  // Only the two indexes change (no side indexes, no hook).
  void SetIndex(int i);
  // (start + count / 2) mod count, -1 when invalid.
  int GetOppositeIndex() const;
  bool SameIndexes(int a, int b) const { return FStart == a && FEnd == b; }
  bool SameIndexes(const TPlotFacet& other) const { return SameIndexes(other.FStart, other.FEnd); }
  // Checked against the plot's outline when there is a plot (raising).
  virtual void SetIndexes(int a, int b);
  // Becomes the plot's upper edge (PlotUpperEdge over its outline, centre and sizes).
  void SetToUpperEdge();

  // The plot's outline, none without a plot or graphic; its point count, -1 without.
  TkvPoints* GetPoints() const;
  int GetPointCount() const;

protected:
  TPoint2 PointAt(int index) const;

  T_kv_Plot* FPlot = nullptr;
  int FStart = -1;
  int FEnd = -1;
};

// The exit edge: a facet with the corners beside it.
class TOutputFacet : public TPlotFacet {
public:
  TOutputFacet() = default;
  explicit TOutputFacet(T_kv_Plot* plot) : TPlotFacet(plot) {}
  TOutputFacet(T_kv_Plot* plot, bool check) : TPlotFacet(plot, check) {}
  TOutputFacet(const TOutputFacet& other) = default;
  explicit TOutputFacet(const TPlotFacet& other) : TPlotFacet(other) {}
  TOutputFacet& operator=(const TOutputFacet& other);
  TOutputFacet& operator=(const TPlotFacet& other);

  static TOutputFacet IndexesOf(const TPlotFacet& other);

  void Reset() override;
  // Nothing when unchanged; with a plot checked (raising), then the side indexes are
  // recomputed and the plot's OutputFacetChanged runs.
  void SetIndexes(int a, int b) override;

  // The corner after the end (afterEnd) or before the start; recomputed when stale.
  int GetSideIndex(bool afterEnd);
  // 0 start, 1 end, 2 the corner before the start, 3 the corner after the end; (0, 0)
  // for another kind. Raises for indexes outside the outline.
  TPoint2 GetPoint(int kind);
  // The four corners; false (corners untouched) unless the facet is valid on a
  // four-point outline.
  bool GetCorners(TPlotCorners& corners);

  // For a and b (b as 4 when a = 3 and b = 0): (a + 3) mod 4 and (b + 1) mod 4.
  static void SideIndexes(int a, int b, int& sideStart, int& sideEnd);

  void SetToTopEdge(const TkvPoints& points);
  // Nothing unless both plots exist, differ and have four points each.
  void FaceTowards(T_kv_Plot* plot, T_kv_Plot* next);
  // False, facet unchanged, when the segment crosses no edge.
  bool SetToCrossedEdge(const TkvPoints& points, const TPoint2& p, const TPoint2& q, TPoint2& hit);

  int SideStart = -1;
  int SideEnd = -1;

private:
  void UpdateSides();
};

// The axis from the exit edge into the plot.
struct TPlotAxle {
  // Requires the plot ("Ось должна принадлежать участку.").
  explicit TPlotAxle(T_kv_Plot* plot);

  // Invalid unless the plot's exit edge is valid.
  void Update();

  T_kv_Plot* Plot;
  bool Valid = false;
  TPoint2 Start;
  TPoint2 End;
};

// The imaginary plot of the entered sizes, kept only where it differs from the outline.
struct TPlotBounds {
  explicit TPlotBounds(T_kv_Plot* plot) : Facet(plot, false) {}

  void Update();

  TPlotFacet Facet;
  std::vector<TPoint2> Points;
  bool Differs = false;
};

// A vertex index of a plot, computed on demand and cached.
class TkvPlotVertexIndex {
public:
  explicit TkvPlotVertexIndex(T_kv_Plot* plot) : FPlot(plot) {}
  virtual ~TkvPlotVertexIndex() = default;

  // The cached index, computed when stale; -1 for a plot without points or a failure.
  int GetIndex();
  void Invalidate() { FIndex = -2; }
  T_kv_Plot* GetPlot() const { return FPlot; }

protected:
  virtual int Compute() { return -1; }

  T_kv_Plot* FPlot;
  int FIndex = -2;
};

class TkvPlotVertexLB : public TkvPlotVertexIndex {
public:
  using TkvPlotVertexIndex::TkvPlotVertexIndex;

protected:
  int Compute() override;
};

// Places the doorways of one exit edge: segment P–Q (exit edge start and end for
// orientation 1, end and start otherwise), items spread from Q.
class TkvPlotOutputLinkArrange {
public:
  struct TItem {
    TPoint2 Target;
    TkvPlotLink* Link = nullptr;
    double Angle = 0;
    TPoint2 Position;
  };

  TkvPlotOutputLinkArrange(const TPoint2& p, const TPoint2& q) : FP(p), FQ(q) {}

  // An exit gets angle 100000; otherwise the turn from (target − Q) to (P − Q), 0 up to
  // 360, an angle above 180 becoming 180 minus it.
  TItem* Add(TkvPlotLink* link, const TPoint2& target, bool exit);
  // Sorted by angle, greatest first; item k of n at Q + (P − Q)·k/(n + 1), the fraction
  // accumulated in single precision.
  void Arrange();

  int Count() const { return int(FItems.size()); }
  const TItem& Item(int i) const { return *FItems[size_t(i)]; }
  const TPoint2& P() const { return FP; }
  const TPoint2& Q() const { return FQ; }

  static double AngleOf(const TPoint2& p, const TPoint2& q, const TPoint2& target);
  // P and Q of the plot's exit edge; false while its imaginary-plot indexes are unset.
  static bool ForPlot(T_kv_Plot* plot, TPoint2& p, TPoint2& q);

private:
  std::vector<std::unique_ptr<TItem>> FItems;
  TPoint2 FP;
  TPoint2 FQ;
};

// --- rules over plots

// The merge coordinate of a link from source into target; 0 unless both exit edges are
// valid and the target has the four corners its axis runs between.
double ComputeMergeCoordinate(T_kv_Plot* source, T_kv_Plot* target);
// The measured width and length of a plot over its exit edge; false and both 0 when the
// edge is invalid.
bool PlotMeasureSizes(T_kv_Plot* plot, double& width, double& length);
// The plot's outline reshaped to its entered sizes (sloped: LadderLength for the length);
// nothing when they match and `always` is off. True when points were written.
bool PlotApplySizesToOutline(T_kv_Plot* plot, bool always);
