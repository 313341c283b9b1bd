/*
 * Draws the plots and links of an evacuation map and lets the merge point of a link be dragged. A
 * plot outline has three child graphics, for texts, side sizes and hatching; changes of geometry,
 * item or settings only mark the texts dirty, and the next drawing refills them. Colours are
 * picked while drawing, from the state of the plot and the map settings. A monochrome scene means
 * hit testing: plots are then filled solid instead of hatched, and doorways draw nothing. Line
 * stipple is state kept by the scene, so code that sets a dashed pattern puts the solid one back
 * afterwards.
 */
#include "models/evacuation/eteit/kv_eteitgraphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "calc/kv_calculation.h"
#include "core/kv_convert.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_hatching.h"
#include "graphics/objects/kv_textobjects.h"
#include "models/evacuation/eteit/kv_eteitlegend.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotsmap.h"

namespace kv_eteitgraphics_impl {

constexpr double HatchAngle = -45;
// Stipple masks, one bit per step: 0x0F0F alternates four on and four off, 0x3333 two and two,
// 0x1111 one on and three off.
constexpr quint16 SolidPattern = 0xFFFF;
constexpr quint16 SelectedPlotPattern = 0x0F0F;
constexpr quint16 BoundsPattern = 0x1111;
constexpr quint16 SelectedLinkPattern = 0x3333;
constexpr quint16 LinkPattern = 0x0F0F;
constexpr double LinkWidth = 2.0;

// Half away from zero to 3 places, the way the result times are shown.
double Round3(double x) {
  // For 1.2346 this gives 1234.6, then 1235.1, cut to 1235 and scaled back to 1.235. A negative
  // number moves by -0.5 instead, so -1.2346 becomes -1.235.
  double t = x / 0.001;
  t += x < 0 ? -0.5 : 0.5;
  return std::trunc(t) * 0.001;
}

// Null stays null here and does not turn into 0.
kvDouble Round3(const kvDouble& x) { return x.IsNull() ? x : kvDouble(Round3(x.Value())); }

// Zero counts as no value, so a plot whose width or length is 0 is treated like one with no size.
bool HasValue(const kvDouble& x) { return !x.IsNull() && x.Value() != 0; }

// The plot's calculation; none (rather than the plot's error) for a plot outside one.
IkvEteItCalculation* CalcOf(T_kv_EteItPlot* plot) {
  if (plot->Calculation)
    return plot->Calculation;
  T_kv_EteItPlotTable* table = plot->GetEteItPlotTable();
  return table ? table->GetCalculation() : nullptr;
}

bool CalcHasResults(T_kv_EteItPlot* plot) {
  IkvEteItCalculation* calc = CalcOf(plot);
  TkvCalculation* calculation = calc ? calc->AsCalculation() : nullptr;
  return calculation && calculation->HasResults();
}

// Final: entered and left only into exits to the outside.
bool IsFinal(T_kv_EteItPlot* plot) { return plot->GetRole() == 1; }

}  // namespace kv_eteitgraphics_impl

namespace egi = kv_eteitgraphics_impl;

// ---------------------------------------------------------------- TEteItPlotTexts

TEteItPlotTexts::TEteItPlotTexts(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  SetSelectMode(0);
}

TkvText* TEteItPlotTexts::AddText() {
  auto* text = KvNewGraphic<TkvText>(this);
  text->SetParent(this);
  return text;
}

// Works from FPlotType and not from the plot's own type, so the caller must store the type first.
// The old texts are freed and their pointers cleared before the early return, which leaves a
// doorway with four nulls. The result text is made only if the calculation has results at this
// moment, so the other methods test each pointer.
void TEteItPlotTexts::Rebuild(T_kv_EteItPlot* plot) {
  ++GRebuilds;
  for (TkvText* text : {FNameText, FCountText, FResultText, FAreaText})
    TkvGraphicObject::Free(text);
  FNameText = FCountText = FResultText = FAreaText = nullptr;
  if (!plot || FPlotType == -1 || FPlotType == PTP_EMBRASURE)
    return;
  FNameText = AddText();
  FCountText = AddText();
  if (egi::CalcHasResults(plot))
    FResultText = AddText();
  FAreaText = AddText();
}

void TEteItPlotTexts::DrawFor(TkvScene* scene, T_kv_EteItPlot* plot, TPlotsMapSettings* settings) {
  if (!plot)
    return;
  // The type is stored before Rebuild, which reads it. New texts are empty, so the dirty flag is
  // raised to have them filled in this same call.
  if (plot->GetPlotType() != FPlotType) {
    FPlotType = plot->GetPlotType();
    FDirty = true;
    Rebuild(plot);
  }
  if (FDirty)
    Refresh(plot, settings);
  // a frame of small texts walks none of them
  if (AnyShownOn(scene))
    Draw(scene);
}

bool TEteItPlotTexts::AnyShownOn(const TkvScene* scene) const {
  for (const TkvText* text : {FNameText, FCountText, FResultText, FAreaText})
    if (text && text->GetVisible() && !text->TooSmallOn(scene))
      return true;
  return false;
}

// Nothing of its own to draw: the texts are separate graphics that have this object as their
// parent.
void TEteItPlotTexts::DoDraw(TkvScene* /*scene*/) {}

void TEteItPlotTexts::ApplyStyle(TPlotsMapSettings* settings) {
  if (!settings)
    return;
  struct TStyle {
    TkvText* Text;
    TkvTextAlignment& Alignment;
    TkvFont* Font;
  };
  // A font is requested only for a text that exists; rows without a text are skipped in the loop
  // below.
  const TStyle styles[] = {
      {FNameText, settings->NameAlignment(), FNameText ? settings->GetNameFont() : nullptr},
      {FCountText, settings->CountAlignment(), FCountText ? settings->GetCountFont() : nullptr},
      {FResultText, settings->ResultAlignment(), FResultText ? settings->GetResultFont() : nullptr},
      {FAreaText, settings->AreaAlignment(), FAreaText ? settings->GetSizeFont() : nullptr},
  };
  for (const TStyle& style : styles) {
    if (!style.Text)
      continue;
    style.Text->SetAlignmentRec(style.Alignment);
    style.Text->SetFont(style.Font);
  }
  // Only these two take their visibility straight from the settings. The count text is shown or
  // hidden by Refresh, depending on whether it has any content.
  if (FAreaText)
    FAreaText->SetVisible(settings->GetShowPlotSquare());
  if (FResultText)
    FResultText->SetVisible(settings->GetShowEvacuationTime());
}

// Stretches the text between the two ends of the plot's upper edge. If the edge is not valid, both
// ends become the default point, so no ends from an earlier shape remain.
void TEteItPlotTexts::LayAlong(TkvText* text, T_kv_EteItPlot* plot) {
  const TPlotFacet& edge = plot->UpperEdge();
  const TPoint2 start = edge.IsValid() ? edge.GetStartPoint() : TPoint2();
  const TPoint2 end = edge.IsValid() ? edge.GetEndPoint() : TPoint2();
  text->GetPosition()->SetPoint(TPoint3(start));
  text->GetAnchor()->SetPoint(TPoint3(end));
}

void TEteItPlotTexts::Refresh(T_kv_EteItPlot* plot, TPlotsMapSettings* settings) {
  ++GRefreshes;
  // Cleared ahead of the early return below, or a doorway would stay dirty and be refreshed at
  // each drawing.
  FDirty = false;
  // Has to come first, because the result and area parts below ask whether their texts are
  // visible.
  ApplyStyle(settings);
  if (!plot || plot->IsDoorway() || !FNameText)
    return;
  FNameText->SetText(plot->GetDisplayName());
  FNameText->GetPosition()->SetPoint(plot->GetCenter());

  // The text is put together from coloured pieces. With 12 people in the plot and 30 passing it
  // reads 12\30, with only the passing ones 30, and with neither it stays empty and is hidden.
  // Without settings both numbers are allowed.
  FCountText->SetText(QString());
  LayAlong(FCountText, plot);
  const bool showCount = !settings || settings->GetShowPeoplesCount();
  const bool showPassing = !settings || settings->GetShowEvacuatedPeoplesCount();
  const int count = plot->people_count.IsNull() ? 0 : plot->people_count.Value();
  if (showCount && count > 0)
    FCountText->AddText(QString::number(count), KvEteItCountColour);
  // Inside a calculation the plot works out the number to show; outside one the stored
  // PassingCount is used.
  const int passing = egi::CalcOf(plot) ? plot->GetShownPeopleCount() : plot->PassingCount;
  if (showPassing && passing > 0) {
    if (!FCountText->GetText().isEmpty())
      FCountText->AddText(QStringLiteral("\\"), KvEteItCountSeparatorColour);
    FCountText->AddText(QString::number(passing), KvEteItPassingColour);
  }
  FCountText->SetVisible(!FCountText->GetText().isEmpty());

  // Skipped when the settings hide the text or the calculation has no results. Null times are
  // printed as 0.
  if (FResultText && FResultText->GetVisible() && egi::CalcHasResults(plot)) {
    kvDouble exitTime, delayTime;
    GetResultTimes(plot, exitTime, delayTime);
    const QString zero = QStringLiteral("0");
    FResultText->SetText(exitTime.ToTextDef(zero) + QStringLiteral(" (") + delayTime.ToTextDef(zero) +
                         QStringLiteral("), мин."));
    LayAlong(FResultText, plot);
  }

  if (FAreaText && FAreaText->GetVisible()) {
    const kvDouble& w = plot->GetWidth();
    const kvDouble& l = plot->GetLength();
    // A missing width or length gives area 0, and the text is then emptied so that no zero is
    // shown.
    const double area = w.IsNull() || l.IsNull() ? 0.0 : PlotRound4(w.Value() * l.Value());
    FAreaText->SetText(area > 0 ? FloatToText(area) : QString());
    // The area starts from the same point as the name. The name is laid out first so that its box
    // fits the text just set when OffsetByBox is called.
    FAreaText->GetPosition()->SetPoint(FNameText->GetPosition()->GetPoint());
    FNameText->Layout();
    FNameText->OffsetByBox(FAreaText);
  }
}

void TEteItPlotTexts::GetResultTimes(T_kv_EteItPlot* plot, kvDouble& exitTime, kvDouble& delayTime) {
  exitTime = 0.0;
  delayTime = 0.0;
  if (!plot)
    return;
  // Exit and delay are compared separately, so the two results may come from different doorways:
  // doorways with 2.5 and 0.1, and with 1.75 and 0.4, give 2.5 and 0.4. Outputs without a doorway
  // are ignored.
  bool throughDoorway = false;
  const TPlotLinkList& outputs = plot->OutputLinks();
  for (size_t i = 0; i < outputs.size(); ++i) {
    auto* doorway = dynamic_cast<T_kv_EteItPlot*>(outputs[i]->GetDoorway());
    if (!doorway)
      continue;
    // The first doorway replaces the starting zeros whatever its values are; later ones must be
    // larger.
    const bool first = !throughDoorway;
    throughDoorway = true;
    const double e = doorway->MaxExitTime.IsNull() ? 0.0 : doorway->MaxExitTime.Value();
    const double d = doorway->t_z.IsNull() ? 0.0 : doorway->t_z.Value();
    if (first || e > exitTime.Value())
      exitTime = PlotRound4(e);
    if (first || d > delayTime.Value())
      delayTime = PlotRound4(d);
  }
  // The plot's own times may be null and stay null through the rounding, whereas a null time of a
  // doorway counted as 0 above.
  if (!throughDoorway) {
    exitTime = plot->MaxExitTime;
    delayTime = plot->t_z;
  }
  exitTime = egi::Round3(exitTime);
  delayTime = egi::Round3(delayTime);
}

// ---------------------------------------------------------------- TEteItPlotPolyLine

TEteItPlotPolyLine::TEteItPlotPolyLine(TkvGraphicObject* owner)
    : TEtePolyLine(owner),
      FTexts(KvNewGraphic<TEteItPlotTexts>(this)),
      FSizeText(KvNewGraphic<TkvSizeText>(this)),
      FHatching(KvNewGraphic<TkvHatching>(this)) {
  NeedPen();
  NeedBrush();
  SetOption(goSnapToPoints, true);
  SetOption(goClosed, true);
  SetSelectMode(2);
  FSizeText->SetOption(goClosed, true);
  FHatching->SetAngle(egi::HatchAngle);
  SetCullByView(true);
}

T_kv_EteItPlot* TEteItPlotPolyLine::GetPlot() const { return dynamic_cast<T_kv_EteItPlot*>(GetItem()); }

// Goes from plot to map to settings and gives null when a step is absent, so the callers check the
// result.
TPlotsMapSettings* TEteItPlotPolyLine::Settings() const {
  T_kv_EteItPlot* plot = GetPlot();
  TkvPlotsMap* map = plot ? plot->GetPlotsMap() : nullptr;
  return map ? map->GetPlotsSettings() : nullptr;
}

TkvGraphicOptions TEteItPlotPolyLine::GetOptions() const {
  TkvGraphicOptions options = TEtePolyLine::GetOptions();
  // Masked on each call and not stored, so the answer follows the plot's present type.
  if (T_kv_EteItPlot* plot = GetPlot(); plot && plot->IsDoorway())
    options &= ~(KvgOption(goMovable) | KvgOption(goRotatable));
  return options;
}

qint32 TEteItPlotPolyLine::GetSelectMode() const {
  T_kv_EteItPlot* plot = GetPlot();
  return plot && plot->IsDoorway() ? 0 : TEtePolyLine::GetSelectMode();
}

void TEteItPlotPolyLine::CreateHandles(TKvHandleContainer* container) {
  CreatePointHandles(container, -1);
  CreateLineHandles(container, -1);
  CreateMoveHandle(container, -1);
}

void TEteItPlotPolyLine::DoGeometryChanged() {
  // The texts are placed by the plot's centre and upper edge, so a new shape makes them stale.
  // They wait for the next drawing, while the size labels and the hatching get the new points
  // here.
  FTexts->MarkDirty();
  TEtePolyLine::DoGeometryChanged();
  TkvPoints* points = GetPoints();
  FSizeText->SetFromPoints(points, true, false);
  FHatching->SetPoints(points);
}

void TEteItPlotPolyLine::ItemChanged() {
  FTexts->MarkDirty();
  TEtePolyLine::ItemChanged();
}

void TEteItPlotPolyLine::ApplySettings(TPlotsMapSettings* settings) {
  TEtePolyLine::ApplySettings(settings);
  // Done before the null check, so the texts are refilled even when the settings are taken away.
  FTexts->MarkDirty();
  if (!settings)
    return;
  FSizeText->SetVisible(settings->GetShowPlotSize());
  FSizeText->SetAlignmentRec(settings->SizeAlignment());
  FHatching->SetStep(settings->GetHatchingCoof());
  // the fonts need the application's font manager: taken at the next drawing
  FSizeFontPending = true;
}

quint32 TEteItPlotPolyLine::GetOutlineColour() const {
  T_kv_EteItPlot* plot = GetPlot();
  TPlotsMapSettings* s = Settings();
  if (!plot || !s)
    return GetPen()->GetColor();
  // The order is the precedence: a shown error hides the stairs or ramp colour. Without a plot or
  // settings the pen keeps the colour it has.
  if (plot->HasError && s->GetShowPlotError())
    return s->GetErrorColour();
  if (IsStairs(plot))
    return s->GetStairsOutlineColour();
  if (IsRamp(plot))
    return s->GetRampOutlineColour();
  return s->GetPlotOutlineColour();
}

bool TEteItPlotPolyLine::GetFillColour(TkvScene* scene, quint32& colour) const {
  T_kv_EteItPlot* plot = GetPlot();
  TPlotsMapSettings* s = Settings();
  if (!plot || !s)
    return false;
  // The scene may be null, which counts as not hit testing. The background colour below is read
  // only while hit testing, so the scene is certain to exist there.
  const bool hitTesting = scene && scene->GetMonochrome();
  // A final plot takes its colour whether it holds people or not.
  if (egi::IsFinal(plot)) {
    colour = s->GetFinalPlotColour();
  } else if (plot->people_count.IsNull() || plot->people_count.Value() <= 0) {
    if (!hitTesting)
      return false;
    colour = scene->GetBackgroundColor();
  } else {
    colour = s->GetOccupiedPlotColour();
  }
  // Congestion overrides whichever colour was chosen above, the final one included. An empty plot
  // that is not final never gets here in a normal drawing, as it has already returned false.
  if (plot->Congested)
    colour = s->GetCongestionColour();
  return true;
}

void TEteItPlotPolyLine::DrawFill(TkvScene* scene) {
  quint32 colour = 0;
  if (!GetFillColour(scene, colour))
    return;
  // The hatching setting is not consulted on this path, so the inside of a plot can be hit even
  // when hatching is switched off.
  if (scene->GetMonochrome()) {
    const TkvArray<TPoint3>* fill = GetFill();
    if (!fill || fill->GetCount() == 0)
      return;
    scene->SetBrushColorOpaque(colour);
    scene->BeginPrimitive(kvpTriangles);
    for (const TPoint3& p : *fill)
      scene->Vertex3DV(&p);
    scene->EndPrimitive();
    return;
  }
  TPlotsMapSettings* s = Settings();
  if (!s || !s->GetShowHatching())
    return;
  // Set at each drawing, because the colour depends on people and congestion, which can change
  // while the points stay the same.
  FHatching->NeedPen()->SetColor(colour);
  FHatching->Draw(scene);
}

void TEteItPlotPolyLine::DrawOutline(TkvScene* scene) {
  scene->SetPenColorOpaque(GetPen()->GetColor());
  // A weight of zero or less falls back to a line one unit wide. The pattern used next was chosen
  // by DoDraw before it called the base drawing.
  scene->SetLineWidth(GetLineWeight() > 0 ? GetLineWeight() : 1.0);
  scene->SetLineStipple(FPattern, 1);
  scene->BeginPrimitive(kvpLineLoop);
  GetPoints()->DrawVertices(scene, false);
  scene->EndPrimitive();
}

void TEteItPlotPolyLine::DoDraw(TkvScene* scene) {
  T_kv_EteItPlot* plot = GetPlot();
  TPlotsMapSettings* s = Settings();
  const bool hitTesting = scene->GetMonochrome();
  // Returns before the base drawing, so a doorway gets no outline and no fill. DrawFor is still
  // called, so a plot that has changed its type drops its old texts.
  if (plot && plot->IsDoorway()) {
    if (!hitTesting)
      FTexts->DrawFor(scene, plot, s);
    return;
  }
  // Colour and pattern must be set before the base drawing, since DrawOutline reads both.
  GetPen()->SetColor(GetOutlineColour());
  FPattern = GetSelected() && !hitTesting ? egi::SelectedPlotPattern : egi::SolidPattern;
  TEtePolyLine::DoDraw(scene);
  // Texts need a width and a length that are neither null nor zero.
  if (plot && s && egi::HasValue(plot->GetWidth()) && egi::HasValue(plot->GetLength()))
    FTexts->DrawFor(scene, plot, s);
  // The scene keeps the last stipple, so whatever is drawn next would come out dashed if the
  // selected pattern were left on.
  if (FPattern != egi::SolidPattern) {
    scene->SetLineStipple(egi::SolidPattern, 1);
    FPattern = egi::SolidPattern;
  }
  if (!plot || !s)
    return;
  const TPlotBounds& bounds = plot->Bounds();
  if (s->GetShowPlotBounds() && bounds.Differs && !bounds.Points.empty()) {
    scene->SetPenColorOpaque(KvEteItBoundsColour);
    scene->SetLineWidth(1.0);
    scene->SetLineStipple(egi::BoundsPattern, 1);
    scene->BeginPrimitive(kvpLineLoop);
    for (const TPoint2& p : bounds.Points)
      scene->Vertex2DV(&p);
    scene->EndPrimitive();
    scene->SetLineStipple(egi::SolidPattern, 1);
  }
  if (!hitTesting && FSizeText->GetVisible()) {
    // The exchange reads and lowers the flag in one step, so the font is fetched once after each
    // ApplySettings and not at each drawing. While the labels are hidden the flag stays up.
    if (std::exchange(FSizeFontPending, false))
      FSizeText->SetFont(s->GetSizeFont());
    if (!FSizeText->TooSmallOn(scene))
      FSizeText->Draw(scene);
  }
  if (s->GetShowIcomDisabledMan() && plot->PeopleHaveOtherGroups()) {
    // The index comes from the plot and the points from this outline, so it is checked against the
    // point count before use. Without a picture no sign is drawn.
    const int vertex = plot->VertexLB().GetIndex();
    if (vertex >= 0 && vertex < GetPointCount())
      if (TkvPictureFile* sign = DisabledManPicture())
        sign->Draw(scene, GetPoint(vertex)->GetPoint(), s->GetElementsSize());
  }
}

// ---------------------------------------------------------------- TEteItLinkPolyLine

TEteItLinkPolyLine::TEteItLinkPolyLine(TkvGraphicObject* owner) : TEtePolyLine(owner) {
  GetPoints()->SetCount(2);
  SetCullByView(true);
}

TkvPlotLink* TEteItLinkPolyLine::GetLink() const { return dynamic_cast<TkvPlotLink*>(GetItem()); }

void TEteItLinkPolyLine::CreateHandles(TKvHandleContainer* container) {
  TkvPlotLink* link = GetLink();
  // Dragging slides the point along the target plot, so a link lacking either plot gets no handle.
  if (!link || !link->HasBothPlots())
    return;
  auto* handle = KvNewGraphic<TMoveLinkEntryPointHandle>(container);
  handle->SetGraphic(this);
  handle->GetPosition()->SetPoint(TPoint3(link->GetEndPoint()));
}

void TEteItLinkPolyLine::DoDraw(TkvScene* scene) {
  TkvPlotLink* link = GetLink();
  // A link whose ends coincide has no line, so it can be neither seen nor hit.
  if (!link || link->GetStartPoint() == link->GetEndPoint())
    return;
  const bool hitTesting = scene->GetMonochrome();
  scene->SetLineWidth(egi::LinkWidth);
  // Drawn solid here so that a click between two dashes still finds the link.
  if (hitTesting) {
    scene->SetLineStipple(egi::SolidPattern, 1);
    scene->SetPenColorOpaque(KvEteItLinkColour);
  } else if (GetSelected()) {
    scene->SetLineStipple(egi::SelectedLinkPattern, 1);
    scene->SetPenColorOpaque(KvEteItLinkSelectedColour);
  } else {
    scene->SetLineStipple(egi::LinkPattern, 1);
    scene->SetPenColorOpaque(KvEteItLinkColour);
  }
  // The ends are taken from the link and not from this object's points, so a changed merge point
  // shows at the next drawing.
  scene->DrawLine(TPoint3(link->GetStartPoint()), TPoint3(link->GetEndPoint()));
  if (!hitTesting)
    scene->SetLineStipple(egi::SolidPattern, 1);
}

// ---------------------------------------------------------------- TMoveLinkEntryPointHandle

TMoveLinkEntryPointHandle::TMoveLinkEntryPointHandle(TKvHandleContainer* container) : TKvGraphicHandle(container) {
  SetFollowCursor(true);
}

void TMoveLinkEntryPointHandle::DoDragStart() {
  TKvGraphicHandle::DoDragStart();
  // Link and coordinate are taken once, at the start of the drag, and used by the later calls. A
  // null coordinate is remembered as 0.0.
  auto* line = dynamic_cast<TEteItLinkPolyLine*>(GetGraphic());
  FLink = line ? line->GetLink() : nullptr;
  FSavedMergeCoordinate = FLink && !FLink->GetMergeCoordinate().IsNull() ? FLink->GetMergeCoordinate().Value() : 0.0;
}

void TMoveLinkEntryPointHandle::ApplyPosition(const TPoint3& point) {
  // the line goes with its link: a link deleted meanwhile is not touched
  if (!FLink || !GetGraphic())
    return;
  T_kv_Plot* target = FLink->GetToPlot();
  if (!target || !target->Axle().Valid)
    return;
  // Drops the pointer onto the axis, held to its ends, and measures from the axis start. With an
  // axis from (0,0) to (10,0), a pointer at (12,3) lands on (10,0), which gives 10; if the
  // target's length is 8, the result is 8. A null length sets no limit, and Z is ignored.
  const TPlotAxle& axle = target->Axle();
  TPoint2 foot;
  if (!ProjectPointOnSegment2(axle.Start, axle.End, TPoint2(point.X, point.Y), pmClamp, foot))
    return;
  double along = (foot - axle.Start).Length();
  const kvDouble& length = target->GetLength();
  if (!length.IsNull() && length.Value() < along)
    along = length.Value();
  FLink->SetMergeCoordinate(PlotRound4(along));
}

void TMoveLinkEntryPointHandle::DrawDragPreview(TkvScene* scene) {
  if (!FLink || !GetGraphic())
    return;
  T_kv_Plot* target = FLink->GetToPlot();
  if (!target)
    return;
  // Two lines are shown: from the axis start to the handle, which is the distance being set, and
  // the whole axis to compare it with.
  const TPlotAxle& axle = target->Axle();
  DrawLine(scene, TPoint3(axle.Start), GetPosition()->GetPoint());
  DrawLine(scene, TPoint3(axle.Start), TPoint3(axle.End));
}

void TMoveLinkEntryPointHandle::MoveHandleTo(const TPoint3& /*point*/) {
  // The given point is ignored. The coordinate saved at the start goes back as it was, without
  // another projection or rounding.
  if (FLink && GetGraphic() && FLink->GetToPlot())
    FLink->SetMergeCoordinate(FSavedMergeCoordinate);
}
