// The scene's view: size, extents, conversions, zoom and redraw scheduling.

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_padding.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneview.h"
#include "platform/sysutils.h"

#include <QMetaObject>
#include <QThread>

#include <cmath>

// --- Size, extents and centre

void TkvScene::SetViewportSize(double width, double height) {
  // An unchanged size returns early, so a pending zoom stays stored until a size really differs.
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  // With either side zero the ratio falls back to 1.0, which avoids a division by zero and keeps
  // FAspect usable as a divisor in ZoomToRect.
  FAspect = width != 0 && height != 0 ? width / height : 1.0;
  if (FPendingZoom) {
    // Taken out of the member first: ZoomToRect stores a new pending zoom while a side is still
    // zero, and that assignment would destroy the corners it is reading by reference.
    const std::unique_ptr<TPendingZoom> zoom = std::move(FPendingZoom);
    ZoomToRect(zoom->A, zoom->B);
  } else {
    UpdateView();
  }
}

void TkvScene::SetExtents(double x, double y, double z) {
  if (x == FExtents.X && y == FExtents.Y && z == FExtents.Z) return;
  // With the aspect kept, the height decides and the given x is dropped: y = 10 at aspect 2 gives
  // x = 20. The limits are then checked against this derived width, and a refused size leaves the
  // view as it was.
  if (FKeepAspect) x = y * FAspect;
  const TPoint3 extents(x, y, z);
  if (!CheckExtents(extents)) return;
  FExtents = extents;
  UpdateView();
}

// The centre stays put, so each margin counts on both sides: an extent of 100 grown by 5 becomes
// 110.
void TkvScene::GrowView(double dx, double dy) { SetExtents2D(FExtents.X + 2 * dx, FExtents.Y + 2 * dy); }

bool TkvScene::CheckExtents(const TPoint3& extents) {
  // a view of no finite size cannot be drawn nor zoomed back from
  if (!std::isfinite(extents.X) || !std::isfinite(extents.Y) || !std::isfinite(extents.Z)) return false;
  // Limits are compared as magnitudes, so their signs are removed in place. A limit of 0 means
  // none: minimum 0 with maximum 50 accepts 3 and refuses 60.
  FMinExtents.Abs();
  FMaxExtents.Abs();
  // Mode 1 checks X and Y, mode 0 also Z; in other modes no limit applies.
  const int axes = FDimensionMode == 1 ? 2 : FDimensionMode == 0 ? 3 : 0;
  const double candidate[3] = {extents.X, extents.Y, extents.Z};
  const double minimum[3] = {FMinExtents.X, FMinExtents.Y, FMinExtents.Z};
  const double maximum[3] = {FMaxExtents.X, FMaxExtents.Y, FMaxExtents.Z};
  for (int i = 0; i < axes; ++i) {
    if (minimum[i] != 0 && minimum[i] > candidate[i]) return false;
    if (maximum[i] != 0 && maximum[i] < candidate[i]) return false;
  }
  return true;
}

void TkvScene::SetCenterPoint(const TkvPoint* point) {
  if (!point || point == FCenter.get()) return;
  FCenter->Assign(point);
}

void TkvScene::SetView(TkvSceneView* view) {
  if (view && view == FView) return;
  if (FView) {
    // The old view is unlinked from both ends before another is chosen, so it keeps no pointer to
    // this scene.
    FView->FScene = nullptr;
    FView = nullptr;
  }
  // During destruction the call only detaches; going on would create or attach a view to a dying
  // scene.
  if (FDestroying) return;
  if (!view) {
    // Null selects the scene's own view, created on first need and reused afterwards.
    if (!FOwnView) {
      FOwnView = CreateView();
      FOwnView->FOwnerScene = this;
    }
    view = FOwnView;
  }
  // A view serves one scene at a time, so it leaves its previous one before the link is
  // overwritten.
  if (view->FScene && view->FScene != this) view->SetScene(nullptr);
  view->FScene = this;
  FView = view;
  UpdateView();
}

void TkvScene::ComputeScale(double extentX, double extentY) {
  // 800 pixels over an extent of 200 give 4 pixels per unit and 0.25 units per pixel. A zero
  // extent leaves that axis's factors unchanged.
  if (extentX != 0) {
    FPixelsPerUnitX = FWidth / extentX;
    FUnitsPerPixelX = 1 / FPixelsPerUnitX;
  }
  if (extentY != 0) {
    FPixelsPerUnitY = FHeight / extentY;
    FUnitsPerPixelY = 1 / FPixelsPerUnitY;
  }
}

void TkvScene::RecomputeScale() {
  // The factors of 1.0 remain when there is no size yet, so PixelsToSceneXY has a nonzero divisor.
  FPixelsPerUnitX = FPixelsPerUnitY = FUnitsPerPixelX = FUnitsPerPixelY = 1.0;
  if (FWidth == 0 || FHeight == 0 || FExtents.IsZero()) return;
  // This first estimate is needed because ScreenToScene below already multiplies by the units per
  // pixel.
  ComputeScale(FExtents.X, FExtents.Y);
  // again through the window corners: 3D scenes convert differently
  TPoint3 a(0, 0, 0), b(FWidth, FHeight, 0);
  TPoint3* corners[2] = {&a, &b};
  ScreenToScene(corners, 2);
  ComputeScale(std::fabs(b.X - a.X), std::fabs(b.Y - a.Y));
}

void TkvScene::UpdateView() {
  if (!IsReady()) return;
  if (FKeepAspect) FExtents.X = FExtents.Y * FAspect;
  const TPoint3 centre = FCenter ? FCenter->GetPoint() : TPoint3();
  // Centre 50 with extent 20 shows 40 to 60. The box is set before the scale is recomputed, since
  // ScreenToScene adds FVisibleMin.
  FVisibleMin = centre - FExtents / 2;
  FVisibleMax = centre + FExtents / 2;
  if (FView) FView->UpdateProjection();
  DoViewChanged();
  RecomputeScale();
  UpdateCursor();
  // Forgets an earlier posted request; otherwise Redraw would return without invalidating the
  // window for the new view.
  FInvalidatePosted = false;
  Redraw(false);
}

// --- Conversions

void TkvScene::ScreenToScene(TPoint3* const* points, int count) {
  for (int i = 0; i < count; ++i) {
    TPoint3* p = points[i];
    if (!p) continue;
    p->X = p->X * FUnitsPerPixelX + FVisibleMin.X;
    // Window y runs downwards and scene y upwards, so y is flipped: in a window 600 high at 0.5
    // units per pixel, y = 100 lies 250 above the lower edge. Z is left as given.
    p->Y = (FHeight - p->Y) * FUnitsPerPixelY + FVisibleMin.Y;
  }
}

void TkvScene::ScreenToScene(TPoint3& point) {
  TPoint3* p = &point;
  ScreenToScene(&p, 1);
}

TPoint3 TkvScene::ScreenToScenePoint(int x, int y) {
  TPoint3 p(x, y, 0);
  ScreenToScene(p);
  return p;
}

void TkvScene::PixelsToSceneXY(double& dx, double& dy) const {
  // Converts distances, not positions: no offset or flip, so 8 pixels at 4 per unit are 2 units.
  dx /= FPixelsPerUnitX;
  dy /= FPixelsPerUnitY;
}

TSize2 TkvScene::PixelsToSceneSize(const TSize2& pixels) const {
  TSize2 size = pixels;
  PixelsToSceneXY(size.CX, size.CY);
  return size;
}

// --- Zoom

void TkvScene::ZoomToRect(const TPoint3& a, const TPoint3& b) {
  TPoint3 size = b - a;
  size.Abs();
  if (size.IsZero()) return;
  // Without a window size the aspect is unknown, so the corners are kept for SetViewportSize to
  // repeat the zoom; a later call replaces them. Extents and centre are still set now.
  if (FWidth == 0 || FHeight == 0) FPendingZoom = std::make_unique<TPendingZoom>(TPendingZoom{a, b});
  // the middle of the two corners, whichever way round they are given
  const TPoint3 centre = (a + b) / 2;
  BeginUpdate();
  try {
    // Makes a wide rectangle fit: 400 by 100 at aspect 2 becomes 200 high, from which SetExtents
    // gets the width 400 back. A narrow one needs no change, as SetExtents widens it.
    if (FKeepAspect && FWidth != 0 && FHeight != 0 && size.X > size.Y * FAspect) size.Y = size.X / FAspect;
    SetExtents(size.X, size.Y, size.Z);
    FCenter->SetPoint(centre);
  } catch (...) {
    // The count must drop on failure too, or every later Redraw would only be marked pending.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvScene::ZoomToObject(TkvGraphicObject* object) {
  if (!object) return;
  TPoint3 min, max;
  if (!object->GetExtent(min, max, false)) return;
  const TkvPadding3& m = *FZoomMargins;
  TPoint3 unit(1, 1, 1);
  if (m.GetMode() == 1) {
    // In mode 1 margins are hundredths of the object's size: 10 on a width of 50 adds 5. In mode 0
    // they are scene units.
    unit = max - min;
    unit.Abs();
    unit = unit / 100;
  } else if (m.GetMode() != 0) {
    throw Exception(QString::fromUtf8(KVG_ERR_INVALID_ARGUMENT));
  }
  min.X -= m.GetLeft() * unit.X;
  max.X += m.GetRight() * unit.X;
  min.Y -= m.GetBottom() * unit.Y;
  max.Y += m.GetTop() * unit.Y;
  min.Z -= m.GetBack() * unit.Z;
  max.Z += m.GetFront() * unit.Z;
  ZoomToRect(min, max);
}

// --- Redraw

void TkvScene::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  // Only the outermost EndUpdate draws, once for all requests made meanwhile.
  if (FUpdateCount == 0 && FRedrawPending) Redraw(false);
}

void TkvScene::Redraw(bool force) {
  if (QThread::currentThread() != thread()) {
    // only the scene's thread draws; the request waits for its event loop
    QMetaObject::invokeMethod(this, [this, force] { Redraw(force); }, Qt::QueuedConnection);
    return;
  }
  // A request made while painting is dropped, not remembered, which stops recursion.
  if (!IsReady() || FPainting) return;
  // Even a forced request waits here, and EndUpdate later repeats it unforced.
  if (FUpdateCount > 0) {
    FRedrawPending = true;
    return;
  }
  if (force || !FWindowHandle) {
    PaintNow();
    return;
  }
  // Requests are merged until PaintNow or UpdateView clears the flag.
  if (FInvalidatePosted) return;
  FInvalidatePosted = true;
  FWindowHandle->InvalidateScene();
}

void TkvScene::PaintNow() {
  FObjectsDrawn = 0;
  FRedrawPending = false;
  FInvalidatePosted = false;
  FPainting = true;
  try {
    const qint64 t0 = GetTickMs();
    if (FStatsStart < 0) FStatsStart = t0;
    ++FPaintCount;
    if (FView) FView->BeforePaint();
    Paint();
    const qint64 t1 = GetTickMs();
    FPaintTotalMs += t1 - t0;
    if (t1 - FStatsStart >= 1000) {
      const float average = float(FPaintTotalMs) / float(FPaintCount);
      // The rate comes from time spent painting, not elapsed time: 20 paints taking 400 ms average
      // 20 ms, giving 50.
      FPaintRate = average == 0 ? 1000.0f : 1000.0f / average;
      FStatsStart = t1;
      FPaintCount = 0;
      FPaintTotalMs = 0;
    }
  } catch (...) {
    // Left set, this flag would make Redraw ignore all further requests.
    FPainting = false;
    throw;
  }
  FPainting = false;
}
