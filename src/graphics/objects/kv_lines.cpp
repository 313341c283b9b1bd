/*
 * Draws, snaps, stores and edits the two-point lines, and packs large sets of 2D segments into
 * shared float arrays. The base line keeps its ends in the object's point list and its colour and
 * width in the pen; the stored line adds a thickness, a weight and a print style, and its own
 * record layout. The segment set has no point list: AddLines appends batches to common arrays
 * split into runs, and drawing, snapping and index lookup go through those runs. Read and write
 * methods must visit the same fields in the same order.
 */
#include "graphics/objects/kv_lines.h"

#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_stdprops.h"
#include "graphics/engine/kv_storedvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- TkvCustomLine

TkvCustomLine::TkvCustomLine(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  SetOption(goSnapToPoints, true);
  NeedPen();
  // Both ends exist from construction on; the drawing and measuring methods still check the count
  // and do nothing, or answer 0, with fewer than two points.
  GetPoints()->SetCount(2);
}

quint32 TkvCustomLine::GetColor() const { return GetPenColor(); }
void TkvCustomLine::SetColor(quint32 color) { NeedPen()->SetColor(color); }

// Recomputed at each call, so the kept value is only as fresh as the last call.
double TkvCustomLine::GetLength() {
  FLength = GetPointCount() < 2 ? 0 : GetPoint(0)->DistanceTo(GetPoint(1));
  return FLength;
}

double TkvCustomLine::GetAngle() const {
  // The cast is there because GetPoints is not a const method; the points are only read.
  const TkvPoints* points = const_cast<TkvCustomLine*>(this)->GetPoints();
  if (points->GetCount() < 2) return 0;
  return points->GetItem(0)->GetPoint().AngleTo(points->GetItem(1)->GetPoint());
}

double TkvCustomLine::GetDrawOverhang() const { return KvOwnDrawOverhang<TkvCustomLine>(this, 0); }

void TkvCustomLine::DoDraw(TkvScene* scene) {
  if (GetPointCount() < 2) return;
  scene->ApplyPen(GetPen());
  scene->SetLineWidth(GetPenWidth());
  scene->SetLineStipple(0xFFFF, 1);
  scene->BeginPrimitive(kvpLines);
  GetPoints()->DrawVertices(scene, false);
  scene->EndPrimitive();
}

void TkvCustomLine::DoAddSnapPoints(TkvCustomCursorSnap* snap) {
  TkvGraphicObject::DoAddSnapPoints(snap);
  // A locked snap takes no further candidates, so the segment is offered only when the vertices
  // handled by the base class have not locked it.
  if (snap->GetLocked() || GetPointCount() < 2) return;
  snap->Line()->AddLine(GetPoint(0)->GetPoint(), GetPoint(1)->GetPoint());
}

// The two records differ in the size of the width: the base record holds a double, that of TkvLine
// a single. A wrong flag would shift every field read after it.
void TkvCustomLine::ReadAppearance(TkvgObjectEntry* record, bool widthAsDouble) {
  TkvgStreamHelper& r = *record->Writer;
  SetColor(quint32(r.ReadColor()));
  SetOpacity(KvgStoredValue(r.ReadSingle()));
  const double width = KvgStoredValue(widthAsDouble ? r.ReadDouble() : r.ReadSingle());
  NeedPen()->SetWidth(width);
}

// Needs both points to exist, as the count is not checked here; ReadEnds, in contrast, restores
// them first.
void TkvCustomLine::WriteEnds(TkvgObjectEntry* record) {
  for (int i = 0; i < 2; ++i) record->Writer->WritePoint3(GetPoint(i)->GetPoint());
}

void TkvCustomLine::ReadEnds(TkvgObjectEntry* record) {
  if (GetPointCount() < 2) GetPoints()->SetCount(2);
  for (int i = 0; i < 2; ++i) GetPoint(i)->SetValue(KvgStoredPoint(record->Writer->ReadPoint3()));
}

void TkvCustomLine::WriteData(TkvgObjectEntry* record) {
  TkvgStreamHelper& w = *record->Writer;
  // ReadData reads this leading number and drops it, so it has to stay for the fields behind it to
  // line up.
  w.WriteInt32(0);
  w.WriteColor(qint32(GetColor()));
  w.WriteSingle(float(GetOpacity()));
  w.WriteDouble(GetPenWidth());
  w.WriteStipple(0xFFFF, 1);
  WriteEnds(record);
}

void TkvCustomLine::ReadData(TkvgObjectEntry* record) {
  record->Writer->ReadInt32();
  ReadAppearance(record, true);
  // The stipple is read only to move past it; drawing uses a solid line.
  quint16 pattern;
  qint32 factor;
  record->Writer->ReadStipple(pattern, factor);
  ReadEnds(record);
}

void TkvCustomLine::CreateHandles(TKvHandleContainer* container) {
  CreateLineHandles(container, -1);
  CreatePointHandles(container, -1);
}

void TkvCustomLine::AddVertexProperties(TkvPropertySet* set) {
  // The row is the vertex and the column the component: keys[1][2] is the end's z. With a single
  // point only the begin's three properties are made.
  static const KVG_PROP* const keys[2][3] = {{&KVG_PROP_BEGINX, &KVG_PROP_BEGINY, &KVG_PROP_BEGINZ},
                                             {&KVG_PROP_ENDX, &KVG_PROP_ENDY, &KVG_PROP_ENDZ}};
  for (int v = 0; v < 2 && v < GetPointCount(); ++v)
    for (int c = 0; c < 3; ++c) new TkvPropertyVertexComponent(set, keys[v][c], c, GetPoint(v));
}

void TkvCustomLine::CreateProperties(TkvPropertySet* set) { AddVertexProperties(set); }

// --- TkvLine

TkvLine::TkvLine(TkvGraphicObject* owner) : TkvCustomLine(owner) {}

QString TkvLine::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_LINE); }
QString TkvLine::GetClassCaption() const { return QString::fromUtf8(KVG_CLASS_DISPLAY_LINE); }

// Clamping comes before the comparison in KvSetField, so setting -1 on a line of thickness 0
// reports no change.
void TkvLine::SetThickness(float thickness) { KvSetField(this, FThickness, std::max(thickness, 0.0f)); }

void TkvLine::SetLineWeight(float weight) { KvSetField(this, FLineWeight, std::max(weight, 0.0f)); }

void TkvLine::SetPrintStyle(qint32 style) { KvSetField(this, FPrintStyle, style); }

// The band reaches half its width to each side of the segment: a thickness of 3 gives an overhang
// of 1.5.
double TkvLine::GetDrawOverhang() const { return KvOwnDrawOverhang<TkvLine>(this, FThickness / 2.0); }

void TkvLine::DoChanged() {
  // The offset depends on both ends and the thickness; dropping it here makes the next band draw
  // compute it anew.
  FBandOffset.reset();
  TkvCustomLine::DoChanged();
}

// Turns the segment's XY direction by 90 degrees and scales it to half the thickness. From (0,0)
// to (3,4) the length is 5 and the normal (-0.8, 0.6); with thickness 2 the factor is 1 and the
// offset (-0.8, 0.6). The z difference is ignored, so a segment parallel to z counts as one of no
// length. Needs two points.
void TkvLine::UpdateBandOffset() {
  const TPoint3 a = GetPoint(0)->GetPoint();
  const TPoint3 b = GetPoint(1)->GetPoint();
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double length = std::hypot(dx, dy);
  if (length == 0) {
    // a segment of no length is a band without area
    FBandOffset = TPoint2(0, 0);
    // Leaving here avoids a division by zero; the zero offset still counts as computed.
    return;
  }
  TPoint2 n(-dy / length, dx / length);
  const double k = FThickness / 2 / std::hypot(n.X, n.Y);
  FBandOffset = TPoint2(n.X * k, n.Y * k);
}

void TkvLine::DoDraw(TkvScene* scene) {
  if (GetPointCount() < 2) return;
  // opaque whatever the pen's alpha
  scene->SetPenColorOpaque(GetPenColor());
  // Thickness goes first, then the weight in millimetres, then the pen width; a band ignores the
  // other two.
  if (FThickness > 0) {
    scene->SetLineStipple(0xFFFF, 1);
    if (!FBandOffset) UpdateBandOffset();
    const TPoint3 a = GetPoint(0)->GetPoint();
    const TPoint3 b = GetPoint(1)->GetPoint();
    const TPoint3 n(FBandOffset->X, FBandOffset->Y, 0);
    scene->BeginPrimitive(kvpTriangles);
    // Two triangles share the diagonal from b + n to a - n. For (0,0) to (10,0) with thickness 2
    // the corners are (0,1), (10,1), (0,-1) and (10,-1).
    for (const TPoint3& p : {a + n, b + n, a - n, b + n, b - n, a - n}) scene->Vertex3D(p.X, p.Y, p.Z);
    scene->EndPrimitive();
    return;
  }
  if (FLineWeight > 0)
    scene->SetLineWidthMM(FLineWeight);
  else
    scene->SetLineWidth(GetPenWidth());
  scene->SetLineStipple(0xFFFF, 1);
  scene->BeginPrimitive(kvpLines);
  GetPoints()->DrawVertices(scene, false);
  scene->EndPrimitive();
}

void TkvLine::DoScale(const TPoint3& factors) {
  TkvCustomLine::DoScale(factors);
  SetThickness(float(FThickness * factors.X));
}

void TkvLine::WriteData(TkvgObjectEntry* record) {
  TkvgStreamHelper& w = *record->Writer;
  w.WriteColor(qint32(GetColor()));
  w.WriteSingle(float(GetOpacity()));
  w.WriteSingle(float(GetPenWidth()));
  w.WriteSingle(FLineWeight);
  // the thickness twice: readers of the old layout take the second
  w.WriteSingle(FThickness);
  w.WriteSingle(FThickness);
  w.WriteStipple(0xFFFF, 1);
  w.WriteInt32(FPrintStyle);
  WriteEnds(record);
}

void TkvLine::ReadData(TkvgObjectEntry* record) {
  TkvgStreamHelper& r = *record->Writer;
  ReadAppearance(record, false);
  // The fields are set directly, without the setters, so negative stored values are not clamped by
  // them.
  FLineWeight = float(KvgStoredValue(r.ReadSingle()));
  FThickness = float(KvgStoredValue(r.ReadSingle()));
  // Skips the second copy of the thickness that WriteData puts there.
  r.ReadSingle();
  quint16 pattern;
  qint32 factor;
  r.ReadStipple(pattern, factor);
  FPrintStyle = r.ReadInt32();
  ReadEnds(record);
  // Thickness was set without its setter, so an offset from before the read has to be dropped
  // here.
  FBandOffset.reset();
}

void TkvLine::CreateProperties(TkvPropertySet* set) {
  new TkvPropertyColor(set, this);
  new TkvPropertyLineWeight(set, this);
  // Edits go through SetThickness and so get its clamping and change report.
  new TkvFloatProperty(
      set, [this](float value) { SetThickness(value); }, [this] { return FThickness; }, &KVG_PROP_LWIDTH, this);
  new TkvPropertyPrintStyle(set, this);
  AddVertexProperties(set);
}

// --- TkvMultiLine2D

namespace {
// Indices of one draw call are 16-bit.
constexpr qint32 kRunPoints = 65536;
// Fewer index entries are drawn vertex by vertex.
constexpr int kImmediateIndices = 20;

// Room for n entries, doubling: a page adds its paths one at a time.
template <class T>
void Reserve(TkvArray<T>& array, int n) {
  // With capacity 100, asking for 101 entries gives 200, while asking for 500 gives exactly 500.
  if (array.GetCapacity() < n) array.SetCapacity(std::max(n, 2 * array.GetCapacity()));
}
}  // namespace

TkvMultiLine2D::TkvMultiLine2D(TkvGraphicObject* owner)
    : TkvGraphicObject(owner), FPrimitiveArray(std::make_unique<TkvPrimitiveArray>()) {
  NeedPen();
}

// Checks the whole batch before touching a member, so a bad index leaves the object as it was. The
// indices given count from the batch's own first point and are stored shifted to the base of their
// run.
void TkvMultiLine2D::AddLines(const TkvArray<TPoint2F>& points, const TkvArray<quint16>& indices) {
  const int pointCount = points.GetCount();
  const int indexCount = indices.GetCount();
  if (pointCount <= 1 || indexCount <= 1) return;
  const quint16* given = indices.begin();
  for (int i = 0; i < indexCount; ++i) {
    if (given[i] >= pointCount)
      throw Exception(Format(QStringLiteral("Передан ошибочный индекс %d (позиция %d)"), {int(given[i]), i}));
  }
  const qint32 held = FPoints.GetCount();
  const qint32 firstIndex = FIndices.GetCount();
  // The batch joins the last run while every point it can refer to stays within 16 bits
  // of the run's base; otherwise it starts a run based on its own first point.
  const quint16 highest = *std::max_element(indices.begin(), indices.end());
  // With base 0 and 65000 points held, a batch whose highest index is 500 reaches 65500 and joins
  // the run; one with 600 would reach 65600 and starts a run at base 65000.
  if (FRuns.empty() || held - FRuns.back().BasePoint + highest >= kRunPoints)
    FRuns.push_back({held, firstIndex, 0});
  // Taken after the push_back, which may move the runs in memory.
  TRun& run = FRuns.back();
  // Fits 16 bits: the test above kept shift plus highest index below 65536, and a new run has
  // shift 0.
  const quint16 shift = quint16(held - run.BasePoint);
  Reserve(FPoints, held + pointCount);
  Reserve(FIndices, firstIndex + indexCount);
  Reserve(FGroups, FGroups.GetCount() + 1);
  FPoints.SetCount(held + pointCount);
  std::memcpy(FPoints.ItemPtr(held), points.begin(), size_t(pointCount) * sizeof(TPoint2F));
  FIndices.SetCount(firstIndex + indexCount);
  quint16* added = FIndices.ItemPtr(firstIndex);
  for (int i = 0; i < indexCount; ++i) added[i] = quint16(given[i] + shift);
  run.IndexCount += indexCount;
  FGroups.Add({held, indexCount});
  // Emptied before the change is reported, so bounds asked for from then on include the new
  // points.
  FBoundsCache.Clear();
  GeometryChanged();
  Changed();
}

// The runs cover the index entries without gaps. An entry holding 5 in a run based at 65000 gives
// point 65005; an entry outside all runs gives -1.
qint32 TkvMultiLine2D::GetPointIndex(int entry) const {
  for (const TRun& run : FRuns)
    if (entry >= run.FirstIndex && entry < run.FirstIndex + run.IndexCount) return run.BasePoint + FIndices[entry];
  return -1;
}

void TkvMultiLine2D::Clear() {
  FPoints.SetCount(0);
  FIndices.SetCount(0);
  FBoundsCache.Clear();
  FGroups.SetCount(0);
  // Runs must go together with the points: a base left over would be used to shift the indices of
  // the next batch.
  FRuns.clear();
  FPrimitiveArray->Clear();
  TkvGraphicObject::Clear();
}

void TkvMultiLine2D::DoDraw(TkvScene* scene) {
  scene->ApplyPen(GetPen());
  if (FIndices.GetCount() > kImmediateIndices) {
    // The arrays are referred to, not copied: one call per run of 16-bit indices.
    const TPoint2F* points = FPoints.begin();
    for (const TRun& run : FRuns) {
      FPrimitiveArray->Clear();
      FPrimitiveArray->SetKind(kvpLines);
      // The count reaches to the end of all points, past the run's own; the run's indices decide
      // which are used.
      FPrimitiveArray->SetVertices(points + run.BasePoint, FPoints.GetCount() - run.BasePoint, 2, kvdtFloat);
      FPrimitiveArray->SetIndices(FIndices.begin() + run.FirstIndex, run.IndexCount);
      scene->DrawPrimitive(FPrimitiveArray.get());
    }
    // Leaves no pointers behind into arrays that a later AddLines may reallocate.
    FPrimitiveArray->Clear();
    return;
  }
  scene->BeginPrimitive(kvpLines);
  for (int i = 0; i < FIndices.GetCount(); ++i) {
    // The lookup walks the runs for each entry, which is affordable for the 20 entries at most
    // that get here.
    const TPoint2F p = FPoints[GetPointIndex(i)];
    scene->Vertex2D(p.X, p.Y);
  }
  scene->EndPrimitive();
}

void TkvMultiLine2D::DoAddSnapPoints(TkvCustomCursorSnap* snap) {
  TkvSnapVertex* vertex = snap->Vertex();
  for (int i = 0; i < FPoints.GetCount() && !snap->GetLocked(); ++i)
    vertex->AddVertex(TPoint3(FPoints[i].X, FPoints[i].Y, 0), 1);
  if (snap->GetLocked() || FPoints.GetCount() == 0) return;
  // The points are passed as a flat row of x, y floats, hence two floats per point in the run's
  // offset below.
  const float* floats = &FPoints.begin()->X;
  for (const TRun& run : FRuns) {
    if (snap->GetLocked()) break;
    snap->Line()->AddLines(floats + 2 * qsizetype(run.BasePoint), FPoints.GetCount() - run.BasePoint, run.IndexCount,
                           FIndices.begin() + run.FirstIndex);
  }
}

double TkvMultiLine2D::GetDrawOverhang() const { return KvOwnDrawOverhang<TkvMultiLine2D>(this, 0); }

// Answers false without points and leaves the bounds untouched. The cache is filled on the first
// request after AddLines or Clear emptied it.
bool TkvMultiLine2D::CalcPointsBounds(TkvBounds& bounds) {
  if (FPoints.GetCount() == 0) return false;
  if (FBoundsCache.Empty) FBoundsCache.AddPoints2F(FPoints.begin(), FPoints.GetCount());
  bounds = FBoundsCache;
  return true;
}
