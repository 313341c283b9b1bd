/*
 * Computes plot geometry in two tiers: functions over bare points do the arithmetic, and the
 * records and plot rules after them fetch outline, centre and sizes through the Pg helpers and
 * pass them on. The exit edge in TOutputFacet is the hub, since the corners, axis, imaginary plot,
 * merge coordinate and doorway segment are all read from its indexes. TPlotAxle and TPlotBounds
 * are snapshots that keep their old values until Update runs again, and ForPlot relies on the
 * bounds having been updated.
 */
#include "models/evacuation/plots/kv_plotgeometry.h"

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cmath>

namespace {

const QString sPgFacetWithoutPlot = QStringLiteral("Грань не связана с участком");
const QString sPgFacetIndexes = QStringLiteral("Индексы точек грани [%d, %d] выходят за границы массива точек.");
const QString sPgAxleWithoutPlot = QStringLiteral("Ось должна принадлежать участку.");

// Lines this long stand for the whole axis when axes are intersected.
constexpr double kPgAxisReach = 100000;
// The imaginary plot is kept only when it moves a point at least this far.
constexpr double kPgBoundsTolerance = 0.001;
// Has to stay above 180, the greatest value AngleOf returns, or exits would mix with the other
// doorways when Arrange sorts.
constexpr double kPgExitAngle = 100000;

TPoint3 PgP3(const TPoint2& p) { return TPoint3(p); }

TPoint2 PgPointAt(const TkvPoints& points, int i) { return points.GetItem(i)->GetPoint2(); }

double PgDist(const TPoint2& a, const TPoint2& b) { return (b - a).Length(); }

// --- what the geometry reads of a plot (a null size counts as 0)

double PgNullAsZero(const kvDouble& v) { return v.IsNull() ? 0.0 : v.Value(); }

// Accepts a null plot; the centre, size and facet helpers below dereference theirs, so callers
// test the plot first.
TkvPoints* PgPointsOf(const T_kv_Plot* plot) { return plot ? plot->GetPoints() : nullptr; }
TPoint2 PgCenterOf(const T_kv_Plot* plot) {
  const TPoint3& c = plot->GetCenter();
  return {c.X, c.Y};
}
double PgWidthOf(const T_kv_Plot* plot) { return PgNullAsZero(plot->GetWidth()); }
double PgLengthOf(const T_kv_Plot* plot) { return PgNullAsZero(plot->GetLength()); }
// A sloped plot's outline is compared with its ladder length. Only PlotApplySizesToOutline uses
// this; the axis and the imaginary plot take PgLengthOf.
double PgOutlineLengthOf(const T_kv_Plot* plot) {
  return PgNullAsZero(plot->IsSloped() ? plot->GetLadderLength() : plot->GetLength());
}
TOutputFacet* PgOutputFacetOf(T_kv_Plot* plot) { return &plot->OutputFacet(); }
TPlotBounds* PgBoundsOf(T_kv_Plot* plot) { return &plot->Bounds(); }
void PgTellFacetChanged(T_kv_Plot* plot) { plot->OutputFacetChanged(); }

}  // namespace

// --- numbers and directions

double PlotRound4(double x) {
  // The half carries the sign of x, so truncation rounds both signs alike: 1.23456 gives 12346.1,
  // then 12346, then 1.2346, and -1.23456 gives -1.2346.
  double t = x / 0.0001;
  t += x < 0 ? -0.5 : 0.5;
  return std::trunc(t) * 0.0001;
}

double PlotSlopeLength(double horizontal, double height) {
  return PlotRound4(std::sqrt(horizontal * horizontal + height * height));
}

TPoint2 PlotInwardDirection(const TPoint2& a, const TPoint2& b, int orientation, bool unit) {
  const TPoint2 n = SegmentNormal2(a, b, unit);
  // The same directed edge has the interior on its other side when the points run the other way
  // round, hence the change of sign.
  return orientation == 1 ? -n : n;
}

// --- edge choice

int PlotTopEdge(const TkvPoints& points) {
  const int n = points.GetCount();
  if (n < 2) return -1;
  int best = 0;
  double bestSum = 0;
  for (int i = 0; i < n; ++i) {
    const double sum = points.GetItem(i)->GetY() + points.GetItem((i + 1) % n)->GetY();
    // The strict comparison keeps the earlier edge on a tie. For a square with y values 0, 0, 4, 4
    // the sums are 0, 4, 8, 4, so edge 2 wins.
    if (i == 0 || sum > bestSum) {
      best = i;
      bestSum = sum;
    }
  }
  return best;
}

// Each outline has two axes joining the middles of opposite edges. The axes of both plots are
// stretched and crossed pairwise; of the crossings inside the next plot, the one nearest its
// centre picks the axis, and the end of that axis nearer the crossing is the facing edge. With no
// such crossing, the edge whose middle is nearest the next centre is taken.
int PlotFacingEdge(const TkvPoints& plot, const TkvPoints& next, const TPoint2& nextCenter,
                   TPlotFacingMethod* method) {
  if (method) *method = TPlotFacingMethod::None;
  if (plot.GetCount() != 4 || next.GetCount() != 4) return -1;
  struct TAxis {
    TSegment3 Line;
    int Edge1 = 0, Edge2 = 0;  // start indexes of the two edges it joins, in that order
  };
  auto axesOf = [](const TkvPoints& pts, TAxis axes[2]) {
    auto mid = [&](int i) { return MidPoint2(PgPointAt(pts, i), PgPointAt(pts, (i + 1) % 4)); };
    // Axis 0 joins edges 0 and 2, axis 1 joins edges 1 and 3. This fixed pairing is why both
    // outlines must have exactly four points.
    for (int k = 0; k < 2; ++k) {
      axes[k].Line = TSegment3(PgP3(mid(k)), PgP3(mid(k + 2)));
      axes[k].Line.Extend(kPgAxisReach);
      axes[k].Edge1 = k;
      axes[k].Edge2 = k + 2;
    }
  };
  TAxis pAxes[2], qAxes[2];
  axesOf(plot, pAxes);
  axesOf(next, qAxes);

  const std::vector<TPoint3> qOutline = next.GetValues();
  bool found = false;
  TPoint2 bestPoint;
  int bestAxis = -1;
  double bestDistance = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      TPoint2 x;
      if (!SegmentsIntersect2D(pAxes[i].Line.P1, pAxes[i].Line.P2, qAxes[j].Line.P1, qAxes[j].Line.P2, &x))
        continue;
      // A stretched axis can meet the other plot's axes far away from that plot; such crossings
      // say nothing about facing and are dropped.
      if (!PointInPolygon2(x, qOutline.data(), qsizetype(qOutline.size()))) continue;
      const double d = PgDist(x, nextCenter);
      if (!found || d < bestDistance) {
        found = true;
        bestPoint = x;
        bestAxis = i;
        bestDistance = d;
      }
    }

  auto edgeMid = [&](int i) { return MidPoint2(PgPointAt(plot, i), PgPointAt(plot, (i + 1) % 4)); };
  if (found) {
    if (method) *method = TPlotFacingMethod::Intersection;
    const TAxis& a = pAxes[bestAxis];
    // Take plot (0,0), (4,0), (4,4), (0,4) and next (6,1), (10,1), (10,5), (6,5) with centre
    // (8,3). The only crossing inside next is (8,2), on the axis of edges 1 and 3; their middles
    // are 4 and 8 away, so edge 1 is returned.
    return PgDist(bestPoint, edgeMid(a.Edge2)) < PgDist(bestPoint, edgeMid(a.Edge1)) ? a.Edge2 : a.Edge1;
  }
  if (method) *method = TPlotFacingMethod::NearestEdge;
  int best = 0;
  double bestEdge = 0;
  for (int i = 0; i < 4; ++i) {
    const double d = PgDist(edgeMid(i), nextCenter);
    if (i == 0 || d < bestEdge) {
      best = i;
      bestEdge = d;
    }
  }
  return best;
}

int PlotCrossedEdge(const TkvPoints& points, const TPoint2& p, const TPoint2& q, TPoint2* hit) {
  const int n = points.GetCount();
  if (n < 2) return -1;
  // The result is the first crossed edge in point order, not the one nearest p. From a point
  // inside a convex outline only one edge can normally be crossed, so the two agree there.
  for (int i = 0; i < n; ++i) {
    TPoint2 x;
    if (SegmentsIntersect2D(points.GetItem(i)->GetPoint(), points.GetItem((i + 1) % n)->GetPoint(), PgP3(p), PgP3(q),
                            &x)) {
      if (hit) *hit = x;
      return i;
    }
  }
  return -1;
}

// --- sizes

void PlotMeasureCorners(const TPlotCorners& c, double& width, double& length) {
  // P2 lies before the start and P3 after the end, so P0–P1 and P2–P3 run across the plot while
  // P0–P2 and P1–P3 are its sides.
  width = PlotRound4(PlotRound4((PgDist(c.P0, c.P1) + PgDist(c.P2, c.P3)) / 2));
  length = PlotRound4((PgDist(c.P0, c.P2) + PgDist(c.P1, c.P3)) / 2);
}

bool PlotReshapeCorners(TPlotCorners& c, double width, double length) {
  double w, l;
  PlotMeasureCorners(c, w, l);
  bool moved = false;
  // The measured size is a divisor, so it must be above 0. Both edges are scaled by the same
  // factor, which brings their average to the wanted width: edges of 4 and 2 average 3, and for
  // width 6 they become 8 and 4.
  if (width != w && w > 0 && width > 0) {
    const double k = width / w;
    ResizeSegment2(c.P0, c.P1, PgDist(c.P0, c.P1) * k);
    ResizeSegment2(c.P2, c.P3, PgDist(c.P2, c.P3) * k);
    moved = true;
  }
  if (length != l && l > 0 && length > 0) {
    const double k = length / l;
    // Only the far corners move, each along its own side, so the exit edge stays where the width
    // step left it.
    c.P2 = PointTowards2(c.P0, c.P2, PgDist(c.P0, c.P2) * k);
    c.P3 = PointTowards2(c.P1, c.P3, PgDist(c.P1, c.P3) * k);
    moved = true;
  }
  return moved;
}

// --- axis, imaginary plot, upper edge, left-bottom vertex

void PlotAxisPoints(const TPoint2& a, const TPoint2& b, int orientation, double length, TPoint2& start,
                    TPoint2& end) {
  start = MidPoint2(a, b);
  end = start + PlotInwardDirection(a, b, orientation, true) * length;
}

bool PlotImaginaryOutline(const TkvPoints& outline, int a, int b, int sideStart, int sideEnd, double width,
                          double length, std::vector<TPoint2>& out) {
  out.clear();
  const int n = outline.GetCount();
  // All four indexes are checked before any is used; on failure out stays empty.
  for (int i : {a, b, sideStart, sideEnd})
    if (i < 0 || i >= n) return false;
  out.reserve(size_t(n));
  // The whole outline is copied first, so that points other than the four named ones keep their
  // places.
  for (int i = 0; i < n; ++i) out.push_back(PgPointAt(outline, i));
  TPoint2 s = out[size_t(a)], e = out[size_t(b)];
  ResizeSegment2(s, e, width);
  TPoint2 v = SegmentNormal2(s, e, true) * length;
  // After this v points out of the plot for either orientation, so subtracting it below places the
  // side corners inside, matching PlotInwardDirection.
  if (outline.GetOrientation() != 1) v = -v;
  out[size_t(a)] = s;
  out[size_t(b)] = e;
  out[size_t(sideStart)] = s - v;
  out[size_t(sideEnd)] = e - v;
  for (int i = 0; i < n; ++i) {
    // Small differences are ignored: on a straight-standing plot, an entered width of 3.001
    // against 3 moves each corner by about 0.0005, and no imaginary plot is kept.
    const TPoint2 o = PgPointAt(outline, i), p = out[size_t(i)];
    if (std::fabs(p.X - o.X) >= kPgBoundsTolerance || std::fabs(p.Y - o.Y) >= kPgBoundsTolerance) return true;
  }
  out.clear();
  return false;
}

bool PlotUpperEdge(const TkvPoints& points, const TPoint2& center, double length, double width, int& a, int& b) {
  a = b = -1;
  const int n = points.GetCount();
  if (n < 3) return false;
  // The probe is made longer than the plot so that it gets out from the centre: length 4 and width
  // 2 give a reach of 12.
  const int i = PlotCrossedEdge(points, center, center + TPoint2(0, 2 * (length + width)));
  if (i < 0) return false;
  const int j = (i + 1) % n;
  // Swapping the pair with the orientation makes a→b run the same way along the edge whichever way
  // the points are listed.
  if (points.GetOrientation() == 1) {
    a = i;
    b = j;
  } else {
    a = j;
    b = i;
  }
  return true;
}

int PlotLeftBottomVertex(const TkvPoints& points, const TPoint2& center, double length, double width) {
  const int n = points.GetCount();
  const int i = PlotCrossedEdge(points, center, center - TPoint2(0, 2 * (length + width)));
  if (i < 0) return 0;
  // Choosing the end by orientation gives the same corner of the crossed edge for both point
  // orders.
  return points.GetOrientation() == 1 ? (i + 1) % n : i;
}

// --- merge coordinate

double PlotMergeCoordinate(const TPoint2& a, const TPoint2& b, const TPoint2& c, double targetLength) {
  TPoint2 d = a;
  ProjectPointOnSegment2(a, b, c, pmLine, d);
  // A negative dot product means the projection D lies behind A, where the distance alone would
  // look like a valid position.
  if ((b - a).Dot(d - a) < 0) return 0;
  const double ad = PgDist(a, d);
  // With A (0,0), B (0,10) and C (3,4), D is (0,4) and the result 4. With C at (3,12) the distance
  // 12 passes B, so the target's own length is returned; D exactly at B gives that too.
  return ad < PgDist(a, b) ? PlotRound4(ad) : targetLength;
}

// --- TPlotFacet

TPlotFacet::TPlotFacet(T_kv_Plot* plot) : FPlot(plot) {
  if (!plot) throw Exception(sPgFacetWithoutPlot);
}

TPlotFacet::TPlotFacet(T_kv_Plot* plot, bool check) : FPlot(plot) {
  if (check && !plot) throw Exception(sPgFacetWithoutPlot);
}

// SetIndexes is virtual, so assigning through a base reference to an exit facet still updates its
// sides and tells the plot. It also checks: copying unset indexes into a plain facet that has a
// plot raises, so clear with Reset instead.
TPlotFacet& TPlotFacet::operator=(const TPlotFacet& other) {
  if (this != &other) SetIndexes(other.FStart, other.FEnd);
  return *this;
}

TPlotFacet TPlotFacet::IndexesOf(const TPlotFacet& other) {
  TPlotFacet f;
  f.FStart = other.FStart;
  f.FEnd = other.FEnd;
  return f;
}

void TPlotFacet::Reset() { FStart = FEnd = -1; }

TkvPoints* TPlotFacet::GetPoints() const { return FPlot ? PgPointsOf(FPlot) : nullptr; }

int TPlotFacet::GetPointCount() const {
  const TkvPoints* points = GetPoints();
  return points ? points->GetCount() : -1;
}

bool TPlotFacet::IsValid() const {
  if (FStart == FEnd || FStart < 0 || FEnd < 0) return false;
  // Without a plot there is no point count to compare with, so any two different non-negative
  // indexes pass.
  if (!FPlot) return true;
  const int n = GetPointCount();
  return FStart < n && FEnd < n;
}

bool TPlotFacet::CheckIndexes(int count, int a, int b, bool raise) {
  const bool ok = a != b && a >= 0 && b >= 0 && a < count && b < count;
  if (!ok && raise) throw Exception(Format(sPgFacetIndexes, {a, b}));
  return ok;
}

TPoint2 TPlotFacet::PointAt(int index) const {
  if (!FPlot) throw Exception(sPgFacetWithoutPlot);
  return PgPointAt(*GetPoints(), index);
}

TPoint2 TPlotFacet::GetStartPoint() const { return IsValid() ? PointAt(FStart) : TPoint2(); }

TPoint2 TPlotFacet::GetEndPoint() const { return IsValid() ? PointAt(FEnd) : TPoint2(); }

TPoint2 TPlotFacet::GetMidPoint() const {
  return IsValid() ? MidPoint2(GetStartPoint(), GetEndPoint()) : TPoint2();
}

// An invalid facet yields (0, 0) for both ends and therefore length 0.
double TPlotFacet::GetLength() const { return PgDist(GetStartPoint(), GetEndPoint()); }

int TPlotFacet::GetIndex() const { return IsValid() ? FStart : -1; }

void TPlotFacet::SetIndex(int i) {
  if (i == FStart) return;
  const int n = GetPointCount();
  // Without a plot the count is -1, so every index that reaches this test unsets the facet.
  if (i < 0 || i >= n) {
    FStart = FEnd = -1;
    return;
  }
  FStart = i;
  FEnd = (i + 1) % n;
}

int TPlotFacet::GetOppositeIndex() const {
  if (!IsValid()) return -1;
  const int n = GetPointCount();
  // With four points and start 1 this gives 3; with five points and start 4 it gives (4 + 2) mod 5
  // = 1.
  return n > 0 ? (FStart + n / 2) % n : -1;
}

void TPlotFacet::SetIndexes(int a, int b) {
  if (FPlot) CheckIndexes(GetPointCount(), a, b, true);
  FStart = a;
  FEnd = b;
}

void TPlotFacet::SetToUpperEdge() {
  const TkvPoints* points = GetPoints();
  int a, b;
  // GetPoints is null when there is no plot, and the test stops there before the helpers
  // dereference FPlot.
  if (!points || !PlotUpperEdge(*points, PgCenterOf(FPlot), PgLengthOf(FPlot), PgWidthOf(FPlot), a, b)) {
    Reset();
    return;
  }
  SetIndexes(a, b);
}

// --- TOutputFacet

TOutputFacet& TOutputFacet::operator=(const TOutputFacet& other) {
  if (this != &other) SetIndexes(other.FStart, other.FEnd);
  return *this;
}

TOutputFacet& TOutputFacet::operator=(const TPlotFacet& other) {
  if (this != &other) SetIndexes(other.GetStart(), other.GetEnd());
  return *this;
}

TOutputFacet TOutputFacet::IndexesOf(const TPlotFacet& other) {
  TOutputFacet f;
  f.FStart = other.GetStart();
  f.FEnd = other.GetEnd();
  f.UpdateSides();
  return f;
}

// Clears without telling the plot; OutputFacetChanged runs only from SetIndexes.
void TOutputFacet::Reset() {
  TPlotFacet::Reset();
  SideStart = SideEnd = -1;
}

// Edge (0, 1) gives sides 3 and 2, edge (3, 0) gives 2 and 1. The modulus is fixed at 4, so these
// are the neighbouring corners only on a four-point outline, which GetCorners checks.
void TOutputFacet::SideIndexes(int a, int b, int& sideStart, int& sideEnd) {
  if (a == 3 && b == 0) b = 4;
  sideStart = (a + 3) % 4;
  sideEnd = (b + 1) % 4;
}

void TOutputFacet::UpdateSides() { SideIndexes(FStart, FEnd, SideStart, SideEnd); }

void TOutputFacet::SetIndexes(int a, int b) {
  if (SameIndexes(a, b)) return;
  // The order matters: a rejected pair raises before the sides or the plot are touched, and the
  // plot is told last, when the indexes and sides already agree.
  TPlotFacet::SetIndexes(a, b);
  UpdateSides();
  if (FPlot) PgTellFacetChanged(FPlot);
}

int TOutputFacet::GetSideIndex(bool afterEnd) {
  // The sides are still -1 after a Reset or when the facet was built from a plain TPlotFacet, so
  // they are filled in on first use.
  if (SideStart == -1 || SideEnd == -1) UpdateSides();
  return afterEnd ? SideEnd : SideStart;
}

TPoint2 TOutputFacet::GetPoint(int kind) {
  // Raises for an unset facet, unlike GetStartPoint and GetEndPoint, which return (0, 0).
  CheckIndexes(GetPointCount(), FStart, FEnd, true);
  switch (kind) {
    case 0: return PointAt(FStart);
    case 1: return PointAt(FEnd);
    case 2: return PointAt(GetSideIndex(false));
    case 3: return PointAt(GetSideIndex(true));
    default: return {};
  }
}

bool TOutputFacet::GetCorners(TPlotCorners& corners) {
  if (!IsValid() || GetPointCount() != 4) return false;
  corners = {GetPoint(0), GetPoint(1), GetPoint(2), GetPoint(3)};
  return true;
}

void TOutputFacet::SetToTopEdge(const TkvPoints& points) {
  const int i = PlotTopEdge(points);
  if (i >= 0) SetIndexes(i, (i + 1) % points.GetCount());
}

void TOutputFacet::FaceTowards(T_kv_Plot* plot, T_kv_Plot* next) {
  if (!plot || !next || plot == next) return;
  const TkvPoints* p = PgPointsOf(plot);
  const TkvPoints* q = PgPointsOf(next);
  if (!p || !q) return;
  // The edge is chosen on the outline of the plot passed in, but the indexes go into this facet
  // and are checked against its own plot.
  const int i = PlotFacingEdge(*p, *q, PgCenterOf(next));
  if (i >= 0) SetIndexes(i, (i + 1) % 4);
}

bool TOutputFacet::SetToCrossedEdge(const TkvPoints& points, const TPoint2& p, const TPoint2& q, TPoint2& hit) {
  TPoint2 x;
  const int i = PlotCrossedEdge(points, p, q, &x);
  if (i < 0) return false;
  SetIndexes(i, (i + 1) % points.GetCount());
  hit = x;
  return true;
}

// --- TPlotAxle, TPlotBounds

TPlotAxle::TPlotAxle(T_kv_Plot* plot) : Plot(plot) {
  if (!plot) throw Exception(sPgAxleWithoutPlot);
}

void TPlotAxle::Update() {
  // Cleared first, so each early return leaves the axis invalid; Start and End then still hold
  // their former points.
  Valid = false;
  TOutputFacet* facet = PgOutputFacetOf(Plot);
  const TkvPoints* points = PgPointsOf(Plot);
  if (!facet || !points || !facet->IsValid()) return;
  PlotAxisPoints(facet->GetStartPoint(), facet->GetEndPoint(), points->GetOrientation(), PgLengthOf(Plot), Start, End);
  Valid = true;
}

void TPlotBounds::Update() {
  Facet.Reset();
  Differs = false;
  Points.clear();
  T_kv_Plot* plot = Facet.GetPlot();
  TOutputFacet* exit = plot ? PgOutputFacetOf(plot) : nullptr;
  const TkvPoints* points = plot ? PgPointsOf(plot) : nullptr;
  if (!exit || !points || !exit->IsValid()) return;
  // Facet is a plain TPlotFacet, so this checks the indexes without calling the plot's hook. It is
  // set even when Differs ends up false, because ForPlot looks at these indexes.
  Facet.SetIndexes(exit->GetStart(), exit->GetEnd());
  Differs = PlotImaginaryOutline(*points, exit->GetStart(), exit->GetEnd(), exit->GetSideIndex(false),
                                 exit->GetSideIndex(true), PgWidthOf(plot), PgLengthOf(plot), Points);
}

// --- vertex indexes

int TkvPlotVertexIndex::GetIndex() {
  // -2 means not computed yet, while -1 is a cached answer: after a failure Compute is not tried
  // again until Invalidate is called.
  if (FIndex != -2) return FIndex;
  const TkvPoints* points = FPlot ? PgPointsOf(FPlot) : nullptr;
  if (!points || points->GetCount() == 0) {
    FIndex = -1;
    return FIndex;
  }
  try {
    FIndex = Compute();
  } catch (const std::exception&) {
    FIndex = -1;
  }
  return FIndex;
}

int TkvPlotVertexLB::Compute() {
  // GetIndex has already made sure that the plot and its points exist before it calls Compute.
  return PlotLeftBottomVertex(*PgPointsOf(FPlot), PgCenterOf(FPlot), PgLengthOf(FPlot), PgWidthOf(FPlot));
}

// --- doorway arrangement

double TkvPlotOutputLinkArrange::AngleOf(const TPoint2& p, const TPoint2& q, const TPoint2& target) {
  const double a = TPoint3::AngleBetween(PgP3(target - q), PgP3(p - q));
  // Turns above 180 become negative, so those targets sort behind all the ones from 0 to 180: 90
  // stays 90, while 270 becomes -90.
  return a > 180 ? 180 - a : a;
}

TkvPlotOutputLinkArrange::TItem* TkvPlotOutputLinkArrange::Add(TkvPlotLink* link, const TPoint2& target,
                                                               bool exit) {
  auto item = std::make_unique<TItem>();
  item->Target = target;
  item->Link = link;
  item->Angle = exit ? kPgExitAngle : AngleOf(FP, FQ, target);
  FItems.push_back(std::move(item));
  // The pointer stays good while the vector grows or is sorted, because the items are held by
  // unique_ptr and only the owners move.
  return FItems.back().get();
}

void TkvPlotOutputLinkArrange::Arrange() {
  // exits (angle 100000) first, so they stand nearest Q
  std::stable_sort(FItems.begin(), FItems.end(), [](const std::unique_ptr<TItem>& a, const std::unique_ptr<TItem>& b) {
    return a->Angle > b->Angle;
  });
  // Dividing by one more than the count keeps every doorway off the corners: two items stand at
  // 1/3 and 2/3 of the way from Q to P. Exits share one angle, and the stable sort keeps them in
  // the order they were added.
  const float step = 1.0f / float(FItems.size() + 1);
  float t = 0;
  const TPoint2 d = FP - FQ;
  for (auto& item : FItems) {
    t += step;
    item->Position = FQ + d * double(t);
  }
}

bool TkvPlotOutputLinkArrange::ForPlot(T_kv_Plot* plot, TPoint2& p, TPoint2& q) {
  const TPlotBounds* bounds = plot ? PgBoundsOf(plot) : nullptr;
  TOutputFacet* exit = plot ? PgOutputFacetOf(plot) : nullptr;
  const TkvPoints* points = plot ? PgPointsOf(plot) : nullptr;
  // The bounds' indexes serve only as a condition; the points returned come from the exit edge
  // itself.
  if (!bounds || !exit || !points || bounds->Facet.GetStart() < 0 || bounds->Facet.GetEnd() < 0) return false;
  if (!exit->IsValid()) return false;
  p = exit->GetStartPoint();
  q = exit->GetEndPoint();
  // The swap keeps P and Q on the same sides of the exit for both orientations, so the doorway
  // order does not depend on how the outline is listed.
  if (points->GetOrientation() != 1) std::swap(p, q);
  return true;
}

// --- rules over plots

double ComputeMergeCoordinate(T_kv_Plot* source, T_kv_Plot* target) {
  TOutputFacet* from = source ? PgOutputFacetOf(source) : nullptr;
  TOutputFacet* into = target ? PgOutputFacetOf(target) : nullptr;
  // the target's axis needs its four corners
  TPlotCorners c;
  if (!from || !into || !from->IsValid() || !into->GetCorners(c)) return 0;
  // A is the middle of the target's exit edge and B that of the opposite edge, so the coordinate
  // grows from the exit inwards.
  return PlotMergeCoordinate(MidPoint2(c.P0, c.P1), MidPoint2(c.P2, c.P3), from->GetMidPoint(), PgLengthOf(target));
}

bool PlotMeasureSizes(T_kv_Plot* plot, double& width, double& length) {
  width = length = 0;
  TOutputFacet* exit = plot ? PgOutputFacetOf(plot) : nullptr;
  TPlotCorners c;
  if (!exit || !exit->GetCorners(c)) return false;
  PlotMeasureCorners(c, width, length);
  return true;
}

bool PlotApplySizesToOutline(T_kv_Plot* plot, bool always) {
  TOutputFacet* exit = plot ? PgOutputFacetOf(plot) : nullptr;
  TkvPoints* points = plot ? PgPointsOf(plot) : nullptr;
  TPlotCorners c;
  if (!exit || !points || !exit->GetCorners(c)) return false;
  // A null size reads as 0, and PlotReshapeCorners leaves that dimension alone.
  const double width = PgWidthOf(plot), length = PgOutlineLengthOf(plot);
  double w, l;
  PlotMeasureCorners(c, w, l);
  if (!always && width == w && length == l) return false;
  // With always on, the points are written back even if no corner moved, and the result is true.
  if (!PlotReshapeCorners(c, width, length) && !always) return false;
  // Must list the points in the order of the corners: P2 belongs to the side index before the
  // start, P3 to the one after the end. The new corners were worked out on copies, so writing one
  // point cannot affect the next.
  const int index[4] = {exit->GetStart(), exit->GetEnd(), exit->GetSideIndex(false), exit->GetSideIndex(true)};
  const TPoint2 value[4] = {c.P0, c.P1, c.P2, c.P3};
  points->BeginUpdate();
  // EndUpdate has to follow BeginUpdate on the failing path too; the exception then goes on to the
  // caller.
  try {
    for (int k = 0; k < 4; ++k) points->GetItem(index[k])->SetPoint2(value[k]);
  } catch (...) {
    points->EndUpdate();
    throw;
  }
  points->EndUpdate();
  return true;
}
