// How the plan graphics look: the kinds' own drawing, their symbols and the floor legend.

#include "models/field/drawing/kv_polgraphic2d.h"

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_hatching.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"

#include <cmath>

// Draws a flag in the x-y plane at the point's own z. The pole has height a, and a quarter of b is
// the unit for the rest: the base line reaches one unit to each side and the cloth three units to
// the right over the upper half of the pole. With a = b = 8 the base spans x-2 to x+2, the pole
// ends at y+8 and the cloth covers x to x+6 and y+4 to y+8. A zero in either size draws nothing.
void KvPolDrawFirePoint(TkvScene* scene, const TPoint3& point, double a, double b) {
  if (!scene || a == 0 || b == 0) return;
  const double q = b / 4;
  const double x = point.X, y = point.Y, z = point.Z;
  scene->SetPenColorOpaque(255);
  scene->SetBrushColorOpaque(255);
  scene->SetLineStipple(0xFFFF, 1);
  scene->DrawLine(TPoint3(x - q, y, z), TPoint3(x + q, y, z));
  scene->DrawLine(point, TPoint3(x, y + a, z));
  scene->BeginPrimitive(kvpPolygon);
  scene->Vertex3D(x, y + a, z);
  scene->Vertex3D(x + 3 * q, y + a, z);
  scene->Vertex3D(x + 3 * q, y + a / 2, z);
  scene->Vertex3D(x, y + a / 2, z);
  scene->EndPrimitive();
}

void KvPolDrawVentilationSign(TkvScene* scene, const TPoint3& centre, bool supply, bool faceDown, double size) {
  if (!scene) return;
  const quint32 color = supply ? 0x8000 : 255;
  scene->SetPenColorOpaque(color);
  scene->DrawCircle(centre, color, KvClNone, float(size));
  // The mark depends on both flags together: supply facing up, or non-supply facing down, gets a
  // small inner circle a quarter of the size; the two other combinations get a cross.
  if (supply != faceDown) {
    scene->DrawCircle(centre, color, KvClNone, float(size / 4));
    return;
  }
  const auto at = [&](double degrees) {
    const double a = degrees * M_PI / 180;
    return TPoint3(centre.X + size * std::cos(a), centre.Y + size * std::sin(a), centre.Z);
  };
  // Angles 180 degrees apart make each line a full diameter through the centre, so the cross ends
  // on the circle.
  scene->DrawLine(at(45), at(225));
  scene->DrawLine(at(135), at(315));
}

// ---------------------------------------------------------------- hatched outlines

void TkvPolHatchedPolyLine::DoDraw(TkvScene* scene) {
  if (GetPointCount() < 2) return;
  const bool blending = BeginTranslucent(scene);
  if (scene->GetMonochrome()) {
    // In monochrome a plain fill stands in for the hatching, so the whole inside is covered and
    // not just the hatch lines.
    if (GetBrush() && GetBrush()->GetEnabled()) DrawFill(scene);
  } else if (FHatching && FHatching->GetVisible()) {
    const bool dashed = GetSelected();
    // The dashes apply to the hatching alone; the solid pattern is put back afterwards so that the
    // outline and later objects are not drawn dashed.
    if (dashed) scene->SetLineStipple(0x0F0F, 1);
    FHatching->Draw(scene);
    if (dashed) scene->SetLineStipple(0xFFFF, 1);
  }
  if (GetPen() && GetPen()->GetEnabled()) DrawOutline(scene);
  if (blending) scene->SetBlending(false);
}

void TkvPolFirePlaneGraphic::DoDraw(TkvScene* scene) {
  // The base returns early for fewer than two points, but only from itself, so the fire point is
  // still drawn then.
  TkvPolHatchedPolyLine::DoDraw(scene);
  if (auto* plane = dynamic_cast<TkvPolFirePlane*>(GetDBGItem()))
    KvPolDrawFirePoint(scene, plane->FirePoint, FFirePointScale, FFirePointScale);
}

void TkvPolHorisontalVentilationGraphic::DoDraw(TkvScene* scene) {
  TkvPolHatchedPolyLine::DoDraw(scene);
  auto* ventilation = dynamic_cast<TkvPolVentilation*>(GetDBGItem());
  TkvBounds bounds;
  if (!ventilation || !CalcPointsBounds(bounds)) return;
  // Type 1 counts as supply and any other type as not; operating face 0 counts as facing down. The
  // sign sits at the centre of the points' bounds, so it follows the outline when vertices move.
  KvPolDrawVentilationSign(scene, bounds.Center(), ventilation->GetTypeID() == 1, ventilation->GetOperatingFace() == 0,
                           FSignScale);
}

void TkvPolVerticalVentilationGraphic::DoDraw(TkvScene* scene) {
  // The arrows are rebuilt on every draw, before the base class draws.
  BuildArrows();
  TkvPolCustomPolyLine::DoDraw(scene);
}

// ---------------------------------------------------------------- detectors

void TkvPolSensorGraphic::DoDraw(TkvScene* scene) {
  auto* sensor = dynamic_cast<TkvPolSensor*>(GetDBGItem());
  if (!sensor || GetPointCount() < 1) return;
  const TPoint3 p = GetPoint(0)->GetPoint();
  const double r = SymbolHalfSize;
  const bool picking = scene->GetMonochrome();
  const quint32 pen = GetPenColor();
  scene->SetPenColorOpaque(pen);
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(2);
  const auto square = [&](double h, qint32 kind) {
    scene->BeginPrimitive(kind);
    scene->Vertex3D(p.X - h, p.Y - h, p.Z);
    scene->Vertex3D(p.X + h, p.Y - h, p.Z);
    scene->Vertex3D(p.X + h, p.Y + h, p.Z);
    scene->Vertex3D(p.X - h, p.Y + h, p.Z);
    scene->EndPrimitive();
  };
  if (sensor->IsHeatSensor()) {
    // While picking, circle and square are filled so that a hit inside the symbol counts;
    // otherwise just the outline is drawn.
    scene->DrawCircle(p, pen, picking ? 0 : KvClNone, float(r));
  } else if (picking) {
    scene->SetBrushColorOpaque(0);
    square(r, kvpQuads);
  } else {
    square(r, kvpLineLoop);
  }
  // Width goes back to 1 before the early return, so the thicker line does not leak into the next
  // object.
  scene->SetLineWidth(1);
  if (!GetSelected()) return;
  scene->SetPenColorOpaque(0xFF0000);
  // The selection frame stands four pixels outside the symbol at any zoom, because the gap is
  // converted from pixels to scene units.
  square(r + scene->PixelsToScene(4), kvpLineLoop);
}

// ---------------------------------------------------------------- TkvPolMapLayersInfo

void TkvPolMapLayersInfo::DoDraw(TkvScene* scene) {
  auto* map = dynamic_cast<TkvPolMap*>(FMap);
  TkvPolLayer* floor = map ? map->GetCurrentFloor() : nullptr;
  if (!floor) return;
  TkvFont* font = scene->GetFont();
  const auto write = [&](int x, int y, float pixels, quint32 color, const QString& text) {
    // Height and position are given in pixels and converted on each draw, which keeps the legend
    // at one size and place while the view zooms or pans.
    font->SetHeight(float(scene->PixelsToScene(pixels)));
    font->SetColor(qint32(color));
    const TPoint3 at = scene->ScreenToScenePoint(x, y);
    scene->DrawTextAt(&at, text);
  };
  write(10, 15, 12, 0xFF0000, floor->GetDisplayName());
  // The drawn floors follow below the title in steps of 10 pixels: the first at y 27, the second
  // at 37, the third at 47.
  int y = 27;
  for (TkvPolLayer* drawn : floor->GetDrawnFloors()) {
    write(20, y, 10, 0, drawn->GetDisplayName());
    y += 10;
  }
}
