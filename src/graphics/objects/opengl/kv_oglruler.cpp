/*
 * Draws a ruler of fixed pixel length and labels it with the scene length those pixels cover. Each
 * draw lays the ruler out in window pixels, converts the points to scene coordinates and measures
 * the length there before placing the text, so the label follows the zoom.
 */
#include "graphics/objects/opengl/kv_oglruler.h"

#include <cmath>

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_scene.h"
#include "platform/sysutils.h"

TkvScaleRuler::TkvScaleRuler(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  NeedPen();
  FAnchor.HAlign = 1;
  FAnchor.VAlign = 0;
}

TkvScaleRuler::~TkvScaleRuler() = default;

TkvFont* TkvScaleRuler::GetFont() {
  if (!FFont) {
    FFont = std::make_unique<TkvFont>(this);
    FFont->SetHeight(FontPixels);
  }
  return FFont.get();
}

void TkvScaleRuler::SetSceneLength(double length) {
  // The empty-label test lets a first call with length 0 through, although it equals the initial
  // FSceneLength.
  if (length == FSceneLength && !FLabel.isEmpty()) return;
  FSceneLength = length;
  FLabel = FloatToStrF(length, ffFixed, 6, length < 0.01 ? 4 : 2);
}

void TkvScaleRuler::DoDraw(TkvScene* scene) {
  const double width = scene->GetWidth();
  // With the default margin and length, a scene 800 wide gives x0 = 680 and x1 = 780.
  const double x0 = std::trunc(width - FRightMargin - FLength);
  const double x1 = std::trunc(width - FRightMargin);
  const double y = FTopMargin;
  const double tick = FTickHeight / 2.0;
  // window pixels, y from the top: the ruler, then the two ticks
  TPoint3 points[6] = {{x0, y, 0}, {x1, y, 0}, {x0, y - tick, 0}, {x0, y + tick, 0}, {x1, y - tick, 0}, {x1, y + tick, 0}};
  TPoint3* list[6] = {&points[0], &points[1], &points[2], &points[3], &points[4], &points[5]};
  // Converts in place through the pointers: from here on points holds scene coordinates.
  scene->ScreenToScenePoints(list, 6);
  SetSceneLength(std::fabs(points[1].X - points[0].X));

  scene->ApplyPen(GetPen());
  scene->BeginPrimitive(1);
  for (const TPoint3& p : points) scene->Vertex3DV(&p);
  scene->EndPrimitive();

  // the label keeps its screen size at every zoom
  const double pixelsPerUnit = scene->GetPixelsPerUnitY();
  // Guards the divisions below; the ruler's lines are already drawn, so only the label is left
  // out.
  if (pixelsPerUnit <= 0) return;
  scene->SetFont(GetFont());
  TkvFont* font = scene->GetFont();
  font->SetHeight(float(FontPixels / pixelsPerUnit));
  FAnchor.Box.Set(float(points[0].X), float(points[0].Y), float(points[1].X), float(points[0].Y));
  FAnchor.Compute(font, FLabel);
  const TPoint3 origin(FAnchor.X, FAnchor.Y + 3 / pixelsPerUnit, 0);
  scene->DrawTextAt(&origin, FLabel);
}
