// Polylines, the stored polyline with its thick band, and the triangulated 2D polygon.

#include "core/kv_log.h"
#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_matrix3d.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_stdprops.h"
#include "graphics/engine/kv_storedvalue.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/tess/kv_tesselator.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

// Besides the tessellator's tolerance, RebuildBand uses it as the distance per axis within which
// two neighbouring points count as one.
constexpr double kTessTolerance = 1e-6;
// Points of a round joint or cap.
constexpr int kRoundPoints = 50;

// Replaces whatever target held: it is resized to the vertex count, and three consecutive points
// make one triangle, as the kvpTriangles drawing reads them.
void CopyTriangles(const TkvTesselator& tess, TkvArray<TPoint3>& target) {
  const TkvTessVertexList& triangles = tess.Triangles();
  target.SetCount(int(triangles.size()));
  for (size_t i = 0; i < triangles.size(); ++i) *target.ItemPtr(int(i)) = TkvTesselator::TessVertexToPoint3(triangles[i]);
}

// Once per change of the object's geometry, never per frame.
void LogUnbuiltShape(const TkvGraphicObject* object, const std::exception& e) {
  // The message is dropped without error when there is no log, so a failed shape never stops the
  // drawing for want of one.
  if (TkvLog* log = KvLog()) log->Write(QString(), object->ClassName(), QString(), ExceptionMessage(e), object->GetName());
}

}  // namespace

// --- TkvPolyLine

TkvPolyLine::TkvPolyLine(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  SetOption(goSnapToPoints, true);
  NeedPen();
}

TkvPolyLine::~TkvPolyLine() = default;

// The pen's colour wins over the brush's; KvClNone stands for a line with neither.
quint32 TkvPolyLine::GetColor() const {
  if (GetPen()) return GetPen()->GetColor();
  if (GetBrush()) return GetBrush()->GetColor();
  return KvClNone;
}

// Recolours what exists and creates nothing: without a pen and a brush the colour is not kept.
void TkvPolyLine::SetColor(quint32 color) {
  if (GetPen()) GetPen()->SetColor(color);
  if (GetBrush()) GetBrush()->SetColor(color);
}

// A negative weight is stored as 0, which DrawOutline takes as a width of 1.0 set by SetLineWidth
// instead of a width in millimetres.
void TkvPolyLine::SetLineWeight(float weight) { KvSetField(this, FLineWeight, std::max(weight, 0.0f)); }

void TkvPolyLine::SetPrintStyle(qint32 style) { KvSetField(this, FPrintStyle, style); }

double TkvPolyLine::GetDrawOverhang() const { return KvOwnDrawOverhang<TkvPolyLine>(this, 0); }

// Zero in FArea means "not computed yet", and DoGeometryChanged sets it back. A closed shape whose
// area really is 0 is therefore measured again on each call, which costs time but gives the same
// result.
double TkvPolyLine::GetArea() {
  if (!HasOption(goClosed) || GetPointCount() < 3) return 0;
  if (FArea == 0) FArea = GetPoints()->GetArea();
  return FArea;
}

// Cached like the area, with 0 as "not computed". The segment from the last point back to the
// first counts when the line is closed.
double TkvPolyLine::GetLength() {
  if (FLength == 0 && GetPointCount() > 1) FLength = GetPoints()->GetLength(HasOption(goClosed));
  return FLength;
}

void TkvPolyLine::CreateHandles(TKvHandleContainer* container) {
  CreatePointHandles(container, -1);
  CreateLineHandles(container, -1);
}

// Drops everything derived from the points. Nothing is recomputed here: area and length wait for
// their getters and the fill for the next DoCanDraw, so a run of edits costs one rebuild.
void TkvPolyLine::DoGeometryChanged() {
  TkvGraphicObject::DoGeometryChanged();
  FreeFill();
  FArea = 0;
  FLength = 0;
  FFillBuilt = false;
}

// The fill is prepared here, ahead of DoDraw, and just for an object that may be drawn. While
// BuildFill returns false the question is put again at the next check.
void TkvPolyLine::DoCanDraw(TkvScene* scene, bool& allow) {
  TkvGraphicObject::DoCanDraw(scene, allow);
  if (allow && !FFillBuilt) FFillBuilt = BuildFill();
}

void TkvPolyLine::FreeFill() { FFill.reset(); }

// The result tells whether the matter is settled until the geometry changes, not whether there is
// a fill: too few points and a failed tessellation both return true.
bool TkvPolyLine::BuildFill() {
  if (GetPointCount() < 3) return true;
  // False keeps the fill pending, so a line that is closed or gets an enabled brush later is
  // filled at its next draw check even if its points stay the same.
  if (!HasOption(goClosed) || !GetBrush() || !GetBrush()->GetEnabled()) return false;
  if (!FFill) FFill = std::make_unique<TkvArray<TPoint3>>();
  FFill->SetCount(0);
  TkvTesselator tess;
  tess.SetTolerance(kTessTolerance);
  tess.SetWindingRule(GLU_TESS_WINDING_NONZERO);
  try {
    tess.TessellatePoints(GetPoints(), false);
  } catch (const std::exception& e) {
    // Built, empty, until the geometry changes: the outline and the rest of the drawing
    // still draw, and the log hears of it once rather than every frame.
    FFill->SetCount(0);
    LogUnbuiltShape(this, e);
    return true;
  }
  CopyTriangles(tess, *FFill);
  return true;
}

// Needs a brush, which DoDraw has checked. The closed option is tested again because triangles
// built earlier may still be held after the line was opened.
void TkvPolyLine::DrawFill(TkvScene* scene) {
  if (!HasOption(goClosed) || !FFill || FFill->GetCount() == 0) return;
  scene->SetBrushColorAlpha(GetBrush()->GetColor(), GetBrush()->GetAlpha());
  scene->BeginPrimitive(kvpTriangles);
  for (const TPoint3& p : *FFill) scene->Vertex3DV(&p);
  scene->EndPrimitive();
}

// Needs a pen, which DoDraw has checked.
void TkvPolyLine::DrawOutline(TkvScene* scene) {
  scene->SetPenColorOpaque(GetPen()->GetColor());
  if (FLineWeight > 0)
    scene->SetLineWidthMM(FLineWeight);
  else
    scene->SetLineWidth(1.0);
  scene->SetLineStipple(0xFFFF, 1);
  // A line loop joins the last point to the first by itself, so the first point is not sent twice.
  scene->BeginPrimitive(HasOption(goClosed) ? kvpLineLoop : kvpLineStrip);
  GetPoints()->DrawVertices(scene, false);
  scene->EndPrimitive();
}

// Returns whether it switched blending on, so that DoDraw switches off exactly what was switched
// on here.
bool TkvPolyLine::BeginTranslucent(TkvScene* scene) const {
  const bool translucent = (GetPen() && GetPen()->HasAlpha()) || (GetBrush() && GetBrush()->HasAlpha());
  if (translucent) scene->SetBlending(true);
  return translucent;
}

// The fill goes first so that the outline lies over its edge.
void TkvPolyLine::DoDraw(TkvScene* scene) {
  if (GetPointCount() < 2) return;
  const bool blending = BeginTranslucent(scene);
  if (GetBrush() && GetBrush()->GetEnabled()) DrawFill(scene);
  if (GetPen() && GetPen()->GetEnabled()) DrawOutline(scene);
  if (blending) scene->SetBlending(false);
}

// The points are copied into the matrix's buffer and transformed there, leaving the object's own
// points untouched. They are handed to the consumer before the base call, which gets the same
// matrix. A closed line is passed as a flag, without repeating its first point.
void TkvPolyLine::DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) {
  const int count = GetPointCount();
  if (count > 0) {
    TPoint3* buffer = matrix->ReservePoints(count);
    for (int i = 0; i < count; ++i) buffer[i] = GetPoint(i)->GetPoint();
    matrix->TransformBuffer(count);
    consumer->ExportColor(GetPen() ? GetPen()->GetColor() : KvClNone);
    consumer->ExportPolyline(buffer, count, HasOption(goClosed));
  }
  TkvGraphicObject::DoExportTo(consumer, matrix);
}

// Adds the segments one by one and stops as soon as the snap is locked. A closed line of 4 points
// gives 0-1, 1-2, 2-3 and then 3-0.
void TkvPolyLine::DoAddSnapPoints(TkvCustomCursorSnap* snap) {
  TkvGraphicObject::DoAddSnapPoints(snap);
  const int count = GetPointCount();
  if (snap->GetLocked() || count < 2) return;
  TkvPoints* points = GetPoints();
  TkvSnapLine* line = snap->Line();
  for (int i = 1; i < count && !snap->GetLocked(); ++i)
    line->AddLine(points->GetItem(i - 1)->GetPoint(), points->GetItem(i)->GetPoint());
  if (HasOption(goClosed) && !snap->GetLocked()) line->AddLine(points->GetLast()->GetPoint(), points->GetFirst()->GetPoint());
}

// --- TkvPolyLineEx

QString TkvPolyLineEx::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_POLYLINE); }
QString TkvPolyLineEx::GetClassCaption() const { return QString::fromUtf8(KVG_CLASS_DISPLAY_POLYLINE); }

// The clamp comes before the comparison, so setting -3 on a line of width 0 changes nothing. A
// positive width makes sure there is a brush, without which RebuildBand makes no triangles, and
// the geometry change has the band rebuilt at the next drawing.
void TkvPolyLineEx::SetWidth(float width) {
  if (width < 0) width = 0;
  if (width == FWidth) return;
  FWidth = width;
  // the band is filled with the line's colour
  if (FWidth > 0 && GetPen()) NeedBrush()->SetColor(GetPen()->GetColor());
  GeometryChanged();
}

// The band reaches half its width to either side of the points.
double TkvPolyLineEx::GetDrawOverhang() const { return KvOwnDrawOverhang<TkvPolyLineEx>(this, FWidth / 2.0); }

// The caps shape the band's contours, so a new cap counts as a geometry change, unlike a new print
// style.
void TkvPolyLineEx::SetStartCap(qint32 cap) { KvSetField(this, FStartCap, cap, &TkvGraphicObject::GeometryChanged); }

void TkvPolyLineEx::SetEndCap(qint32 cap) { KvSetField(this, FEndCap, cap, &TkvGraphicObject::GeometryChanged); }

void TkvPolyLineEx::FreeBand() {
  FOutlines.clear();
  FBandFill.SetCount(0);
}

void TkvPolyLineEx::DoGeometryChanged() {
  TkvPolyLine::DoGeometryChanged();
  FRebuild = true;
  FreeBand();
}

// The width follows the X factor alone: a band of width 2 scaled by (3, 1, 1) becomes 6 wide,
// while scaling along Y leaves it at 2.
void TkvPolyLineEx::DoScale(const TPoint3& factors) {
  TkvPolyLine::DoScale(factors);
  if (FWidth > 0) SetWidth(float(FWidth * factors.X));
}

// Lays a rectangle over each segment and a circle over each joint, lets the tessellator merge them
// into boundary contours, then triangulates those for the fill. For width 4 the segment (0,
// 0)-(10, 0) becomes a rectangle from y = -2 to y = 2. It may raise halfway; DoDraw then frees
// what was built.
void TkvPolyLineEx::RebuildBand() {
  FreeBand();
  const int count = GetPointCount();
  if (count == 0) return;
  const double half = FWidth / 2.0;
  TkvTesselator tess;
  tess.SetBoundaryOnly(true);
  tess.SetTolerance(kTessTolerance);
  tess.SetWindingRule(GLU_TESS_WINDING_NONZERO);
  const auto contour = [&tess](std::initializer_list<TPoint3> points) {
    tess.BeginContour();
    for (const TPoint3& p : points) tess.AddVertexV(p, nullptr);
    tess.EndContour();
  };
  const auto round = [&tess, half](const TPoint3& p) {
    tess.BeginContour();
    // clockwise, as the rectangles' contours run
    for (int i = 0; i < kRoundPoints; ++i) {
      // The angle falls by 7.2 degrees a step and ends at -352.8, so the first point is not
      // repeated. The direction matters: where a circle wound against a rectangle overlapped it,
      // the windings would add up to 0 and the nonzero rule would leave a hole.
      const double a = -2 * M_PI * i / kRoundPoints;
      tess.AddVertex(nullptr, p.X + half * std::cos(a), p.Y + half * std::sin(a), p.Z);
    }
    tess.EndContour();
  };
  const auto rectangle = [&contour, half](const TPoint3& p0, const TPoint3& p1) {
    // Coinciding neighbours give no direction to take a normal from, so they get no rectangle;
    // their circles still cover the spot.
    if (std::abs(p0.X - p1.X) <= kTessTolerance && std::abs(p0.Y - p1.Y) <= kTessTolerance &&
        std::abs(p0.Z - p1.Z) <= kTessTolerance)
      return;
    const TPoint2 n = SegmentNormal2(p0.X, p0.Y, p1.X, p1.Y, true);
    const double dx = n.X * half, dy = n.Y * half;
    contour({TPoint3(p0.X + dx, p0.Y + dy, p0.Z), TPoint3(p1.X + dx, p1.Y + dy, p1.Z), TPoint3(p1.X - dx, p1.Y - dy, p1.Z),
             TPoint3(p0.X - dx, p0.Y - dy, p0.Z)});
  };
  const bool closed = HasOption(goClosed);
  tess.BeginPolygon();
  // A single point shows as a disc with a start cap of 1; otherwise no contour is made and the
  // band stays empty.
  if (count == 1) {
    if (FStartCap == 1) round(GetPoint(0)->GetPoint());
  } else {
    for (int i = 0; i + 1 < count; ++i) {
      const TPoint3 p = GetPoint(i)->GetPoint();
      rectangle(p, GetPoint(i + 1)->GetPoint());
      // Inner points are always rounded, the first one when it has a round cap or the line is
      // closed. Three open points with caps 0 give two rectangles and one circle, at the middle
      // point; closed, they give three of each.
      if (i > 0 || FStartCap == 1 || closed) round(p);
    }
    if (closed) rectangle(GetPoint(count - 1)->GetPoint(), GetPoint(0)->GetPoint());
    if (FEndCap == 1 || closed) round(GetPoint(count - 1)->GetPoint());
  }
  tess.EndPolygon();
  if (!tess.HasContours() || tess.GetContourCount() == 0) return;
  if (GetPen()) {
    for (const TkvTessVertexList& source : tess.Contours()) {
      TkvArray<TPoint3> outline;
      outline.SetCount(int(source.size()));
      for (size_t i = 0; i < source.size(); ++i) *outline.ItemPtr(int(i)) = TkvTesselator::TessVertexToPoint3(source[i]);
      FOutlines.push_back(outline);
    }
  }
  if (GetBrush()) {
    // The second pass works on the contours merged above, so the fill ends where the outlines run.
    // If it fails, the fill stays empty, as FreeBand left it.
    tess.SetBoundaryOnly(false);
    if (tess.TriangulateContours()) CopyTriangles(tess, FBandFill);
  }
}

// Blending is switched on at most once, by whichever of brush and pen needs it first, and off at
// the end.
void TkvPolyLineEx::DrawBand(TkvScene* scene) {
  bool blending = false;
  TkvBrush* brush = GetBrush();
  if (brush && FBandFill.GetCount() > 0) {
    if (brush->HasAlpha()) {
      scene->SetBlending(true);
      blending = true;
    }
    scene->SetBrushColorAlpha(brush->GetColor(), brush->GetAlpha());
    scene->BeginPrimitive(kvpTriangles);
    for (const TPoint3& p : FBandFill) scene->Vertex3DV(&p);
    scene->EndPrimitive();
  }
  TkvPen* pen = GetPen();
  if (pen && !FOutlines.empty()) {
    if (pen->HasAlpha() && !blending) {
      scene->SetBlending(true);
      blending = true;
    }
    // The pen's own width applies to the band's border; the line weight serves the plain polyline
    // drawn at width 0.
    scene->SetLineWidth(pen->GetWidth());
    scene->SetLineStipple(0xFFFF, 1);
    scene->SetPenColorAlpha(pen->GetColor(), pen->GetAlpha());
    // One band can have several loops: a closed square has an outer and an inner one.
    for (const TkvArray<TPoint3>& outline : FOutlines) {
      scene->BeginPrimitive(kvpLineLoop);
      for (const TPoint3& p : outline) scene->Vertex3DV(&p);
      scene->EndPrimitive();
    }
  }
  if (blending) scene->SetBlending(false);
}

void TkvPolyLineEx::DoDraw(TkvScene* scene) {
  if (FWidth <= 0) {
    TkvPolyLine::DoDraw(scene);
    return;
  }
  if (FRebuild) {
    FRebuild = false;
    // Not retried until the geometry changes: half a band would be a wrong picture, so
    // it draws nothing and the rest of the drawing goes on.
    try {
      RebuildBand();
    } catch (const std::exception& e) {
      FreeBand();
      LogUnbuiltShape(this, e);
    }
  }
  DrawBand(scene);
}

// ReadData takes the fields in this same order, so a change here needs its match there. The
// stipple and the zero before the points are constants that reading discards.
void TkvPolyLineEx::WriteData(TkvgObjectEntry* record) {
  TkvgStreamHelper& w = *record->Writer;
  w.WriteBool(HasOption(goClosed));
  w.WriteColor(qint32(GetColor()));
  w.WriteSingle(float(GetOpacity()));
  w.WriteSingle(GetLineWeight());
  w.WriteSingle(FWidth);
  w.WriteInt32(GetPrintStyle());
  w.WriteStipple(0xFFFF, 1);
  w.WriteInt32(FStartCap);
  w.WriteInt32(FEndCap);
  w.WriteInt32(0);
  WritePoints(record, GetPoints());
}

void TkvPolyLineEx::ReadData(TkvgObjectEntry* record) {
  TkvgStreamHelper& r = *record->Writer;
  SetOption(goClosed, r.ReadByte() != 0);
  SetColor(quint32(r.ReadColor()));
  SetOpacity(KvgStoredValue(r.ReadSingle()));
  SetLineWeight(float(KvgStoredValue(r.ReadSingle())));
  SetWidth(float(KvgStoredValue(r.ReadSingle())));
  SetPrintStyle(r.ReadInt32());
  quint16 pattern;
  qint32 factor;
  // Read just to move past the stored stipple; skipping it would shift the caps and the points
  // after it.
  r.ReadStipple(pattern, factor);
  SetStartCap(r.ReadInt32());
  SetEndCap(r.ReadInt32());
  r.ReadInt32();
  ReadPoints(record, GetPoints());
}

void TkvPolyLineEx::CreateHandles(TKvHandleContainer* container) {
  CreatePointHandles(container, 1);
  CreateLineHandles(container, 1);
}

void TkvPolyLineEx::CreateProperties(TkvPropertySet* set) {
  new TkvPropertyColor(set, this);
  new TkvPropertyLineWeight(set, this);
  new TkvFloatProperty(
      set, [this](float value) { SetWidth(value); }, [this] { return FWidth; }, &KVG_PROP_LWIDTH, this);
  new TkvPropertyPrintStyle(set, this);
}

// --- TkvCustomPolygon

TkvCustomPolygon::TkvCustomPolygon(TkvGraphicObject* owner) : TkvGraphicObject(owner) { SetOption(goClosed, true); }

// The triangles do not depend on the colour, so they are not marked stale.
void TkvCustomPolygon::SetColor(quint32 color) { KvSetField(this, FColor, color); }

void TkvCustomPolygon::DoGeometryChanged() {
  TkvGraphicObject::DoGeometryChanged();
  FTrianglesStale = true;
}

// A polygon that may not be drawn stays stale, so its triangulation waits until it is needed.
void TkvCustomPolygon::DoCanDraw(TkvScene* scene, bool& allow) {
  TkvGraphicObject::DoCanDraw(scene, allow);
  if (!allow || !FTrianglesStale) return;
  FTrianglesStale = false;
  // Triangulate leaves nothing to draw when it raises; not retried until the geometry changes.
  try {
    Triangulate();
  } catch (const std::exception& e) {
    LogUnbuiltShape(this, e);
  }
}

// --- TkvPolygon2D

double TkvPolygon2D::GetDrawOverhang() const { return KvOwnDrawOverhang<TkvPolygon2D>(this, 0); }

// The indices still belong to the former points until DoCanDraw triangulates again, so DoDraw must
// come after it.
void TkvPolygon2D::SetPoints(const TkvArray<TPoint2F>& points) {
  FPoints2F = points;
  GeometryChanged();
}

void TkvPolygon2D::Clear() {
  FPoints2F.SetCount(0);
  FIndices.SetCount(0);
  TkvCustomPolygon::Clear();
}

// Emptying the indices first is what leaves nothing to draw for two points or fewer, or when the
// tessellator raises.
void TkvPolygon2D::Triangulate() {
  FIndices.SetCount(0);
  const int count = FPoints2F.GetCount();
  if (count <= 2) return;
  // Three points are already a triangle and need no tessellator.
  if (count == 3) {
    for (unsigned short i : {0, 1, 2}) FIndices.Add(i);
    return;
  }
  TkvArray<TPoint3> contour;
  contour.SetCount(count);
  for (int i = 0; i < count; ++i) *contour.ItemPtr(i) = TPoint3(FPoints2F[i].X, FPoints2F[i].Y, 0);
  TkvTesselator tess;
  tess.SetWindingRule(GLU_TESS_WINDING_NONZERO);
  tess.TessellateArray(contour);
  TkvArray<TPoint2F> pool;
  tess.GetVertexPoints2F(pool);
  tess.GetIndices(FIndices);
  // The indices number the tessellator's vertices, not the contour's, so the pool has to replace
  // the points. This comes last: if tessellating raises, the points are still as they were.
  FPoints2F = pool;
}

void TkvPolygon2D::DoDraw(TkvScene* scene) {
  // Also keeps an empty point array from being dereferenced below, where the points are passed as
  // a run of floats starting at the first X.
  if (FIndices.GetCount() < 3) return;
  scene->SetBrushColorOpaque(GetColor());
  scene->DrawIndexed(kvpTriangles, &FPoints2F.begin()->X, FIndices.GetCount(), FIndices.begin(), FPoints2F.GetCount());
}

bool TkvPolygon2D::CalcPointsBounds(TkvBounds& bounds) {
  bounds.AddPoints2F(FPoints2F.begin(), FPoints2F.GetCount());
  return true;
}
