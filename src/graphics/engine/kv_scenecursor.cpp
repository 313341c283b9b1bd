/*
 * Places a cross at the mouse point, moved to a snap point if the scene finds one. SetMousePos
 * stores the point, UpdateCursor turns it into scene position and size, and DrawCursor uses both.
 */
#include "graphics/engine/kv_scenecursor.h"

#include "graphics/engine/kv_scene.h"
#include "platform/sysutils.h"

TkvSceneCursor::TkvSceneCursor(TkvScene* owner) : FScene(owner) {
  if (!owner) throw Exception(QStringLiteral("Курсор должен быть связан со сценой."));
  owner->CursorCreated(this);
}

TkvSceneCursor::~TkvSceneCursor() { FScene->CursorDestroyed(this); }

void TkvSceneCursor::SetMousePos(const QPoint& windowPoint) {
  // The first point always passes: without FHasMousePos, a first point equal to the default (0, 0)
  // would be ignored.
  if (FHasMousePos && windowPoint == FMousePos) return;
  FHasMousePos = true;
  FMousePos = windowPoint;
  UpdateCursor();
  FScene->Redraw(false);
}

void TkvSceneCursor::UpdateCursor() {
  FSize = FScene->PixelsToSceneSize(TSize2(FWidth, FHeight));
  FPosition = FScene->ScreenToScenePoint(FMousePos.x(), FMousePos.y());
  // The snap works on a copy, so a failed one leaves the plain position.
  TPoint3 snapped = FPosition;
  if (FScene->SnapCursor(snapped)) FPosition = snapped;
}

void TkvSceneCursor::DrawCursor() {
  if (!FVisible || !FEnabled || !FHasMousePos) return;
  const double hw = FSize.CX / 2, hh = FSize.CY / 2;  // the cross spans the whole size
  const TPoint3& p = FPosition;
  FScene->SetLineStipple(0xFFFF, 1);
  FScene->SetPenColorOpaque(0);
  FScene->SetLineWidth(1.0);
  FScene->DrawLine(TPoint3(p.X - hw, p.Y, 0), TPoint3(p.X + hw, p.Y, 0));
  FScene->DrawLine(TPoint3(p.X, p.Y - hh, 0), TPoint3(p.X, p.Y + hh, 0));
}
