/*
 * Works out and draws the passage of a plot link: a width and, at each of its two ends, a facet of
 * the plot's outline and a position along it. A null or non-positive width, a negative facet index
 * and a negative position mean "not known yet", and the getters work them out on first use. The
 * facet comes from a direction line between the plots, the width from the doorway, the plots or
 * the facets, and the position from spreading the passages that share a facet. Setters mark the
 * corners dirty and tell the link, while InvalidateNeighbours sends automatic values around both
 * plots back to unknown. Drawing, bounds and handles rebuild the four corners when they are dirty.
 */
#include "models/evacuation/eteit/kv_eteitoutwidth.h"

#include <cmath>
#include <utility>

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/tess/kv_tesselator.h"
#include "models/evacuation/eteit/kv_eteithandles.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

const char* const KvEteItOutWidthWithoutLink = "Для объекта ширины выхода не установлена владеющая связь";

namespace kv_eteitoutwidth_impl {

// The facet search lengthens the direction line by this much in all for the source plot
// and to this total length for the target plot.
constexpr double SourceLengthening = 0.01;
constexpr double TargetLineLength = 1000000.0;
constexpr double SamePointTolerance = 1e-5;

struct TCrossing {
  // Facet i runs from outline point i to point i + 1, the last one back to point 0.
  int Facet;
  TPoint2 Point;
};

// The segment p–q stretched about its middle by `extra` in all.
void Lengthen(TPoint2& p, TPoint2& q, double extra) {
  TPoint2 d(q.X - p.X, q.Y - p.Y);
  const double length = d.Length();
  // A line without length has no direction to stretch in, and the division below would fail.
  if (length == 0)
    return;
  // For (0,0)–(10,0) and extra 0.01 this is 0.0005, so the ends move to -0.005 and 10.005. A
  // negative extra shortens the line.
  const double half = extra / 2 / length;
  p = TPoint2(p.X - d.X * half, p.Y - d.Y * half);
  q = TPoint2(q.X + d.X * half, q.Y + d.Y * half);
}

// Every facet of the outline the segment crosses, in outline order.
std::vector<TCrossing> CrossOutline(const TkvPoints* points, const TPoint2& p, const TPoint2& q) {
  std::vector<TCrossing> result;
  const int n = points ? points->GetCount() : 0;
  if (n < 2)
    return result;
  for (int i = 0; i < n; ++i) {
    const TkvPoint* a = points->GetItem(i);
    const TkvPoint* b = points->GetItem((i + 1) % n);
    double x = 0, y = 0;
    if (SegmentsIntersect(p.X, p.Y, q.X, q.Y, a->GetX(), a->GetY(), b->GetX(), b->GetY(), &x, &y))
      result.push_back({i, TPoint2(x, y)});
  }
  return result;
}

double Distance(const TPoint2& a, const TPoint2& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// A t outside 0..1 gives a point beyond the segment, which happens for a band that overhangs its
// facet.
TPoint2 Along(const TPoint2& a, const TPoint2& b, double t) {
  return TPoint2(a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t);
}

bool SamePoint(const TPoint2& a, const TPoint2& b) { return a.SameValue(b, SamePointTolerance); }

// The merge point the direction line runs to; false for an opening without a way on.
bool LineTarget(TkvPlotLink* link, TPoint2& point) {
  // With a doorway the line aims at the merge point of the doorway's first outgoing link instead
  // of the link's own.
  if (T_kv_Plot* doorway = link->GetDoorway()) {
    TkvPlotLink* onward = doorway->GetFirstOutputLink();
    if (!onward)
      return false;
    point = onward->GetMergePoint();
    return true;
  }
  point = link->GetMergePoint();
  return true;
}

TPlotFacet FacetOf(T_kv_Plot* plot, int index) {
  TPlotFacet facet(plot, false);
  if (plot && index >= 0)
    facet.SetIndex(index);
  return facet;
}

}  // namespace kv_eteitoutwidth_impl

namespace owi = kv_eteitoutwidth_impl;

// ---------------------------------------------------------------- one end

void TkvOutWidthFace::Init() {
  Owner = nullptr;
  AutoFace = true;
  AutoPos = true;
  // -1 marks a value still to be worked out; 0 is a real position and a real facet index.
  Pos = -1.0;
  FaceIndex = -1;
  IsFrom = true;
  Anchor = TPoint2();
}

// Automatic values are left out of the comparison because each end derives its own, so two fully
// automatic ends are equal whatever they hold at the moment.
bool TkvOutWidthFace::SameAs(const TkvOutWidthFace& other) const {
  if (AutoFace != other.AutoFace || AutoPos != other.AutoPos)
    return false;
  if (!AutoFace && FaceIndex != other.FaceIndex)
    return false;
  return AutoPos || Pos == other.Pos;
}

void TkvOutWidthFace::Assign(const TkvOutWidthFace& source) {
  if (SameAs(source))
    return;
  // Owner, IsFrom and Anchor stay as they are: the first two tie the end to its own passage.
  FaceIndex = source.FaceIndex;
  Pos = source.Pos;
  AutoFace = source.AutoFace;
  AutoPos = source.AutoPos;
  Changed(IsAuto());
}

void TkvOutWidthFace::Changed(bool full) {
  if (Owner)
    Owner->NotifyLink(full);
}

// Forgets only what can be worked out again and keeps values set by hand. The link is not told,
// unlike in the SetAuto methods.
void TkvOutWidthFace::ResetAuto() {
  if (AutoFace)
    FaceIndex = -1;
  if (AutoPos)
    Pos = -1.0;
}

void TkvOutWidthFace::SetAuto(bool on) {
  if (on == IsAuto())
    return;
  SetAutoFace(on);
  SetAutoPos(on);
}

void TkvOutWidthFace::SetAutoFace(bool on) {
  if (on == AutoFace)
    return;
  // Switching the mode off keeps the index held so far; switching it on forgets it, so the next
  // GetFaceIndex searches again.
  AutoFace = on;
  if (on)
    FaceIndex = -1;
  Changed(false);
}

void TkvOutWidthFace::SetAutoPos(bool on) {
  if (on == AutoPos)
    return;
  AutoPos = on;
  if (on)
    Pos = -1.0;
  Changed(false);
}

T_kv_Plot* TkvOutWidthFace::GetPlot() const {
  if (!Owner || !Owner->IsValid())
    return nullptr;
  TkvPlotLink* link = Owner->GetLink();
  return IsFrom ? link->GetSourcePlot() : link->GetTargetPlot();
}

TkvOutWidthFace* TkvOutWidthFace::Opposite() const {
  if (!Owner)
    return nullptr;
  return IsFrom ? &Owner->ToEnd() : &Owner->FromEnd();
}

// The searches write FaceIndex through StoreFace. The result is still -1 when a plot, its output
// facet or the way on is missing, so callers must check it.
int TkvOutWidthFace::GetFaceIndex() {
  if (FaceIndex < 0 && Owner && Owner->IsValid()) {
    if (IsFrom)
      FindFromFacet(Owner->GetLink());
    else
      FindToFacet(Owner->GetLink());
  }
  return FaceIndex;
}

void TkvOutWidthFace::SetFaceIndex(int index) {
  // The comparison is with the worked out index, so choosing the facet the search has already
  // found changes nothing.
  if (index == GetFaceIndex())
    return;
  FaceIndex = index;
  if (index < 0)
    AutoFace = true;
  Changed(AutoFace);
}

double TkvOutWidthFace::GetPos() {
  // AutoPlace fills in the unknown automatic positions on both facets of the passage, neighbours'
  // ends included. While it already runs for this passage the nested call returns at once, and the
  // result can still be negative.
  if (Pos < 0 && Owner && Owner->IsValid())
    Owner->AutoPlace();
  return Pos;
}

void TkvOutWidthFace::SetPos(double x) {
  if (x == GetPos())
    return;
  Pos = x;
  if (x < 0)
    AutoPos = true;
  Changed(AutoPos);
}

kvInt TkvOutWidthFace::GetStoredFaceIndex() {
  // Null stands for "automatic" in storage, so a facet found by the search is not saved as if it
  // had been chosen by hand.
  if (AutoFace || !Owner || !Owner->IsValid())
    return kvInt();
  return kvInt(GetFaceIndex());
}

void TkvOutWidthFace::SetStoredFaceIndex(const kvInt& value) {
  // The mode goes first because switching it on clears the index; the stored index is then written
  // directly, without the comparison and notification of SetFaceIndex.
  SetAutoFace(value.IsNull());
  FaceIndex = AutoFace ? -1 : value.Value();
}

kvDouble TkvOutWidthFace::GetStoredPos() {
  if (AutoPos || !Owner || !Owner->IsValid())
    return kvDouble();
  return kvDouble(GetPos());
}

void TkvOutWidthFace::SetStoredPos(const kvDouble& value) {
  // Same order as for the facet: the mode may reset Pos, so the stored value is written after it.
  SetAutoPos(value.IsNull());
  Pos = AutoPos ? -1.0 : value.Value();
}

TPlotFacet TkvOutWidthFace::GetFacet() {
  T_kv_Plot* plot = GetPlot();
  if (!plot)
    return TPlotFacet();
  return owi::FacetOf(plot, GetFaceIndex());
}

TPoint2 TkvOutWidthFace::GetCenter() {
  const TPlotFacet facet = GetFacet();
  if (!facet.IsValid())
    return TPoint2();
  const double length = facet.GetLength();
  const double pos = GetPos();
  // Pos is a distance from the facet's start: 1 on a facet of length 4 gives the point a quarter
  // of the way along. A facet without length gives its start point.
  return owi::Along(facet.GetStartPoint(), facet.GetEndPoint(), length > 0 ? pos / length : 0.0);
}

void TkvOutWidthFace::GetSegment(T_kv_Plot* plot, bool flip, double offset, double w, TPoint2& p, TPoint2& q) {
  const int index = GetFaceIndex();
  // Without a usable facet p and q keep the values the caller passed in.
  if (index < 0)
    return;
  const TPlotFacet facet = owi::FacetOf(plot, index);
  if (!facet.IsValid())
    return;
  const TPoint2 f0 = facet.GetStartPoint();
  const TPoint2 f1 = facet.GetEndPoint();
  // A facet of zero length collapses the segment to a point, before the divisions by the length
  // below.
  if (f0.X == f1.X && f0.Y == f1.Y) {
    p = q = f0;
    return;
  }
  const double length = facet.GetLength();
  const double pos = GetPos();
  // Facet (0,0)–(4,0), position 1 and width 1 give t0 = 0.125 and t1 = 0.375, so the segment runs
  // from (0.5,0) to (1.5,0).
  const double t0 = (pos - w / 2) / length;
  const double t1 = (pos + w / 2) / length;
  p = owi::Along(f0, f1, flip ? t1 : t0);
  q = owi::Along(f0, f1, flip ? t0 : t1);
  // The normal is taken from p to q, which flip has turned round, so the sign changes too and the
  // offset still goes to the same side.
  if (flip)
    offset = -offset;
  if (offset != 0) {
    const TPoint2 n = SegmentNormal2(p, q, true);
    p = TPoint2(p.X + n.X * offset, p.Y + n.Y * offset);
    q = TPoint2(q.X + n.X * offset, q.Y + n.Y * offset);
  }
}

void TkvOutWidthFace::StoreFace(int index, const TPoint2& anchor) {
  // The anchor is refreshed even when the facet stays the same, since AutoPosition measures from
  // it.
  Anchor = anchor;
  if (index == FaceIndex)
    return;
  FaceIndex = index;
  // An automatic position is a distance along the old facet and means nothing on the new one.
  if (AutoPos)
    Pos = -1.0;
}

// Runs a line from the middle of the source's output facet to the merge point and takes the facet
// where it leaves the outline. False means that nothing was stored.
bool TkvOutWidthFace::FindFromFacet(TkvPlotLink* link) {
  if (!link || !link->HasBothPlots())
    return false;
  T_kv_Plot* source = link->GetSourcePlot();
  if (!source || !source->OutputFacet().IsValid())
    return false;
  const TOutputFacet& output = source->OutputFacet();
  const TPoint2 m = output.GetMidPoint();
  TPoint2 e;
  if (!owi::LineTarget(link, e))
    return false;
  TPoint2 p = m, q = e;
  // The line starts on the output facet itself; the small stretch makes it cut through that facet
  // even when rounding puts the start slightly inside.
  owi::Lengthen(p, q, owi::SourceLengthening);
  const std::vector<owi::TCrossing> crossings = owi::CrossOutline(source->GetPoints(), p, q);
  if (crossings.empty()) {
    StoreFace(output.GetIndex(), output.GetMidPoint());
    return true;
  }
  if (crossings.size() == 1) {
    StoreFace(crossings[0].Facet, crossings[0].Point);
    return true;
  }
  const int n = source->GetPoints()->GetCount();
  const int a = output.GetStart(), b = output.GetEnd();
  const owi::TCrossing* best = nullptr;
  double bestDistance = -1;
  for (const owi::TCrossing& crossing : crossings) {
    const int s = crossing.Facet, t = (crossing.Facet + 1) % n;
    // Only the output facet and the facets touching its ends may win. With four points and the
    // output facet 0–1, facets 0, 1 and 3 qualify and facet 2 does not.
    if (s != a && s != b && t != a && t != b)
      continue;
    const double d = owi::Distance(crossing.Point, m);
    // The farthest crossing wins: the one at the middle of the output facet has a distance of
    // about 0 and would hide a neighbour facet the line really goes out through.
    if (!best || d > bestDistance) {
      best = &crossing;
      bestDistance = d;
    }
  }
  if (!best)
    best = &crossings[0];
  StoreFace(best->Facet, best->Point);
  return true;
}

bool TkvOutWidthFace::FindToFacet(TkvPlotLink* link) {
  if (!link || !link->HasBothPlots())
    return false;
  T_kv_Plot* source = link->GetSourcePlot();
  T_kv_Plot* target = link->GetTargetPlot();
  if (!source || !target || !target->OutputFacet().IsValid())
    return false;
  const TPoint2 m = source->OutputFacet().GetMidPoint();
  TPoint2 e;
  if (!owi::LineTarget(link, e))
    return false;
  TPoint2 p = m, q = e;
  // The merge point may lie short of the target's outline, so the line is stretched to the full
  // length: ends 10 apart get 999990 more, half at each end.
  owi::Lengthen(p, q, owi::TargetLineLength - owi::Distance(m, e));
  const std::vector<owi::TCrossing> crossings = owi::CrossOutline(target->GetPoints(), p, q);
  if (crossings.empty()) {
    // A line that misses the target altogether falls back to the middle of the facet opposite its
    // output facet.
    const TPlotFacet opposite = owi::FacetOf(target, target->OutputFacet().GetOppositeIndex());
    StoreFace(opposite.GetIndex(), opposite.GetMidPoint());
    return true;
  }
  const owi::TCrossing* best = &crossings[0];
  // The crossing nearest to the source counts as the entry; farther ones are where the line leaves
  // the target again.
  for (const owi::TCrossing& crossing : crossings)
    if (owi::Distance(crossing.Point, m) < owi::Distance(best->Point, m))
      best = &crossing;
  StoreFace(best->Facet, best->Point);
  return true;
}

// ---------------------------------------------------------------- face lines

void TkvFaceLine::SetPos(double x) {
  Pos = x;
  // The end's field is written directly, so moving a line during placement does not notify the
  // link.
  if (End)
    End->Pos = x;
  LineDirty = true;
}

void TkvFaceLine::ComputeLine() {
  LineDirty = false;
  if (!End)
    return;
  // GetCenter may itself start a placement when the end's position is unknown; AutoPlace therefore
  // positions both sides before it compares lines.
  LineStart = End->GetCenter();
  if (TkvOutWidthFace* other = End->Opposite())
    LineEnd = other->GetCenter();
}

// ---------------------------------------------------------------- the passage

TkvEteItOutWidth::TkvEteItOutWidth(TkvPlotLink* link) : FLink(link) {
  if (!link)
    throw Exception(QString::fromUtf8(KvEteItOutWidthWithoutLink));
  TkvPen* pen = NeedPen();
  pen->SetColor(BandColor);
  TkvBrush* brush = NeedBrush();
  brush->SetColor(BandColor);
  brush->SetAlpha(BandAlpha);
  GetPoints()->SetCount(4);
  if (TPlotsMapSettings* settings = MapSettings())
    SetVisible(settings->GetShowOutputWidth());
  // The ends point back to this object, so their addresses and its own must stay fixed for its
  // lifetime.
  FFromEnd.Owner = this;
  FToEnd.Owner = this;
  FToEnd.IsFrom = false;
}

TkvEteItOutWidth::~TkvEteItOutWidth() {
  // the base's destruction still asks this class while it runs
  EnsureDestroyed();
  FTriangles.clear();
}

// Null for a null link or one of another class; callers skip such links.
TkvEteItOutWidth* TkvEteItOutWidth::Of(TkvPlotLink* link) {
  auto* own = dynamic_cast<T_kv_EteItPlotLink*>(link);
  return own ? own->GetOutWidth() : nullptr;
}

TPlotsMapSettings* TkvEteItOutWidth::MapSettings() const {
  T_kv_Plot* from = FLink ? FLink->GetFromPlot() : nullptr;
  T_kv_PlotTable* table = from ? from->GetPlotTable() : nullptr;
  return table && table->PlotsMap ? table->PlotsMap->GetPlotsSettings() : nullptr;
}

int TkvEteItOutWidth::ModelVersionData() const {
  auto* link = dynamic_cast<T_kv_EteItPlotLink*>(FLink);
  IkvEteItCalculation* calc = link ? link->GetCalculation() : nullptr;
  return calc ? calc->GetModelVersionData() : 0;
}

void TkvEteItOutWidth::AssignTo(TkvEteItOutWidth* dest) {
  if (!dest)
    return;
  // The width is copied as it stands, unknown included, without working it out first.
  dest->FWidth = FWidth;
  dest->FAutoWidth = FAutoWidth;
  dest->FFromEnd.Assign(FFromEnd);
  dest->FToEnd.Assign(FToEnd);
  dest->FGeometryDirty = true;
}

// A link leaving a doorway has no passage of its own: the link entering the doorway carries it,
// and CollectEnds looks it up there.
bool TkvEteItOutWidth::IsValid() const {
  return FLink && FLink->HasBothPlots() && !FLink->IsExit() && !FLink->FromIsDoorway();
}

bool TkvEteItOutWidth::IsWidthUndefined() const {
  return IsValid() && (FWidth.IsNull() || FWidth.Value() <= 0);
}

kvDouble TkvEteItOutWidth::GetWidth() {
  if (!IsValid())
    return kvDouble();
  if (IsWidthUndefined()) {
    // With model version data above 0 the width takes account of passages sharing the facets;
    // otherwise only the doorway or the two plots decide.
    if (ModelVersionData() > 0)
      CalcSharedWidth();
    else
      CalcDefaultWidth();
  }
  return FWidth;
}

void TkvEteItOutWidth::SetWidth(const kvDouble& value) {
  if (value == FWidth)
    return;
  // Null or a negative number means "back to automatic". The value stored next is not above 0, so
  // the following GetWidth works the width out.
  if (value.IsNull() || value.Value() < 0)
    SetAutoWidth(true);
  SetWidthValue(value);
  NotifyLink(FAutoWidth);
  Changed();
}

void TkvEteItOutWidth::SetAutoWidth(bool on) {
  if (on == FAutoWidth)
    return;
  FAutoWidth = on;
  if (on)
    FWidth.SetNull();
  NotifyLink(false);
  Changed();
}

void TkvEteItOutWidth::LoadWidth(const kvDouble& width, bool autoWidth) {
  // Written without rounding or notification, so reading a stored width does not report the link
  // as changed.
  FWidth = width;
  FAutoWidth = autoWidth;
  FGeometryDirty = true;
}

void TkvEteItOutWidth::NotifyLink(bool full) {
  FGeometryDirty = true;
  if (!FLink)
    return;
  // While this is set InvalidateNeighbours does nothing for this passage, so a change it reports
  // itself does not wipe the value just stored. The former value is restored, which keeps nested
  // calls correct.
  const bool saved = std::exchange(FNotifying, true);
  try {
    if (full)
      FLink->Changed();
    else
      FLink->DoChanged();
  } catch (...) {
    FNotifying = saved;
    throw;
  }
  FNotifying = saved;
}

void TkvEteItOutWidth::SetWidthValue(const kvDouble& value) {
  if (!FWidth.IsNull() && value == FWidth)
    return;
  FWidth = PlotRound4(value.IsNull() ? 0.0 : value.Value());
  // Automatic positions depend on the width, so they become unknown with it; positions set by hand
  // stay.
  for (TkvOutWidthFace* end : {&FFromEnd, &FToEnd})
    if (end->AutoPos)
      end->Pos = -1.0;
  FGeometryDirty = true;
}

void TkvEteItOutWidth::CalcDefaultWidth() {
  if (!IsValid())
    return;
  kvDouble v;
  if (T_kv_Plot* doorway = FLink->GetDoorway()) {
    v = doorway->GetWidth();
  } else {
    v = FLink->GetSourcePlot()->GetWidth();
    const kvDouble& other = FLink->GetTargetPlot()->GetWidth();
    // The narrower plot decides: 4 and 2.5 give 2.5. A null width loses to a known one.
    if (!other.IsNull() && (v.IsNull() || other.Value() < v.Value()))
      v = other;
  }
  SetWidthValue(v);
  NotifyLink(FAutoWidth);
}

void TkvEteItOutWidth::CalcSharedWidth() {
  // The passage must count as undefined here, or CapWidths would only shrink its old width and
  // never let it grow.
  FWidth.SetNull();
  if (!FLink || !FLink->HasBothPlots())
    return;
  if (FLink->GetDoorway()) {
    CalcWidthFor(this, 0);
    return;
  }
  T_kv_Plot* source = FLink->GetSourcePlot();
  T_kv_Plot* target = FLink->GetTargetPlot();
  double w = GetSharedWidth(source->OutputLinks(), true, FFromEnd.GetFacet().GetLength());
  const double w2 = GetSharedWidth(target->InputLinks(), false, FToEnd.GetFacet().GetLength());
  // The tighter of the two sides applies; a share of 0 or below means that the side sets no limit.
  if (w2 > 0 && (w <= 0 || w2 < w))
    w = w2;
  // Neighbours on both sides are capped as well, so one call settles the automatic widths around
  // the link.
  CapWidths(source->OutputLinks(), w);
  CapWidths(target->InputLinks(), w);
}

// The share of a facet left for each automatic passage. A facet of 6 with one fixed passage of 2
// and two automatic ones on it leaves 4, so each gets 2. With fewer than two links there is
// nothing to share and the result is 0.
double TkvEteItOutWidth::GetSharedWidth(const TPlotLinkList& links, bool fromSide, double facetLength) {
  if (links.size() < 2 || facetLength <= 0)
    return 0;
  double rest = facetLength;
  int n = 0;
  bool found = false;
  TkvOutWidthFace& own = fromSide ? FFromEnd : FToEnd;
  for (TkvPlotLink* link : TPlotLinkList(links)) {
    TkvEteItOutWidth* passage = Of(link);
    if (!passage || !passage->IsValid())
      continue;
    // Doorway passages count as fixed too, because their width is the doorway's and cannot give
    // way.
    if (link->GetDoorway() || (!passage->FAutoWidth && !passage->IsWidthUndefined())) {
      rest -= passage->GetWidth().Value();
      found = true;
    } else {
      TkvOutWidthFace& end = fromSide ? passage->FFromEnd : passage->FToEnd;
      if (passage == this || end.GetFaceIndex() == own.GetFaceIndex()) {
        found = true;
        ++n;
      }
    }
  }
  if (!found || n == 0)
    return 0;
  return n == 1 ? rest : rest / n;
}

void TkvEteItOutWidth::CapWidths(const TPlotLinkList& links, double w) {
  for (TkvPlotLink* link : TPlotLinkList(links)) {
    TkvEteItOutWidth* passage = Of(link);
    if (!passage || !passage->IsValid() || !passage->FAutoWidth)
      continue;
    // An undefined width is always filled in, a known one is only ever reduced, and widths set by
    // hand are not touched.
    if (passage->IsWidthUndefined())
      CalcWidthFor(passage, w);
    else if (!link->GetDoorway() && passage->FWidth.Value() > w)
      CalcWidthFor(passage, w);
  }
}

void TkvEteItOutWidth::CalcWidthFor(TkvEteItOutWidth* passage, double x) {
  double p;
  if (T_kv_Plot* doorway = passage->FLink->GetDoorway()) {
    p = doorway->GetWidth().Value();
  } else {
    // Facets of 5 and 3 with x = 2 give 2; with x = 0, meaning no limit, they give 3.
    p = std::min(passage->FFromEnd.GetFacet().GetLength(), passage->FToEnd.GetFacet().GetLength());
    if (x > 0 && x < p)
      p = x;
  }
  passage->SetWidthValue(kvDouble(p));
}

TkvOutWidthFaceArray TkvEteItOutWidth::CollectEnds(bool fromSide, const TPlotLinkList& links) {
  TkvOutWidthFaceArray ends;
  TkvOutWidthFace& own = fromSide ? FFromEnd : FToEnd;
  for (TkvPlotLink* link : TPlotLinkList(links)) {
    TkvEteItOutWidth* passage = Of(link);
    // Behind a doorway the passage belongs to the link entering it, so that one stands in for the
    // onward link.
    if (link->FromIsDoorway() && (!passage || !passage->IsValid()))
      if (TkvPlotLink* entering = link->GetIncomingLink())
        passage = Of(entering);
    if (!passage || !passage->IsValid())
      continue;
    TkvOutWidthFace& end = fromSide ? passage->FFromEnd : passage->FToEnd;
    if (&end == &own || end.GetFaceIndex() == own.GetFaceIndex())
      ends.push_back(&end);
  }
  // widths first: computing one may send positions back to unknown
  for (TkvOutWidthFace* end : ends)
    end->Owner->GetWidth();
  bool unknown = false;
  for (TkvOutWidthFace* end : ends)
    unknown = unknown || end->IsPosUnknown();
  // One unknown position is enough to return all the ends, since their spacing depends on one
  // another. When all are known the empty list leaves the placement alone.
  if (!unknown)
    ends.clear();
  return ends;
}

// The place nearest to the anchor where the band stays inside the facet. On length 10 with width
// 2, an anchor at 0.5 gives 1, at 9.6 gives 9 and at 4 gives 4; a width of 10 or more is centred
// at 5.
double TkvEteItOutWidth::AutoPosition(TkvOutWidthFace* end, const TPlotFacet& facet, double facetLength) {
  const double w = end->Owner->GetWidth().Value();
  if (w >= facetLength)
    return facetLength / 2;
  const double d = owi::Distance(facet.GetStartPoint(), end->Anchor);
  if (d - w / 2 < 0)
    return w / 2;
  if (facetLength < d + w / 2)
    return facetLength - w / 2;
  return d;
}

void TkvEteItOutWidth::BuildFaceLines(const TPlotFacet& facet, const TkvOutWidthFaceArray& ends,
                                      TkvFaceLineList& lines) {
  const double length = facet.GetLength();
  lines.clear();
  bool anyAuto = false;
  for (TkvOutWidthFace* end : ends) {
    TkvFaceLine line;
    line.Init();
    line.End = end;
    line.Width = end->Owner->GetWidth().Value();
    line.FacetLength = length;
    // A band as wide as its facet leaves no room to move, so it takes no part in the spreading or
    // the crossing test.
    line.Fits = line.Width < length;
    line.Auto = end->AutoPos && line.Fits;
    line.SetPos(end->AutoPos ? AutoPosition(end, facet, length) : end->Pos);
    anyAuto = anyAuto || line.Auto;
    lines.push_back(line);
  }
  // A single passage keeps its anchor position; only several on one facet are spread out.
  if (lines.size() >= 2 && anyAuto)
    Distribute(lines);
}

void TkvEteItOutWidth::AutoPlace() {
  // Working out facets and centres can ask for positions again, and the flag stops that from
  // recursing into the same placement.
  if (!IsValid() || FPlacing)
    return;
  FPlacing = true;
  try {
    T_kv_Plot* source = FLink->GetSourcePlot();
    T_kv_Plot* target = FLink->GetTargetPlot();
    const TkvOutWidthFaceArray fromEnds = CollectEnds(true, source->OutputLinks());
    const TkvOutWidthFaceArray toEnds = CollectEnds(false, target->InputLinks());
    TkvFaceLineList fromLines, toLines;
    if (!fromEnds.empty())
      BuildFaceLines(FFromEnd.GetFacet(), fromEnds, fromLines);
    if (!toEnds.empty())
      BuildFaceLines(FToEnd.GetFacet(), toEnds, toLines);
    // Both sides are placed before either is sorted, because a face line runs to the centre of the
    // opposite end.
    for (TkvFaceLineList* lines : {&fromLines, &toLines})
      if (lines->size() >= 2)
        SortCrossing(*lines);
  } catch (...) {
    FPlacing = false;
    throw;
  }
  FPlacing = false;
}

// Spreads the automatic lines evenly in each stretch between fixed ones, taking the list order as
// the order along the facet. SortCrossing relies on this: swapping two lines and calling it again
// moves them.
void TkvEteItOutWidth::Distribute(TkvFaceLineList& lines) {
  const size_t n = lines.size();
  size_t i = 0;
  double left = 0;
  while (i < n) {
    for (; i < n && !lines[i].Auto; ++i)
      if (lines[i].Fits)
        left = lines[i].Pos + lines[i].Width / 2;
    if (i >= n)
      break;
    const size_t start = i;
    double right = lines[start].FacetLength;
    int k = 0;
    double sum = 0;
    size_t j = start;
    for (; j < n; ++j) {
      if (lines[j].Auto) {
        ++k;
        sum += lines[j].Width;
      } else if (lines[j].Fits) {
        right = lines[j].Pos - lines[j].Width / 2;
        break;
      }
    }
    // On a facet of 10 with a fixed band of 2 at position 5 and an automatic one of 2 on each
    // side, the first stretch is 0–4, the gap (4 - 2) / 2 = 1 and the position 2; the second is
    // 6–10 and gives 8. Bands too wide for the stretch make the gap negative and overlap.
    const double gap = ((right - left) - sum) / (k + 1);
    double g = left;
    for (size_t m = start; m < j; ++m) {
      TkvFaceLine& line = lines[m];
      if (!line.Auto)
        continue;
      double pos = gap + g + line.Width / 2;
      if (pos < 0)
        pos = 0;
      // Lines that do not move keep their computed end points.
      if (pos != line.Pos)
        line.SetPos(pos);
      g += gap + line.Width;
    }
    i = j;
    left = right;
  }
}

void TkvEteItOutWidth::SortCrossing(TkvFaceLineList& lines) {
  const size_t n = lines.size();
  // A bubble sort with a fixed number of passes, so it ends even when a swap does not remove a
  // crossing: three lines make at most six comparisons.
  for (size_t pass = 0; pass < n; ++pass)
    for (size_t i = 0; i + 1 < n; ++i)
      if (LinesCross(lines[i], lines[i + 1]) != 0) {
        std::swap(lines[i], lines[i + 1]);
        Distribute(lines);
      }
}

int TkvEteItOutWidth::LinesCross(TkvFaceLine& a, TkvFaceLine& b) {
  if (!a.Fits || !b.Fits)
    return 0;
  for (TkvFaceLine* line : {&a, &b})
    if (line->LineDirty)
      line->ComputeLine();
  // Lines without length or with a common start have no order that would untangle them.
  if (owi::SamePoint(a.LineStart, a.LineEnd) || owi::SamePoint(b.LineStart, b.LineEnd) ||
      owi::SamePoint(a.LineStart, b.LineStart))
    return 0;
  if (!SegmentsIntersect(a.LineStart.X, a.LineStart.Y, a.LineEnd.X, a.LineEnd.Y, b.LineStart.X, b.LineStart.Y,
                         b.LineEnd.X, b.LineEnd.Y))
    return 0;
  return a.Pos >= b.Pos ? -1 : 1;
}

void TkvEteItOutWidth::UpdateGeometry() {
  // The dirty flag stays set on this path, which is how EnsureGeometry learns that there are no
  // usable corners.
  if (!IsValid() || BlockGeometry)
    return;
  // an undefined width is worked out first: working it out marks the corners dirty
  const double w = GetWidth().Value();
  // The triangles point into the point list, which is cut back to four points below.
  FTriangles.clear();
  FGeometryDirty = false;
  T_kv_Plot* source = FLink->GetSourcePlot();
  T_kv_Plot* target = FLink->GetTargetPlot();
  TkvPoints* sourcePoints = source->GetPoints();
  TkvPoints* targetPoints = target->GetPoints();
  if (!sourcePoints || !targetPoints)
    return;
  const int so = sourcePoints->GetOrientation();
  const int to = targetPoints->GetOrientation();
  // The sign follows the winding of the outline, so the inset goes to the same side of the outline
  // whichever way its points run.
  const double sourceOffset = so == -1 ? Inset : -Inset;
  const double targetOffset = to == -1 ? Inset : -Inset;
  const bool flip = so != to;
  TPoint2 a0, a1, b0, b1;
  FFromEnd.GetSegment(source, false, sourceOffset, w, a0, a1);
  FToEnd.GetSegment(target, flip, targetOffset, w, b0, b1);
  // Corners are joined in the order a0, a1, b0, b1. If the two long sides cross, the band would be
  // a bow tie: with a0 (0,0), a1 (1,0), b0 (0,5), b1 (1,5) they do, and the swap makes it a plain
  // rectangle.
  if (SegmentsIntersect(a0.X, a0.Y, b1.X, b1.Y, a1.X, a1.Y, b0.X, b0.Y))
    std::swap(b0, b1);
  TkvPoints* points = GetPoints();
  points->BeginUpdate();
  try {
    points->SetCount(4);
    const TPoint2 corners[4] = {a0, a1, b0, b1};
    for (int k = 0; k < 4; ++k) {
      points->GetItem(k)->SetX(corners[k].X);
      points->GetItem(k)->SetY(corners[k].Y);
      points->GetItem(k)->SetZ(0);
    }
  } catch (...) {
    points->EndUpdate();
    throw;
  }
  points->EndUpdate();
}

bool TkvEteItOutWidth::EnsureGeometry() {
  if (FGeometryDirty)
    UpdateGeometry();
  return !FGeometryDirty && GetPointCount() > 0;
}

void TkvEteItOutWidth::Triangulate() {
  ++GTriangulations;
  FTriangles.clear();
  TkvPoints* points = GetPoints();
  points->BeginUpdate();
  try {
    // Drops the points an earlier run may have added after the four corners.
    points->SetCount(4);
    TkvTesselator tess;
    if (tess.TessellatePoints(points, false))
      for (TkvTessVertex* vertex : tess.Triangles()) {
        auto* point = static_cast<TkvPoint*>(vertex->Data);
        // A vertex without data was made by the tesselator. It becomes a point of the list and is
        // remembered in the vertex, so other triangles using that vertex share the point.
        if (!point) {
          point = points->AddXYZ(vertex->X, vertex->Y, vertex->Z);
          vertex->Data = point;
        }
        FTriangles.push_back(point);
      }
  } catch (...) {
    points->EndUpdate();
    throw;
  }
  points->EndUpdate();
  FGeometryDirty = false;
}

void TkvEteItOutWidth::DoCanDraw(TkvScene* scene, bool& allow) {
  TkvGraphicObject::DoCanDraw(scene, allow);
  if (!allow)
    return;
  TPlotsMapSettings* settings = MapSettings();
  // Without map settings to ask, a valid passage is shown.
  allow = IsValid() && (!settings || settings->GetShowOutputWidth());
}

void TkvEteItOutWidth::DoDraw(TkvScene* scene) {
  if (!IsValid() || !EnsureGeometry())
    return;
  // UpdateGeometry empties the list, so the triangles are rebuilt at the first drawing after the
  // corners changed.
  if (FTriangles.empty())
    Triangulate();
  if (!FTriangles.empty()) {
    scene->SetBlending(true);
    scene->SetBrushColorAlpha(GetBrush()->GetColor(), GetBrush()->GetAlpha());
    scene->BeginPrimitive(TkvTesselator::ResultTriangles);
    for (TkvPoint* point : FTriangles)
      scene->Vertex3D(point->GetX(), point->GetY(), point->GetZ());
    scene->EndPrimitive();
    scene->SetBlending(false);
  }
  scene->SetPenColorOpaque(GetPen()->GetColor());
  scene->SetLineWidth(1.0);
  TkvPoints* points = GetPoints();
  scene->BeginPrimitive(TkvTesselator::ResultContour);
  // Only the first four points are the contour; the tesselation may have added more behind them.
  for (int k = 0; k < 4 && k < points->GetCount(); ++k) {
    const TkvPoint* point = points->GetItem(k);
    scene->Vertex3D(point->GetX(), point->GetY(), point->GetZ());
  }
  scene->EndPrimitive();
}

bool TkvEteItOutWidth::CalcPointsBounds(TkvBounds& bounds) {
  // The bounds are taken from the points, so stale corners must be replaced first.
  if (FGeometryDirty)
    UpdateGeometry();
  return TkvGraphicObject::CalcPointsBounds(bounds);
}

void TkvEteItOutWidth::DoMessage(TkvGraphicMessage& message) {
  TkvGraphicObject::DoMessage(message);
  if (message.Msg == KVG_MSG_SETTINGS_CHANGED && message.Data)
    SetVisible(static_cast<TPlotsMapSettings*>(message.Data)->GetShowOutputWidth());
}

void TkvEteItOutWidth::CreateHandles(TKvHandleContainer* container) {
  if (!IsValid() || !EnsureGeometry() || GetPointCount() < 4)
    return;
  // Corners 0 and 1 lie on the source's facet, 2 and 3 on the target's.
  for (int corner = 0; corner < 4; ++corner)
    KvNewGraphic<TkvEteItHandleOutWidth>(container, corner, corner < 2, this);
  KvNewGraphic<TkvEteItHandleOutWidthPos>(container, 1, 0, true, this);
  KvNewGraphic<TkvEteItHandleOutWidthPos>(container, 3, 2, false, this);
}

void TkvEteItOutWidth::InvalidateNeighbours() {
  if (FNotifying || !FLink || !FLink->HasBothPlots())
    return;
  T_kv_Plot* source = FLink->GetSourcePlot();
  T_kv_Plot* target = FLink->GetTargetPlot();
  // The lists include the passage's own link, so its automatic values are forgotten too.
  TPlotLinkList around = source ? source->OutputLinks() : TPlotLinkList();
  if (target)
    around.insert(around.end(), target->InputLinks().begin(), target->InputLinks().end());
  for (TkvPlotLink* link : around) {
    // Links being deleted or destroyed are passed over, as their passages should not be brought
    // back to work.
    if (link->HasState(TkvDBItem::isDeleting) || link->HasState(TkvDBItem::isDestroying) || !link->HasBothPlots())
      continue;
    TkvEteItOutWidth* passage = Of(link);
    if (!passage)
      continue;
    // Just marks things unknown; the new values are worked out when somebody next asks. Widths,
    // facets and positions set by hand survive.
    passage->FGeometryDirty = true;
    if (passage->FAutoWidth)
      passage->FWidth.SetNull();
    passage->FFromEnd.ResetAuto();
    passage->FToEnd.ResetAuto();
    passage->GeometryChanged();
  }
}

TkvEteItLinkOutWidth::~TkvEteItLinkOutWidth() {
  // The link is told first, while GetLink can still name it; ReleaseLink comes after.
  if (auto* link = dynamic_cast<T_kv_EteItPlotLink*>(GetLink()))
    link->OutWidthDestroyed();
  ReleaseLink();
}
