#include "graphics/objects/kv_textobjects.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scene.h"

#include <algorithm>
#include <cmath>

// --- TkvCustomText

void TkvCustomText::SetText(const QString& text) {
  if (text == FText) return;
  FText = text;
  Changed();
}

// --- TkvMultiLineText

QString TkvMultiLineText::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_MULTILINE_TEXT); }
QString TkvMultiLineText::GetClassCaption() const { return QString::fromUtf8(KVG_CLASS_DISPLAY_MULTILINE_TEXT); }

void TkvMultiLineText::SetFrame(const TPoint3& a, const TPoint3& b) {
  KvInUpdate(*this, [&] {
    NeedPosition()->SetPoint(TPoint3(std::min(a.X, b.X), std::max(a.Y, b.Y), a.Z));
    const double width = std::fabs(b.X - a.X);
    const double height = std::fabs(b.Y - a.Y);
    if (width == FWidth && height == FHeight) return;
    FWidth = width;
    FHeight = height;
    GeometryChanged();
  });
}

bool TkvMultiLineText::CalcPointsBounds(TkvBounds& bounds) {
  if (FWidth == 0 && FHeight == 0) return false;
  bounds.Add(TPoint3(0, -FHeight, 0));
  bounds.Add(TPoint3(FWidth, 0, 0));
  return true;
}

void TkvMultiLineText::DoDraw(TkvScene* scene) {
  // the frame stands in for the text until texts are laid out
  if (FWidth == 0 || FHeight == 0) return;
  scene->SetPenColorOpaque(GetPenColor());
  scene->SetLineWidth(1);
  scene->SetLineStipple(0x3333, 1);
  scene->DrawRect(TRect2{0, 0, FWidth, -FHeight});
  scene->SetLineStipple(0xFFFF, 1);
}
