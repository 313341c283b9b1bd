/*
 * Draws a legend box with a title and one row per visible item, each a symbol beside its caption,
 * and lets the user resize it by a corner handle. Row height is the leading value: drawing derives
 * the total height from it and the number of visible items, while setting a size works backwards
 * to a new row height. Items report their changes to the legend through their collection. The size
 * handle notes the size at drag start, works out a new one during the drag and applies it in a
 * separate step.
 */
#include "graphics/objects/kv_legend.h"

#include "platform/sysutils.h"
#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_fontdata.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"

#include <cmath>

const char* const KvLegendErrNoLegend = "Коллекция не принадлежит легенде.";

// --- TkvLegendItem

TkvLegend* TkvLegendItem::GetLegend() const {
  // An item in no collection, or in one of another kind, has no legend; its setters then store the
  // value and notify nobody.
  auto* items = dynamic_cast<TkvLegendItems*>(Collection());
  return items ? items->GetLegend() : nullptr;
}

void TkvLegendItem::SetCaption(const QString& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  if (TkvLegend* legend = GetLegend()) legend->Changed();
}

void TkvLegendItem::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  if (TkvLegend* legend = GetLegend()) legend->Changed();
}

void TkvLegendItem::DrawSymbol(TkvScene* scene, const TRect2& rect) {
  if (TkvLegend* legend = GetLegend()) legend->DrawItemSymbol(this, scene, rect);
}

// --- TkvLegendItems

TkvLegendItems::TkvLegendItems(TkvLegend* legend) : FLegend(legend) {
  if (!legend) throw Exception(QString::fromUtf8(KvLegendErrNoLegend));
}

TkvLegendItem* TkvLegendItems::AddItem(const QString& caption, qint32 tag) {
  TkvLegendItem* item = Add();
  item->SetCaption(caption);
  // Tag is a plain assignment and does not notify the legend, unlike the caption before it.
  item->Tag = tag;
  return item;
}

int TkvLegendItems::VisibleCount() const {
  int count = 0;
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->GetVisible()) ++count;
  return count;
}

// --- TkvLegend

TkvLegend::TkvLegend(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  SetOption(goClosed, true);
  NeedPen()->SetColor(0);
  NeedBrush()->SetColor(0xFFFFFF);
  GetPoints()->SetCount(4);
  FItems = std::make_unique<TkvLegendItems>(this);
}

TkvLegend::~TkvLegend() {
  // Runs first, while the items and the font still exist.
  EnsureDestroyed();
  FItems.reset();
  FFont.reset();
}

TkvFont* TkvLegend::GetFont() {
  if (!FFont) FFont = std::make_unique<TkvFont>(this);
  // The height is set again on each call, so a font made earlier still follows the current row
  // height.
  FFont->SetHeight(GetFontHeight());
  return FFont.get();
}

void TkvLegend::SetDisplayMode(qint32 mode) {
  if (mode == FDisplayMode) return;
  FDisplayMode = mode;
  Changed();
}

void TkvLegend::SetWidth(double width) {
  if (width == FWidth) return;
  FWidth = width;
  Changed();
}

void TkvLegend::SetRowHeight(double height) {
  if (height == FRowHeight) return;
  FRowHeight = height;
  if (FFont) FFont->SetHeight(GetFontHeight());
  Changed();
}

void TkvLegend::SetSize(double width, double height) {
  // A width or height of zero or less is ignored as a whole, so neither value changes.
  if ((width == FWidth && height == FHeight) || width <= 0 || height <= 0) return;
  FWidth = width;
  if (height != FHeight) {
    FHeight = height;
    const int rows = std::max(1, FItems->VisibleCount());
    // Inverse of the height formula in DoDraw. If RowsFactor gives 5, a height of 100 makes rows
    // of 20, and the next drawing gets 5 * 20 = 100 again. Both places must count at least one
    // row, or the box would jump in size.
    FRowHeight = height / RowsFactor(rows);
    if (FFont) FFont->SetHeight(GetFontHeight());
  }
  Changed();
}

// FHeight is refreshed by drawing, so after a change of row height or items the corner is out of
// date until the next DoDraw.
TPoint3 TkvLegend::GetSizeCorner() { return GetPosition()->GetPoint() + TPoint3(FWidth, FHeight, 0); }

void TkvLegend::DrawTextInRect(TkvScene* scene, const TRect2& rect, const QString& text) {
  scene->SetFont(GetFont());
  TkvTextAnchor anchor;
  anchor.HAlign = 0;
  anchor.VAlign = 2;
  anchor.Box.Set(float(rect.X1), float(rect.Y1), float(rect.X2), float(rect.Y2));
  anchor.Compute(scene->GetFont(), text);
  // Cuts off text that is wider or taller than its cell; the clip is lifted again below so that it
  // does not affect later drawing.
  scene->SetClipRect(rect);
  const TPoint3 at(anchor.X, anchor.Y, 0);
  scene->DrawTextAt(&at, text);
  scene->ResetClip();
}

void TkvLegend::DoDraw(TkvScene* scene) {
  if (FWidth == 0) return;
  const double rh = FRowHeight;
  const int rows = FItems->VisibleCount();
  // An empty legend still keeps one row, which holds EmptyText.
  const double h = RowsFactor(std::max(1, rows)) * rh;
  FHeight = h;
  // the corners follow the size; an unchanged size notifies nothing
  GetPoints()->SetSize(FWidth, h);
  if (h == 0) return;
  scene->SetLineWidth(1.0);
  GetFont()->SetColor(0);
  scene->SetLineStipple(0xFFFF, 1);
  const TRect2 box(0, 0, FWidth, h);
  scene->SetBrush(GetBrush());
  scene->FillRect(box);
  // A selected legend gets its highlight frame at the very end instead, on top of the contents.
  if (!GetSelected()) {
    scene->SetPenColorOpaque(0);
    scene->DrawRect(box);
  }
  // Y grows upwards here: Y1 is the top edge and Y2 the bottom, so moving down a row means
  // subtracting rh.
  TRect2 r(rh * Margins.X1, h - rh * Margins.Y1, FWidth - rh * Margins.X2, rh * Margins.Y2);
  DrawTextInRect(scene, TRect2(r.X1, r.Y1, r.X2, r.Y1 - rh), Title);
  // The title has used the first row, so the framed area for the items starts one row lower.
  r.Y1 -= rh;
  scene->SetPenColorOpaque(0);
  scene->DrawRect(r);
  r.X1 += rh * Padding.X1;
  r.X2 -= rh * Padding.X2;
  r.Y1 -= rh * Padding.Y1;
  r.Y2 += rh * Padding.Y2;
  const double sw = std::fabs(r.X2 - r.X1) * SymbolShare;
  const double gap = rh * 0.1;
  // The symbol is inset by a tenth of a row above and below. With rh = 10 and the top at 50, it
  // spans 49 down to 41, and the caption starts 1 to its right.
  TRect2 s(r.X1, r.Y1 - gap, r.X1 + sw, r.Y1 - (rh - gap));
  TRect2 u(s.X2 + gap, r.Y1, r.X2, r.Y1 - rh);
  if (rows == 0) {
    GetFont()->SetColor(qint32(EmptyTextColor));
    DrawTextInRect(scene, u, EmptyText);
  } else {
    GetFont()->SetColor(0);
    for (int i = 0; i < FItems->Count(); ++i) {
      TkvLegendItem* item = FItems->GetItem(i);
      // Skipped before the cells move down, so a hidden item leaves no blank row.
      if (!item->GetVisible()) continue;
      item->DrawSymbol(scene, s);
      DrawTextInRect(scene, u, item->GetCaption());
      for (TRect2* q : {&s, &u}) {
        q->Y1 -= rh;
        q->Y2 -= rh;
      }
    }
  }
  if (GetSelected()) scene->DrawHighlightRect(box);
}

void TkvLegend::DoScale(const TPoint3& factors) {
  // Position and size change inside one update block. A zero or negative X or Y factor still moves
  // the position, but SetSize then leaves the size as it was.
  KvInUpdate(*this, [&] {
    const TPoint3 p = GetPosition()->GetPoint();
    GetPosition()->SetPoint(TPoint3(p.X * factors.X, p.Y * factors.Y, p.Z * factors.Z));
    SetSize(FWidth * factors.X, FHeight * factors.Y);
  });
}

void TkvLegend::CreateHandles(TKvHandleContainer* container) {
  auto* handle = KvNewGraphic<TKvPointHandle>(container);
  handle->SetGraphic(this);
  handle->SetFollowCursor(true);
  // This handle works on the legend's own position point, whereas the size handle below gets a
  // position of its own, placed at the corner.
  handle->SetPoint(GetPosition());
  auto* size = KvNewGraphic<TKvLegendSizeHandle>(container);
  size->SetGraphic(this);
  size->SetBoundPoint(GetPoints()->GetItem(2));
  size->GetPosition()->SetPoint(GetSizeCorner());
}

// --- TKvLegendSizeHandle

TKvLegendSizeHandle::TKvLegendSizeHandle(TKvHandleContainer* container) : TKvGraphicHandle(container) {
  GetPosition();
  SetFollowCursor(true);
  SetMarkerWhileCaptured(false);
}

void TKvLegendSizeHandle::ApplyTranslation(TkvScene* scene, double x, double y, double z) {
  TKvGraphicHandle::ApplyTranslation(scene, x, y, z);
  auto* legend = dynamic_cast<TkvLegend*>(GetGraphic());
  if (!legend) return;
  FLegend = legend;
  const TPoint3 corner = legend->GetSizeCorner();
  // The corner is copied in again here, so the handle follows a legend resized by other means.
  // Notification is off because this is only a refresh, not a move by the user.
  GetPosition()->SetXYZNotify(false, corner.X, corner.Y, corner.Z);
}

void TKvLegendSizeHandle::DoDragStart() {
  CheckGraphic();
  auto* legend = dynamic_cast<TkvLegend*>(GetGraphic());
  // Null when the graphic is not a legend; the later drag steps test for this and do nothing.
  FLegend = legend;
  if (legend) FStartSize = TSize2(legend->GetWidth(), legend->GetHeight());
}

void TKvLegendSizeHandle::DoDrag(const TPoint3& point) {
  auto* legend = static_cast<TkvLegend*>(FLegend.Get());
  if (!legend) return;
  const TPoint3 origin = legend->GetPosition()->GetPoint();
  // Only notes the size; the legend itself is not touched yet. With the origin at (10, 10) and the
  // pointer at (60, 40), the size is 50 by 30.
  FNewSize = TSize2(point.X - origin.X, point.Y - origin.Y);
}

void TKvLegendSizeHandle::ApplyPosition(const TPoint3& /*point*/) {
  // Uses the size from the last DoDrag, not the point passed in. If the pointer was dragged left
  // of or below the origin, SetSize refuses the size and the legend keeps its current one.
  if (auto* legend = static_cast<TkvLegend*>(FLegend.Get())) legend->SetSize(FNewSize.CX, FNewSize.CY);
}

void TKvLegendSizeHandle::MoveHandleTo(const TPoint3& /*point*/) {
  auto* legend = static_cast<TkvLegend*>(FLegend.Get());
  if (!legend) return;
  // Ignores the point and puts back the size noted by DoDragStart, so that step must have run
  // before.
  KvInUpdate(*legend, [&] { legend->SetSize(FStartSize.CX, FStartSize.CY); });
}
