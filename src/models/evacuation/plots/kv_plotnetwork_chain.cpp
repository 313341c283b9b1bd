// The update chain of the plot network: what a plot derives from its outline (exit edge,
// sizes, axis, imaginary plot, doorway places) and what its links derive from their
// plots (merge coordinates, drawn ends), re-derived when an outline, a size or a link
// changes. Held off while a table or its map loads, and against re-entry by the plot's
// working flags and update brackets.

#include "models/evacuation/plots/kv_plotnetwork.h"

#include <cmath>
#include <functional>

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotsmap.h"

namespace kv_plotchain_impl {

// A size equals a measured value only when it is set.
bool SameSize(const kvDouble& size, double measured) { return !size.IsNull() && size.Value() == measured; }

// Sets a plot's flag for the duration of fn, restoring what it was also when fn raises.
void WithFlag(T_kv_Plot* plot, uint16_t flag, const std::function<void()>& fn) {
  // The former state is kept because these calls nest. UpdateStateChanged holds pfApplyingSizes
  // around RunApplySizes, which sets it again, and the inner call must leave it on for the outer
  // one.
  const bool was = plot->HasFlag(flag);
  plot->SetFlag(flag, true);
  try {
    fn();
  } catch (...) {
    plot->SetFlag(flag, was);
    throw;
  }
  plot->SetFlag(flag, was);
}

TPoint2 Center2(const T_kv_Plot* plot) { return {plot->GetCenter().X, plot->GetCenter().Y}; }

}  // namespace kv_plotchain_impl

using namespace kv_plotchain_impl;

// ---------------------------------------------------------------- plot

void T_kv_Plot::GraphicChanged() {
  TEteDBItem::GraphicChanged();
  if (HasState(isDestroying) || !IsGeometrySynced())
    return;
  // UpdateLinks does nothing for an unloaded change unless this flag is set. If
  // UpdateDerivedGeometry is turned away by one of its guards, the flag stays on and the next run
  // still refreshes the links.
  SetFlag(pfGeometryChanged, true);
  UpdateOutlineGeometry();
  UpdateDerivedGeometry(true, true);
}

void T_kv_Plot::UpdateOutlineGeometry() {
  // Without points the centre falls back to the default point. A doorway is a single point and so
  // has no upper edge to set.
  TkvPoints* points = GetPoints();
  FCenter = points ? points->GetCenter() : TPoint3();
  FVertexLB->Invalidate();
  if (!IsDoorway())
    FUpperEdge->SetToUpperEdge();
}

void T_kv_Plot::SetOutputFacet(const TOutputFacet* facet) {
  if (!facet || facet == FOutputFacet.get() || FOutputFacet->SameIndexes(*facet))
    return;
  FOutputFacet->SetIndexes(facet->GetStart(), facet->GetEnd());
  SetFlag(pfGeometryChanged, true);
  // The exit edge is not recalculated here, or the edge just chosen could be replaced. When
  // RecalcOutputFacet calls from inside the chain, pfInUpdate turns this call away and the running
  // chain goes on with the new edge.
  UpdateDerivedGeometry(false, true);
  if (FOutputArrow)
    FOutputArrow->ResetPosition();
  DoChanged();
}

// Picks the edge facing the target of the first output link, or the top edge when that link is
// absent, incomplete or an exit. While links are being cleared the request is only noted in
// pfFacetRecalcPending. A locked direction keeps its edge as long as that edge is valid.
bool T_kv_Plot::RecalcOutputFacet() {
  if (IsDestroyedOrDeleted())
    return false;
  if (HasFlag(pfClearingLinks)) {
    SetFlag(pfFacetRecalcPending, true);
    return false;
  }
  if (IsDoorway() || (FDirectionLocked && FOutputFacet->IsValid()))
    return false;
  TkvPoints* points = GetPoints();
  if (!points || points->GetCount() != 4)
    return false;
  // a plotless working copy: neither checked against the outline nor telling the plot
  TOutputFacet facet = TOutputFacet::IndexesOf(*FOutputFacet);
  TkvPlotLink* first = GetFirstOutputLink();
  if (first && first->HasBothPlots() && !first->IsExit())
    facet.FaceTowards(this, first->GetTargetPlot());
  else
    facet.SetToTopEdge(*points);
  // Must be compared before SetOutputFacet, after which the indexes are equal. A true result makes
  // UpdateDerivedGeometry measure the sizes again, since width and length depend on the exit edge.
  const bool changed = !FOutputFacet->SameIndexes(facet);
  SetOutputFacet(&facet);
  return changed;
}

void T_kv_Plot::MeasureSizes(double& width, double& length) {
  width = 0;
  length = 0;
  if (FOutputFacet->IsValid())
    PlotMeasureSizes(this, width, length);
}

void T_kv_Plot::UpdateSizesFromGeometry() {
  // While entered sizes are being applied they are the source and the outline follows, so
  // measuring now would overwrite them.
  if (HasFlag(pfApplyingSizes))
    return;
  double w = 0, l = 0;
  MeasureSizes(w, l);
  bool changed = false;
  if (IsSloped()) {
    if (!SameSize(FWidth, w) || !SameSize(FLadderLength, l)) {
      FWidth = w;
      FLadderLength = l;
      // On a slope the outline gives the horizontal run, and the stored length is the hypotenuse
      // with the height: a measured 4 with height 3 gives 5.
      FLength = RoundedHypot(l, FLadderHeight.Value());
      changed = true;
    }
  } else if (!SameSize(FWidth, w) || !SameSize(FLength, l)) {
    FWidth = w;
    FLength = l;
    changed = true;
  }
  if (!changed)
    return;
  SizesChanged();
  WithFlag(this, pfApplyingSizes, [&] {
    DoChanged();
    NotifyChanged();
  });
}

// Entered sizes go to the outline at once, or when the row's update bracket closes if one is open.
// Without geometry sync the outline is left alone and just the row's change is told.
void T_kv_Plot::ApplySizes() {
  if (IsLoading())
    return;
  if (!IsGeometrySynced()) {
    DoChanged();
    return;
  }
  if (IsUpdating()) {
    SetFlag(pfApplySizesPending, true);
    return;
  }
  RunApplySizes();
}

void T_kv_Plot::UpdateStateChanged(bool entering) {
  if (!entering && HasFlag(pfApplySizesPending)) {
    // Cleared before the run, because RunApplySizes opens and closes a bracket of its own and
    // would find the request still pending.
    SetFlag(pfApplySizesPending, false);
    // the outline's change arrives when the base closes the graphic's bracket: it must
    // still find the sizes being applied
    WithFlag(this, pfApplyingSizes, [&] {
      RunApplySizes();
      TEteDBItem::UpdateStateChanged(false);
    });
  } else {
    TEteDBItem::UpdateStateChanged(entering);
  }
  if (!entering && HasFlag(pfNoticePending))
    NotifyChanged();
}

void T_kv_Plot::RunApplySizes() {
  // the flag stays on until the bracket has closed: the outline's deferred change then
  // re-derives the geometry without measuring the sizes just entered
  WithFlag(this, pfApplyingSizes, [&] {
    KvInUpdate(*this, [&] {
      ApplySizesToOutline();
      SizesChanged();
      DoChanged();
      NotifyChanged();
    });
  });
}

void T_kv_Plot::ApplySizesToOutline() {
  if (!FOutputFacet->IsValid() || GetPointCount() != 4)
    return;
  // a size never entered nor measured would collapse the outline
  const kvDouble& length = IsSloped() ? FLadderLength : FLength;
  if (FWidth.IsNull() || length.IsNull() || FWidth.Value() <= 0 || length.Value() <= 0)
    return;
  const bool entered = HasFlag(pfSizesEntered);
  if (PlotApplySizesToOutline(this, entered) && entered)
    if (TEtePolyLine* graphic = GetGraphic())
      graphic->GeometryChanged();
}

// Runs the chain in dependency order: exit edge, sizes measured from it, axis, bounds, arrow,
// doorways and last the links that use them. pfInUpdate stops the notices and setters inside from
// starting it again for the same plot.
void T_kv_Plot::UpdateDerivedGeometry(bool recalcFacet, bool updateSizes) {
  if (!IsGeometrySynced() || HasFlag(pfInUpdate) || IsDestroyedOrDeleted() || !GetGraphic())
    return;
  T_kv_PlotTable* table = GetPlotTable();
  if (!table || table->IsLoadingTable() || table->IsDestroyingTable())
    return;
  TkvPlotsMap* map = table->PlotsMap;
  if (!map || map->GetLoadCount() > 0)
    return;
  WithFlag(this, pfInUpdate, [&] {
    if (IsDoorway() || GetPointCount() != 4)
      return;
    if (recalcFacet && RecalcOutputFacet())
      updateSizes = true;
    if (updateSizes)
      UpdateSizesFromGeometry();
    FAxle->Update();
    FBounds->Update();
    if (FOutputArrow)
      FOutputArrow->UpdateGeometry();
    ArrangeDoorways();
    UpdateLinks();
  });
  SetFlag(pfInUpdate, false);
  SetFlag(pfGeometryChanged, false);
}

void T_kv_Plot::UpdateLinks() {
  if (IsDestroyedOrDeleted())
    return;
  if (HasFlag(pfMapLoading)) {
    // While the map loads, the stored merge coordinates stay and just the drawn ends are renewed.
    // Input links are left to the plots they come from. The copy keeps the loop valid if the
    // plot's list changes meanwhile.
    const TPlotLinkList outputs = FOutputLinks;
    for (TkvPlotLink* link : outputs)
      link->UpdateGeometry();
    return;
  }
  if (!HasFlag(pfGeometryChanged))
    return;
  const TPlotLinkList outputs = FOutputLinks;
  for (TkvPlotLink* link : outputs)
    KvInUpdate(*link, [&] {
      link->UpdateMergeCoordinate();
      link->UpdateGeometry();
    });
  const TPlotLinkList inputs = FInputLinks;
  for (TkvPlotLink* link : inputs) {
    if (!link->HasBothPlots() || link->GetFromPlot()->IsDestroyedOrDeleted() ||
        link->GetToPlot()->IsDestroyedOrDeleted())
      continue;
    KvInUpdate(*link, [&] {
      // This plot's move can change which edge the plot before it should face, so that exit edge
      // is settled before the merge coordinate is computed from it.
      T_kv_Plot* source = link->GetSourcePlot();
      if (source)
        source->RecalcOutputFacet();
      // An unchanged coordinate still needs a redraw: it is a distance along this plot's axis, and
      // the axis itself may have moved.
      if (!link->UpdateMergeCoordinate())
        link->UpdateGeometry();
      if (link->FromIsDoorway() && source)
        source->ArrangeDoorways();
    });
  }
}

void T_kv_Plot::ArrangeDoorways() {
  if (HasState(isDestroying))
    return;
  if (T_kv_PlotTable* table = GetPlotTable(); table && table->IsLoadingTable())
    return;
  TPoint2 p, q;
  if (!TkvPlotOutputLinkArrange::ForPlot(this, p, q))
    return;
  TkvPlotOutputLinkArrange arrange(p, q);
  for (TkvPlotLink* link : FOutputLinks) {
    if (!link->IsThroughDoorway())
      continue;
    T_kv_Plot* target = link->GetTargetPlot();
    arrange.Add(link, target ? Center2(target) : TPoint2(), link->IsExit());
  }
  if (arrange.Count() == 0)
    return;
  arrange.Arrange();
  for (int i = 0; i < arrange.Count(); ++i) {
    const auto& item = arrange.Item(i);
    TkvPlotLink* link = item.Link;
    T_kv_Plot* doorway = link->GetDoorway();
    if (!doorway)
      continue;
    if (TkvPoints* points = doorway->GetPoints()) {
      KvInUpdate(*points, [&] {
        points->SetCount(1);
        points->GetItem(0)->SetPoint2(item.Position);
      });
    }
    // The doorway's centre is renewed through GraphicChanged once the points' bracket closes, so
    // the links that start or end there are redrawn after it.
    link->UpdateGeometry();
    const TPlotLinkList onward = doorway->OutputLinks();
    for (TkvPlotLink* out : onward)
      out->UpdateGeometry();
  }
}

// ---------------------------------------------------------------- link

bool TkvPlotLink::UpdateMergeCoordinate() {
  // A copy or a loading link keeps its value, and true makes UpdateLinks skip the redraw too.
  if (HasState(isCopy) || IsLoading())
    return true;
  if (!HasBothPlots() || IsThroughDoorway()) {
    // a link without its second plot takes 0 as it is: SetMergeCoordinate would refuse it
    if (FToPlot)
      SetMergeCoordinate(0);
    else
      StoreMergeCoordinate(0);
    // A doorway has no axis to merge on, so this link takes 0 and the real coordinate is computed
    // for the link leading on from the doorway.
    if (TkvPlotLink* onward = GetOnwardLink())
      onward->UpdateMergeCoordinate();
    return false;
  }
  T_kv_Plot* source = GetSourcePlot();
  if (source && source->IsGeometrySynced() && source->OutputFacet().IsValid() && FToPlot->OutputFacet().IsValid()) {
    const kvDouble before = FMergeCoordinate;
    SetMergeCoordinate(ComputeMergeCoordinate(source, FToPlot));
    return !(before == FMergeCoordinate);
  }
  SetMergeCoordinate(0);
  return false;
}

TPoint2 TkvPlotLink::GetMergePoint() const {
  if (!FToPlot || !FToPlot->Axle().Valid)
    return TPoint2();
  const TPlotAxle& axle = FToPlot->Axle();
  const double dx = axle.End.X - axle.Start.X;
  const double dy = axle.End.Y - axle.Start.Y;
  const double length = std::hypot(dx, dy);
  if (length == 0)
    return axle.Start;
  // The coordinate is a distance from the axis start: on an axis from (0, 0) to (10, 0), a
  // coordinate of 4 gives t = 0.4 and the point (4, 0). A zero-length axis was handled above,
  // before this division.
  const double t = FMergeCoordinate.Value() / length;
  return {axle.Start.X + dx * t, axle.Start.Y + dy * t};
}

void TkvPlotLink::UpdateGeometry() {
  if (IsLoading() || IsDestroyedOrDeleted())
    return;
  KvInUpdateIf(FLayer, [&] {
    // Reset first, so a link lacking a plot or a valid target axis keeps no ends from an earlier
    // state. The path arrow joins the plot centres and does not need the axis.
    FStartPoint = TPoint2();
    FEndPoint = TPoint2();
    if (HasBothPlots()) {
      if (FToPlot->Axle().Valid) {
        FStartPoint = FFromPlot->IsDoorway() ? Center2(FFromPlot) : FFromPlot->OutputFacet().GetMidPoint();
        FEndPoint = GetMergePoint();
      }
      if (FPathArrow)
        FPathArrow->SetEnds(Center2(FFromPlot), Center2(FToPlot));
    }
    if (TEtePolyLine* graphic = GetGraphic()) {
      if (TkvPoints* points = graphic->GetPoints()) {
        KvInUpdate(*points, [&] {
          points->SetCount(2);
          points->GetItem(0)->SetPoint2(FStartPoint);
          points->GetItem(1)->SetPoint2(FEndPoint);
        });
      }
      GeometryUpdated();
    }
  });
}
