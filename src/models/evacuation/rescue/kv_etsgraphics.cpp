/*
 * Draws rescue start plots as closed translucent outlines and rescue paths as flat arrows. A path
 * graphic builds its arrow from its two points the first time it is needed and keeps it until the
 * geometry changes. The colours are asked of the attached path at every drawing, so a change of
 * its state needs no rebuild. Selected items get a highlight in place of the plain outline.
 */
#include "models/evacuation/rescue/kv_etsgraphics.h"

#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "models/evacuation/rescue/kv_etsitems.h"

#include <cmath>

namespace {

// Handles are dragged in the plan only.
constexpr int EtsHandleMode = 1;
// The shaft is this many times narrower than the head.
constexpr double EtsShaftRatio = 2.9;

TPointList ToPointList(const TkvEtsGraphicPath::TArrow& arrow) {
  TPointList list;
  for (const TPoint3& p : arrow) list.Add(p);
  return list;
}

}  // namespace

// ---------------------------------------------------------------- TkvEtsGraphicPlot

TkvEtsGraphicPlot::TkvEtsGraphicPlot(TkvGraphicObject* owner) : TkvDBPolyLine(owner) {
  NeedBrush()->SetColor(EtsColorBlue);
  NeedBrush()->SetAlpha(EtsFillAlpha);
  NeedPen()->SetColor(EtsColorBlue);
  SetOption(goClosed, true);
}

void TkvEtsGraphicPlot::CreateHandles(TKvHandleContainer* container) {
  CreatePointHandles(container, EtsHandleMode);
  CreateLineHandles(container, EtsHandleMode);
  CreateMoveHandle(container, EtsHandleMode);
}

void TkvEtsGraphicPlot::DrawOutline(TkvScene* scene) {
  scene->SetPenColorOpaque(GetPen()->GetColor());
  // The pen colour is set before this branch, so the highlight and the plain outline share it.
  if (GetSelected()) {
    scene->DrawHighlightPoints(GetPoints(), HasOption(goClosed));
    return;
  }
  scene->SetLineWidth(1.0);
  scene->SetLineStipple(0xFFFF, 1);
  TkvDBPolyLine::DrawOutline(scene);
}

// ---------------------------------------------------------------- TkvEtsGraphicPath

TkvEtsGraphicPath::TkvEtsGraphicPath(TkvGraphicObject* owner) : TkvDBPolyLine(owner) {
  NeedPen()->SetColor(0);
  NeedBrush()->SetColor(EtsColorBlue);
  NeedBrush()->SetAlpha(EtsFillAlpha);
  // A path has a start and an end, so both points exist before any vertex is set.
  GetPoints()->SetCount(2);
}

void TkvEtsGraphicPath::SetDBItem(TkvDBItem* item) {
  TkvDBPolyLine::SetDBItem(item);
  // The cast gives null for an item of another class, and the arrow then falls back to the colours
  // of its own brush and pen.
  FPath = dynamic_cast<TkvEtsPath*>(GetDBItem());
}

void TkvEtsGraphicPath::DoGeometryChanged() {
  // Marks the arrow stale before the base class reacts, so a GetArrow call reached from there
  // already rebuilds it.
  FW = -1;
  TkvDBPolyLine::DoGeometryChanged();
}

void TkvEtsGraphicPath::CreateHandles(TKvHandleContainer* container) {
  CreatePointHandles(container, EtsHandleMode);
  CreateLineHandles(container, EtsHandleMode);
}

TkvEtsGraphicPath::TArrow TkvEtsGraphicPath::BuildArrow(const TPoint3& start, const TPoint3& end, double w0) {
  TPoint3 p0 = start;
  TPoint3 p1 = end;
  const double w = w0;
  TPoint3 n(0, 1, 0);
  // With start and end equal there is no direction, so the arrow runs from x - w0 to x + w0 and
  // keeps the y side set above. This also keeps the Normalize below from meeting a zero vector.
  if (p0 == p1) {
    p0.X -= w0;
    p1.X += w0;
  } else {
    const double length = p0.DistanceTo(p1);
    // The head is w0 long, so a shorter segment is stretched to 2·w0 about its middle: with w0 =
    // 1, a segment from x = 0 to 1 is drawn from -0.5 to 1.5.
    if (2 * w0 > length) {
      const TPoint3 middle = (p0 + p1) * 0.5;
      const TPoint3 half = (p1 - p0) * (w0 / length);
      p0 = middle - half;
      p1 = middle + half;
    }
    // a segment straight up has no side in the plan: it keeps the y side
    const TPoint3 side(-(p1.Y - p0.Y), p1.X - p0.X, 0);
    if (side.Length() > 0) n = side / side.Length();
  }
  TPoint3 d = p1 - p0;
  d.Normalize();
  const TPoint3 b = p1 - d * w;
  const double h = w / EtsShaftRatio;
  // The order must match ArrowTriangles and also serves as the closed outline. From (0, 0) to (10,
  // 0) with w = 1, the shaft runs from x = 0 to 9 at y = ±0.345, the head's base stands at x = 9
  // with y = ±1, and the tip is at x = 10.
  return {p0 + n * h, b + n * h, b + n * w, p1, b - n * w, b - n * h, p0 - n * h};
}

const TkvEtsGraphicPath::TArrow& TkvEtsGraphicPath::GetArrow() {
  if (FW < 0) {
    TkvPoints* points = GetPoints();
    const TPoint3 start = points->GetCount() > 0 ? points->GetItem(0)->GetPoint() : TPoint3();
    // A missing end point repeats the start, which BuildArrow turns into the arrow of no length.
    const TPoint3 end = points->GetCount() > 1 ? points->GetItem(1)->GetPoint() : start;
    FArrow = BuildArrow(start, end, FW0);
    FW = FW0;
  }
  return FArrow;
}

quint32 TkvEtsGraphicPath::GetFillColor() const {
  if (!FPath) return GetBrush()->GetColor();
  // Tested before IsFinal, so a final path that cannot be reached shows red, not green.
  if (!FPath->IsReachable()) return EtsColorRed;
  if (FPath->IsFinal()) return EtsColorGreen;
  return GetBrush()->GetColor();
}

quint32 TkvEtsGraphicPath::GetOutlineColor() const {
  return FPath && FPath->IsStair() ? EtsColorAmber : GetPen()->GetColor();
}

void TkvEtsGraphicPath::DoDraw(TkvScene* scene) {
  const TArrow& arrow = GetArrow();
  scene->SetBlending(true);
  try {
    scene->SetBrushColorAlpha(GetFillColor(), GetBrush()->GetAlpha());
    scene->BeginPrimitive(kvpTriangles);
    for (quint16 index : ArrowTriangles) scene->Vertex3DV(&arrow[index]);
    scene->EndPrimitive();
  } catch (...) {
    // Blending is scene state and would leak into later drawing if an exception left it on.
    scene->SetBlending(false);
    throw;
  }
  scene->SetBlending(false);
  scene->SetPenColorOpaque(GetOutlineColor());
  if (GetSelected()) {
    scene->DrawHighlight(ToPointList(arrow), true);
    return;
  }
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1.0);
  scene->BeginPrimitive(kvpLineLoop);
  for (const TPoint3& p : arrow) scene->Vertex3DV(&p);
  scene->EndPrimitive();
}
