#include "graphics/objects/kv_lines.h"

#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"

#include <cmath>

// --- TkvLine

TkvLine::TkvLine(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  SetOption(goSnapToPoints, true);
  NeedPen();
  GetPoints()->SetCount(2);
}

QString TkvLine::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_LINE); }
QString TkvLine::GetClassCaption() const { return QString::fromUtf8(KVG_CLASS_DISPLAY_LINE); }

quint32 TkvLine::GetColor() const { return GetPenColor(); }
void TkvLine::SetColor(quint32 color) { NeedPen()->SetColor(color); }

void TkvLine::SetThickness(float thickness) {
  if (thickness < 0) thickness = 0;
  if (thickness == FThickness) return;
  FThickness = thickness;
  Changed();
}

double TkvLine::GetLength() {
  if (GetPointCount() < 2) return 0;
  return GetPoint(0)->DistanceTo(GetPoint(1));
}

void TkvLine::DoDraw(TkvScene* scene) {
  if (GetPointCount() < 2) return;
  const TPoint3 a = GetPoint(0)->GetPoint();
  const TPoint3 b = GetPoint(1)->GetPoint();
  // opaque whatever the pen's alpha
  scene->SetPenColorOpaque(GetPenColor());
  scene->SetLineStipple(0xFFFF, 1);
  if (FThickness > 0) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double length = std::hypot(dx, dy);
    // a segment of no length is a band without area
    const double k = length > 0 ? FThickness / 2 / length : 0;
    const TPoint3 n(-dy * k, dx * k, 0);
    scene->BeginPrimitive(kvpTriangles);
    for (const TPoint3& p : {a + n, b + n, a - n, b + n, b - n, a - n}) scene->Vertex3D(p.X, p.Y, p.Z);
    scene->EndPrimitive();
    return;
  }
  scene->SetLineWidth(GetPenWidth());
  scene->DrawLine(a, b);
}

void TkvLine::DoAddSnapPoints(TkvCustomCursorSnap* snap) {
  TkvGraphicObject::DoAddSnapPoints(snap);
  if (snap->GetLocked() || GetPointCount() < 2) return;
  snap->Line()->AddLine(GetPoint(0)->GetPoint(), GetPoint(1)->GetPoint());
}

void TkvLine::DoScale(const TPoint3& factors) {
  TkvGraphicObject::DoScale(factors);
  SetThickness(float(FThickness * factors.X));
}

// --- TkvPolyLine

TkvPolyLine::TkvPolyLine(TkvGraphicObject* owner) : TkvGraphicObject(owner) { SetOption(goSnapToPoints, true); }

QString TkvPolyLine::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_POLYLINE); }
QString TkvPolyLine::GetClassCaption() const { return QString::fromUtf8(KVG_CLASS_DISPLAY_POLYLINE); }

quint32 TkvPolyLine::GetColor() const { return GetPenColor(); }
void TkvPolyLine::SetColor(quint32 color) { NeedPen()->SetColor(color); }

void TkvPolyLine::DoDraw(TkvScene* scene) {
  if (GetPointCount() < 2) return;
  scene->SetPenColorOpaque(GetPenColor());
  scene->SetLineWidth(GetPenWidth());
  scene->SetLineStipple(0xFFFF, 1);
  scene->DrawPoints(GetPoints(), HasOption(goClosed));
}

void TkvPolyLine::DoAddSnapPoints(TkvCustomCursorSnap* snap) {
  TkvGraphicObject::DoAddSnapPoints(snap);
  const int count = GetPointCount();
  if (count < 2) return;
  TkvPoints* points = GetPoints();
  TkvSnapLine* line = snap->Line();
  for (int i = 1; i < count && !snap->GetLocked(); ++i)
    line->AddLine(points->GetItem(i - 1)->GetPoint(), points->GetItem(i)->GetPoint());
  if (HasOption(goClosed) && !snap->GetLocked()) line->AddLine(points->GetLast()->GetPoint(), points->GetFirst()->GetPoint());
}
