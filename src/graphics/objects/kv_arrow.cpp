/*
 * Draws and exports an arrow, and draws a circle, arc or sector. The arrow keeps its shape as 2D
 * points that DoGeometryChanged derives from the vertices, head size and placement; DoDraw and
 * DoExportTo only read them, so a change to any of these inputs has to pass through
 * GeometryChanged. The circle keeps no points: DoDraw walks the arc on every call, since the
 * number of steps depends on the radius in pixels at the scene's current scale, and hands each
 * step to DrawSlice.
 */
#include "graphics/objects/kv_arrow.h"

#include "graphics/engine/kv_matrix3d.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"

#include <cmath>
#include <numbers>

// --- TkvArrow

TkvArrow::TkvArrow(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  NeedPen();
  NeedBrush();
  SetCullByView(true);
}

// Missing vertices are added at the origin, so calling either point getter can change the vertex
// list.
void TkvArrow::NeedTwoPoints() {
  TkvPoints* points = GetPoints();
  while (points->GetCount() < 2) points->AddPoint(TPoint3());
}

TkvPoint* TkvArrow::GetStartPoint() {
  NeedTwoPoints();
  return GetPoint(0);
}

TkvPoint* TkvArrow::GetEndPoint() {
  NeedTwoPoints();
  return GetPoint(1);
}

void TkvArrow::SetHeadWidth(double width) {
  if (width == FHeadWidth) return;
  FHeadWidth = width;
  GeometryChanged();
}

void TkvArrow::SetHeadLength(double length) {
  if (length == FHeadLength) return;
  FHeadLength = length;
  GeometryChanged();
}

// Sets both sizes before the single GeometryChanged, so no shape is built from one new and one old
// size.
void TkvArrow::SetHeadSize(double width, double length) {
  if (width == FHeadWidth && length == FHeadLength) return;
  FHeadWidth = width;
  FHeadLength = length;
  GeometryChanged();
}

void TkvArrow::SetPlacement(qint32 placement) {
  if (placement == FPlacement) return;
  FPlacement = placement;
  GeometryChanged();
}

bool TkvArrow::FillsHead() const { return HasOption(goClosed) && GetBrush() && GetBrush()->GetEnabled(); }

void TkvArrow::DoGeometryChanged() {
  TkvGraphicObject::DoGeometryChanged();
  const int count = GetPointCount();
  // A missing vertex is read as the origin here without being added; Z is dropped because the
  // shape is flat.
  const TPoint3 a = count > 0 ? GetPoint(0)->GetPoint() : TPoint3();
  const TPoint3 b = count > 1 ? GetPoint(1)->GetPoint() : TPoint3();
  FStart = TPoint2(a.X, a.Y);
  FEnd = TPoint2(b.X, b.Y);
  FClosedHead = HasOption(goClosed);
  FTip = FBase = FCorner1 = FCorner2 = TPoint2();
  if (FHeadWidth == 0 || FHeadLength == 0) return;
  // Coincident points give no direction and would divide by a zero length below, so the head
  // stands on the point and looks along +Y.
  if (FStart == FEnd) {
    FTip = TPoint2(FEnd.X, FEnd.Y + FHeadLength);
    FBase = FEnd;
    FCorner1 = TPoint2(FEnd.X - FHeadWidth / 2, FEnd.Y);
    FCorner2 = TPoint2(FEnd.X + FHeadWidth / 2, FEnd.Y);
    return;
  }
  const TPoint2 d = FEnd - FStart;
  const double length = d.Length();
  const TPoint2 n = TPoint2(-d.Y, d.X) / length;
  // Distance from the start to the tip; the base lies FHeadLength before it. With length 10 and
  // head 2, tip and base fall at 2 and 0 for placement 0, at 10 and 8 for placement 1, at 6 and 4
  // for placement 2. Nothing is clamped: a head longer than the shaft reaches beyond its ends.
  double along = length;
  if (FPlacement == 0)
    along = FHeadLength;
  else if (FPlacement == 2)
    along = length / 2 + FHeadLength / 2;
  FTip = FStart + d * (along / length);
  FBase = FStart + d * ((along - FHeadLength) / length);
  FCorner1 = FBase - n * (FHeadWidth / 2);
  FCorner2 = FBase + n * (FHeadWidth / 2);
}

void TkvArrow::DoDraw(TkvScene* scene) {
  scene->SetLineStipple(0xFFFF, -1);
  const bool closed = HasOption(goClosed);
  if (FillsHead()) {
    scene->SetBrush(GetBrush());
    scene->BeginPrimitive(kvpTriangles);
    for (const TPoint2* p : {&FCorner1, &FTip, &FCorner2}) scene->Vertex2DV(p);
    scene->EndPrimitive();
  }
  scene->ApplyPen(GetPen());
  scene->BeginPrimitive(kvpLines);
  // With a closed head the shaft is left out between base and tip, so no line crosses the
  // triangle; placement 2 therefore needs two pieces.
  if (closed) {
    if (FPlacement == 1 || FPlacement == 2) {
      scene->Vertex2DV(&FStart);
      scene->Vertex2DV(&FBase);
    }
    if (FPlacement == 0 || FPlacement == 2) {
      scene->Vertex2DV(&FTip);
      scene->Vertex2DV(&FEnd);
    }
  } else {
    // the open head is drawn over the shaft
    scene->Vertex2DV(&FStart);
    scene->Vertex2DV(&FEnd);
  }
  scene->EndPrimitive();
  scene->BeginPrimitive(FClosedHead ? kvpLineLoop : kvpLineStrip);
  for (const TPoint2* p : {&FCorner1, &FTip, &FCorner2}) scene->Vertex2DV(p);
  scene->EndPrimitive();
}

void TkvArrow::DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) {
  // The two corners and the tip must stay adjacent in this order, because p + kCorner1 is passed
  // on as a three-point triangle.
  enum { kStart, kEnd, kCorner1, kTip, kCorner2, kBase };
  TPoint3 p[6] = {TPoint3(FStart), TPoint3(FEnd), TPoint3(FCorner1), TPoint3(FTip), TPoint3(FCorner2), TPoint3(FBase)};
  matrix->TransformPoints(p, 6);
  const bool closed = HasOption(goClosed);
  const bool filled = FillsHead();
  if (filled) {
    consumer->ExportColor(GetBrush()->GetColor());
    consumer->ExportPolygon(p + kCorner1, 3);
  }
  consumer->ExportColor(GetPenColor());
  if (closed) {
    if (FPlacement == 1 || FPlacement == 2) consumer->ExportSegment(p[kStart], p[kBase]);
    if (FPlacement == 0 || FPlacement == 2) consumer->ExportSegment(p[kEnd], p[kTip]);
  } else {
    consumer->ExportSegment(p[kStart], p[kEnd]);
  }
  if (filled) consumer->ExportPolyline(p + kCorner1, 3, true);
  TkvGraphicObject::DoExportTo(consumer, matrix);
}

// --- TkvCircle

TkvCircle::TkvCircle(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  NeedPen();
  NeedBrush();
}

void TkvCircle::SetRadius(double radius) {
  if (radius == FRadius) return;
  FRadius = radius;
  Changed();
}

void TkvCircle::SetRadiusUnit(qint32 unit) {
  if (unit == FRadiusUnit) return;
  FRadiusUnit = unit;
  Changed();
}

// The fill is a triangle from Centre to one step of the arc, so consecutive slices form a fan; the
// pen draws only the outer edge, never the radii.
void TkvCircle::DrawSlice(TkvScene* scene, const TPoint3& p, const TPoint3& q) {
  if (GetBrush() && GetBrush()->GetEnabled()) {
    scene->SetBrush(GetBrush());
    scene->BeginPrimitive(kvpTriangles);
    scene->Vertex3DV(&Centre);
    scene->Vertex3DV(&p);
    scene->Vertex3DV(&q);
    scene->EndPrimitive();
  }
  if (GetPen() && GetPen()->GetEnabled()) {
    scene->ApplyPen(GetPen());
    scene->BeginPrimitive(kvpLines);
    scene->Vertex3D(p.X, p.Y, Centre.Z);
    scene->Vertex3D(q.X, q.Y, Centre.Z);
    scene->EndPrimitive();
  }
}

void TkvCircle::DoDraw(TkvScene* scene) {
  if (FRadius == 0 || StartAngle == EndAngle) return;
  double rx = FRadius;
  double ry = FRadius;
  double pixels = FRadius;
  // Pixel radii are converted per axis for drawing, while pixels keeps the on-screen size for the
  // step count.
  if (FRadiusUnit == 1)
    scene->PixelsToSceneXY(rx, ry);
  else
    pixels = scene->SceneToPixels(FRadius);
  // Written as a negation so that NaN is rejected along with radii under one pixel.
  if (!(pixels >= 1) || pixels > 1e10) return;
  double start = StartAngle;
  double end = EndAngle;
  // Whole turns are removed only above 360, so 450 becomes 90 but 360 stays and 0 to 360 remains a
  // full circle. An end below the start is moved on one turn: 300 to 60 runs to 420, a sweep of
  // 120 degrees.
  if (start > 360) start -= std::trunc(start / 360) * 360;
  if (end > 360) end -= std::trunc(end / 360) * 360;
  if (end < start) end += 360;
  const double arc = std::fabs(end - start) * pixels * std::numbers::pi / 180;
  if (!(arc > 0) || !std::isfinite(arc)) return;
  // one step per two pixels
  const double steps = std::min(arc / 2, double(KMaxSteps));
  // Radians from here on; the arc length above needed degrees.
  start *= std::numbers::pi / 180;
  end *= std::numbers::pi / 180;
  const double step = (end - start) / steps;
  if (step > 360) return;
  TPoint3 first, previous;
  bool any = false;
  // counted, not accumulated: the bound is reached after the same number of steps
  const int last = int(std::floor((end + step - start) / step + 1e-9));
  for (int i = 0; i <= last; ++i) {
    const double t = start + i * step;
    const TPoint3 p(Centre.X + std::cos(t) * rx, Centre.Y + std::sin(t) * ry, Centre.Z);
    if (!any) {
      first = p;
      any = true;
    } else {
      DrawSlice(scene, previous, p);
    }
    previous = p;
  }
  // The closing slice also fills the triangle between Centre and the two ends of the arc, not just
  // the chord.
  if (any && CloseArc) DrawSlice(scene, previous, first);
}
