/*
 * Builds and tears down the base drawing scene, binds it to a surface, and turns shapes, text and
 * object trees into the primitive calls that derived scenes supply. A paint enters at Paint;
 * DrawContent draws the model, then the scene's own tools over it, with the parameter stack reset
 * before and after, and the cursor last. Pixel picking walks the object tree the other way, last
 * child first, with monochrome colours switched on. The selection, selector, cursor and views are
 * tied to the scene by pointers on both sides, so replacing or deleting one follows a fixed order.
 * A surface taken from a window is handed back before the surface or the window changes.
 */
#include "graphics/engine/kv_scene.h"

#include "graphics/engine/kv_cursorsnap.h"

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_padding.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_sceneinput.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/engine/kv_scenesettings.h"
#include "graphics/engine/kv_sceneview.h"
#include "platform/sysutils.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

[[noreturn]] void RaiseSceneNotImplemented() { throw Exception(QString::fromUtf8(KvgErrMethodNotImplemented)); }

// A hatch finer than this many segments is a solid fill on any screen; the cap keeps a
// tiny step against a huge rectangle from drawing (or looping) for ever.
constexpr int KvHatchMaxSegments = 10000;
// Ring points of an ellipse, however large it is on the screen.
constexpr int KvEllipseMaxPoints = 500;
constexpr float KvTwoPiF = 6.2831855f;

class TkvScreenSurface : public TkvDrawSurface {};

}  // namespace

// --- Surfaces

double TkvDrawSurface::LogicalDpiY() const { return ScreenPixelsPerInchY(); }

TkvDrawSurface* KvScreenSurface() {
  // One shared instance, made on the first call and kept until the program ends, so callers must
  // not delete it. SetDC compares addresses, and binding the screen twice therefore does nothing.
  static TkvScreenSurface screen;
  return &screen;
}

QSurfaceFormat KvSceneSurfaceFormat(bool toBitmap) {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  // The compatibility profile keeps the older fixed-function OpenGL calls available next to the
  // newer ones.
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(32);
  format.setStencilBufferSize(8);
  format.setSwapBehavior(toBitmap ? QSurfaceFormat::SingleBuffer : QSurfaceFormat::DoubleBuffer);
  return format;
}

bool SetupPixelFormat(const QSurfaceFormat& format, bool toBitmap) {
  if (format.renderableType() == QSurfaceFormat::OpenGLES || format.renderableType() == QSurfaceFormat::OpenVG)
    return false;
  // Qt reports a size that was never set as -1, so a default-constructed format is refused here.
  if (format.redBufferSize() < 8 || format.greenBufferSize() < 8 || format.blueBufferSize() < 8) return false;
  // 32 bits of depth are asked for; platforms that offer fewer still draw plans correctly
  if (format.depthBufferSize() < 16 || format.stencilBufferSize() < 8) return false;
  // Only an explicit single buffer is refused for a window; a format that leaves the swap
  // behaviour at its default passes.
  if (!toBitmap && format.swapBehavior() == QSurfaceFormat::SingleBuffer) return false;
  return true;
}

// --- Construction

TkvScene::TkvScene(QObject* owner) : QObject(owner) {
  FDrawParams = new TkvDrawParamsStack(this, this);
  // Virtual calls made from the constructor reach the versions of this class, so an override of
  // CreateView or CreateContext in a derived scene does not run here.
  FOwnView = CreateView();
  FOwnView->FOwnerScene = this;
  FOwnView->FScene = this;
  FView = FOwnView;
  FZoomMargins = std::make_unique<TkvPadding3>(2.5, 2.5, 2.5);
  FZoomMargins->SetMode(1);
  // the screen stays recorded as the surface until a window or another surface comes
  SetDC(KvScreenSurface());
  // Millimetre line widths are scaled with this: a screen of 96 pixels per inch gives 96 / 25.4,
  // about 3.78 pixels per millimetre.
  FPixelsPerMM = float(KvScreenSurface()->LogicalDpiY() / 25.4);
  FSettings = new TkvSceneSettings(this);
  FCenter = std::make_unique<TkvScenePoint>(this);
  FOverlayRoot = KvNewGraphic<TkvGraphicObject>();
  FOverlayRoot->SetScene(this);
  FExtents = TPoint3(20, 20, 20);
  FClock.start();
  FSelection = new TkvSceneSelection(this);
  FInput = new TkvSceneInput(this);
  new TkvSceneCursor(this);
  FHandles = new TKvHandleContainer(this);
  FCursorSnap = new TkvCursorSnap(this);
}

TkvScene::~TkvScene() {
  // Set before anything is taken apart: SelectionDestroyed and GetSelector check it and then make
  // no replacement for a part that is going away.
  FDestroying = true;
  // the pieces below may ask for a redraw; the derived scene that paints is gone
  ++FUpdateCount;
  // a drawing that outlives the scene keeps no selected flag nobody lists
  if (FSelection) FSelection->Clear();
  SetSelector(nullptr);
  delete FSelection;
  FSelection = nullptr;
  delete FCursor;
  // The scene's own view is cut loose on both sides before it is deleted, so neither can reach the
  // other through these pointers while the view's destructor runs.
  if (TkvSceneView* own = FOwnView) {
    FOwnView = nullptr;
    if (FView == own) FView = nullptr;
    own->FScene = nullptr;
    own->FOwnerScene = nullptr;
    delete own;
  }
  // A view still set at this point is not the scene's own, so it is only detached and stays alive.
  if (FView) {
    FView->FScene = nullptr;
    FView = nullptr;
  }
  DestroyOwnedHandlers();
  FInput = nullptr;
  FHandles = nullptr;
  // after the handles, which may still be its clients
  delete FCursorSnap;
  FCursorSnap = nullptr;
  // Hands a window's surface back through SetDC while the handle is still known. Without a window
  // it returns at once, which is why FDC, possibly still the shared screen, is cleared separately.
  SetWindowHandle(nullptr);
  FDC = nullptr;
  // The drawing is not deleted with the scene. It is unbound only if it still names this scene,
  // since another scene may have taken it over.
  if (FModel && FModel->GetScene() == this) FModel->SetScene(nullptr);
  FModel = nullptr;
  TkvGraphicObject::Free(FOverlayRoot);
  FOverlayRoot = nullptr;
}

TkvSceneView* TkvScene::CreateView() { return new TkvSceneView(this); }

// Without a handler the flag stays as the caller set it. HitWalk passes true, so an object can be
// picked unless a handler or an override refuses it.
void TkvScene::CanSelectObject(TkvGraphicObject* object, bool& allow) {
  if (FOnCanSelect) FOnCanSelect(this, object, allow);
}

void TkvScene::Paint() {
  DrawContent();
  if (FOnDraw) FOnDraw(this);
}

TkvFontManager* TkvScene::GetFontManager() { return AppFontManager(); }

bool TkvScene::IsReady() const { return FDC && FWidth > 0 && FHeight > 0; }

// --- Optional operations

void TkvScene::SetClipPolygon(const TPoint3*, int) { RaiseSceneNotImplemented(); }

void TkvScene::SetClipPoints(const TkvPoints* points) {
  // Null points become an empty list, so an implementation of SetClipPolygon must accept a count
  // of 0 with a pointer that may be null.
  const std::vector<TPoint3> values = points ? points->GetValues() : std::vector<TPoint3>();
  SetClipPolygon(values.data(), int(values.size()));
}

void TkvScene::SetClipRect(const TRect2& r) {
  const TPoint3 corners[4] = {{r.X1, r.Y1, 0}, {r.X2, r.Y1, 0}, {r.X2, r.Y2, 0}, {r.X1, r.Y2, 0}};
  SetClipPolygon(corners, 4);
}

void TkvScene::ResetClip() { RaiseSceneNotImplemented(); }
void TkvScene::BeginText(const TPoint3*, const TPoint3*) { RaiseSceneNotImplemented(); }
void TkvScene::EndText() { RaiseSceneNotImplemented(); }
void TkvScene::DrawText(const TPoint3*, const TPoint3*, int, const QChar*) { RaiseSceneNotImplemented(); }
void TkvScene::DrawTextEx(const TPoint3*, const QString&) { RaiseSceneNotImplemented(); }
void TkvScene::DrawImage(const TSegment3&, TkvTexture*) { RaiseSceneNotImplemented(); }

void TkvScene::SetLineWidthMM(float millimetres) {
  // At 3.78 pixels per millimetre a width of 0.5 gives about 1.89 pixels; it is passed on without
  // rounding.
  const double width = double(millimetres) * double(FPixelsPerMM);
  SetLineWidth(width > 0 ? width : 1.0);  // NaN too
}

// --- Surface and window

void TkvScene::ReleaseOwnSurface() {
  if (FOwnDC && FWindowHandle && FDC) FWindowHandle->ReleaseSurface(FDC);
  FOwnDC = false;
}

// The old surface is released before FDC is overwritten. CreateContext comes next and sees the new
// surface, which may be null, and only then is the view recomputed.
void TkvScene::SetDC(TkvDrawSurface* surface) {
  if (surface == FDC) return;
  ReleaseOwnSurface();
  FDC = surface;
  CreateContext();
  UpdateView();
}

void TkvScene::SetWindowHandle(IkvSceneWindowHandle* handle) {
  if (handle == FWindowHandle) return;
  // Unbinding first lets the old window take its surface back; once FWindowHandle has changed, the
  // release would go to the wrong window.
  SetDC(nullptr);
  FWindowHandle = handle;
  // A paint requested from the old window says nothing about the new one. Left set, the flag would
  // claim a request that the new window never received.
  FInvalidatePosted = false;
  if (handle) {
    SetDC(handle->AcquireSurface());
    // Set after SetDC, which clears the flag through ReleaseOwnSurface.
    FOwnDC = true;
  }
}

void TkvScene::SetWindow(TkvSceneWindow* window, IkvSceneWindowHandle* handle) {
  FWindow = window;
  SetWindowHandle(window ? handle : nullptr);
}

int TkvScene::SetWindowCursor(int cursor) { return FWindowHandle ? FWindowHandle->SetSceneCursor(cursor) : cursor; }

// --- Appearance

void TkvScene::SetBackgroundColor(quint32 color) {
  if (color == FBackgroundColor) return;
  FBackgroundColor = color;
  Redraw(false);
}

TkvFont* TkvScene::GetFont() {
  if (!FFont) {
    if (!GetFontManager()) throw Exception(Format(QString::fromUtf8(KvgErrNoSceneFontManager), {ClassName()}));
    // The font gets a function and not a manager pointer, so each call of it asks the scene for
    // its current manager. The function captures the scene, which is sound because the scene owns
    // the font.
    FFont = std::make_unique<TkvSceneOwnedFont>(this, [this] { return GetFontManager(); });
  }
  return FFont.get();
}

// The caller's font is handed to Assign and its pointer is not kept here. GetFont creates the
// scene's font when needed, so this raises too when there is no font manager.
void TkvScene::SetFont(TkvFont* font) { GetFont()->Assign(font); }

// Drawing code should set colours through this method and its brush twin. A direct call of
// SetPenColor bypasses monochrome mode, and the object would then be drawn in its own colour
// during a pixel hit test.
void TkvScene::SetPenColorAlpha(quint32 color, quint8 alpha) {
  if (FMonochrome) {
    color = FSettings->GetMonochromeColor();
    alpha = 255;
  }
  SetPenColor(color, alpha);
}

void TkvScene::SetBrushColorAlpha(quint32 color, quint8 alpha) {
  if (FMonochrome) {
    color = FSettings->GetMonochromeColor();
    alpha = 255;
  }
  SetBrushColor(color, alpha);
}

void TkvScene::ApplyPen(const TkvPen* pen) {
  if (!pen) return;
  SetPenColorAlpha(pen->GetColor(), pen->GetAlpha());
  SetLineWidth(pen->GetWidth());
}

void TkvScene::SetBrush(const TkvBrush* brush) {
  if (brush) SetBrushColorAlpha(brush->GetColor(), brush->GetAlpha());
}

// --- Drawing helpers

void TkvScene::DrawTextAt(const TPoint3* position, const TPoint3* rotation, const QString& text) {
  // Stands outside the try: if BeginText raises, no text block was opened and EndText must not
  // run. DrawText gets null for both points because BeginText has already received them.
  BeginText(position, rotation);
  try {
    DrawText(nullptr, nullptr, int(text.size()), text.constData());
  } catch (...) {
    EndText();
    throw;
  }
  EndText();
}

void TkvScene::DrawLine(const TPoint3& a, const TPoint3& b) {
  BeginPrimitive(kvpLines);
  Vertex3D(a.X, a.Y, a.Z);
  Vertex3D(b.X, b.Y, b.Z);
  EndPrimitive();
}

void TkvScene::DrawLine2D(const TPoint3& a, const TPoint3& b) {
  BeginPrimitive(kvpLines);
  Vertex2D(a.X, a.Y);
  Vertex2D(b.X, b.Y);
  EndPrimitive();
}

// The corners run round the outline, so one order serves both the line loop and the filled quad.
// Swapping the last two would make the shape cross itself.
void TkvScene::DrawRectKind(const TRect2& r, qint32 kind) {
  BeginPrimitive(kind);
  Vertex2D(r.X1, r.Y1);
  Vertex2D(r.X2, r.Y1);
  Vertex2D(r.X2, r.Y2);
  Vertex2D(r.X1, r.Y2);
  EndPrimitive();
}

void TkvScene::DrawRect(const TRect2& r) { DrawRectKind(r, kvpLineLoop); }

void TkvScene::FillRect(const TRect2& r) { DrawRectKind(r, kvpQuads); }

void TkvScene::DrawPointEnum(TPointEnum& points, bool closed) {
  const int count = points.GetCount();
  if (count < 2) return;
  // Two points are drawn as a strip even when closed, since a loop would draw the same segment
  // there and back.
  BeginPrimitive(closed && count > 2 ? kvpLineLoop : kvpLineStrip);
  points.DrawVertices(this);
  EndPrimitive();
}

void TkvScene::DrawPointList(const TPointList& points, bool closed) {
  TPointEnum e(points);
  DrawPointEnum(e, closed);
}

void TkvScene::DrawPoints(const TkvPoints* points, bool closed) {
  if (!points) return;
  TPointEnum e(points);
  DrawPointEnum(e, closed);
}

void TkvScene::FillPointList(const TPointList& points) {
  if (points.GetCount() < 2) return;
  TPointEnum e(points);
  BeginPrimitive(kvpPolygon);
  e.DrawVertices(this);
  EndPrimitive();
}

void TkvScene::DrawIndexed(qint32 kind, const float* vertices, int indexCount, const quint16* indices,
                           int vertexCount) {
  // The array is kept between calls and emptied for reuse, so what GetPrimitiveArray returns holds
  // the data of the latest call only.
  if (FPrimitives)
    FPrimitives->Clear();
  else
    FPrimitives = std::make_unique<TkvPrimitiveArray>();
  FPrimitives->SetVertices(vertices, vertexCount, 2, kvdtFloat);
  FPrimitives->SetIndices(indices, indexCount);
  FPrimitives->SetKind(kind);
  DrawPrimitive(FPrimitives.get());
}

// Draws the same outline three times, each pass narrower and more opaque: 4 pixels at alpha 50, 3
// at 100, 2 at 150. The middle is covered by all three passes and the rim only by the first, which
// gives a soft edge. Blending is off on return, also when drawing raises.
void TkvScene::DrawHighlightKind(const TPointList& points, qint32 kind) {
  static constexpr double widths[3] = {4, 3, 2};
  static constexpr quint8 alphas[3] = {50, 100, 150};
  SetBlending(true);
  try {
    for (int pass = 0; pass < 3; ++pass) {
      SetLineWidth(widths[pass]);
      // Red is the lowest byte of a colour here, so this value is pure blue.
      SetPenColorAlpha(0xFF0000, alphas[pass]);
      BeginPrimitive(kind);
      for (int i = 0, n = points.GetCount(); i < n; ++i) {
        const TPoint3* p = points.GetItemPtr(i);
        Vertex2D(p->X, p->Y);
      }
      EndPrimitive();
    }
  } catch (...) {
    SetBlending(false);
    throw;
  }
  SetBlending(false);
}

void TkvScene::DrawHighlight(const TPointList& points, bool closed) {
  // Nothing is highlighted in monochrome mode, so a highlight cannot add pixels to a hit test.
  if (FMonochrome || points.GetCount() == 0) return;
  if (FOnDrawFocusRect) {
    FOnDrawFocusRect(this, points, closed);
    return;
  }
  // An open outline is a strip: point pairs would leave every other segment out.
  DrawHighlightKind(points, closed ? kvpLineLoop : kvpLineStrip);
}

void TkvScene::DrawHighlightRect(const TRect2& r) {
  TPointList list;
  list.Add(r.X1, r.Y1);
  list.Add(r.X2, r.Y1);
  list.Add(r.X2, r.Y2);
  list.Add(r.X1, r.Y2);
  DrawHighlight(list, true);
}

void TkvScene::DrawHighlightPoints(const TkvPoints* points, bool closed) {
  if (!points || points->GetCount() == 0) return;
  DrawHighlight(points->ToPointList(), closed);
}

void TkvScene::DrawEllipse(const TPoint3& centre, const TSize2& radii, quint32 outline, quint32 fill) {
  if (FExtents.IsZero() || (outline == KvClNone && fill == KvClNone)) return;
  // a negative radius draws the same ring; a radius that is no number draws nothing
  const double rx = std::fabs(radii.CX), ry = std::fabs(radii.CY);
  if (!std::isfinite(rx) || !std::isfinite(ry)) return;
  // Half the outline's approximate length in pixels, so about one ring point for every two pixels.
  // Radii of 10 units at 2 pixels per unit give π × 20 × 2 / 2 = 62.8, cut to 62 points.
  const double segments = M_PI * (rx + ry) * FPixelsPerUnitX / 2;
  if (!(segments >= 1)) return;  // below a pixel, or a scale that is no number
  const int n = segments > KvEllipseMaxPoints ? KvEllipseMaxPoints : int(segments);
  const float step = KvTwoPiF / float(n);

  TPoint3 ring[KvEllipseMaxPoints];
  int count = 0;
  // The angle is a sum of rounded floats, so the last step may land just below or just above the
  // full turn and the ring holds n or n + 1 points. The check on count keeps the extra point from
  // overrunning the array when n is 500.
  for (float a = 0; a <= KvTwoPiF && count < KvEllipseMaxPoints; a += step)
    ring[count++] = TPoint3(centre.X + rx * std::cos(double(a)), centre.Y + ry * std::sin(double(a)), centre.Z);

  if (fill != KvClNone) {
    SetBrushColorOpaque(fill);
    // The fan turns about the first ring point and needs no centre, because an ellipse is convex.
    BeginPrimitive(kvpTriangleFan);
    for (int i = 0; i < count; ++i) Vertex(&ring[i]);
    EndPrimitive();
  }
  if (outline != KvClNone && outline != fill) {
    SetPenColorOpaque(outline);
    BeginPrimitive(kvpLineLoop);
    for (int i = 0; i < count; ++i) Vertex(&ring[i]);
    EndPrimitive();
  }
}

void TkvScene::DrawCircle(const TPoint3& centre, quint32 outline, quint32 fill, float radius) {
  DrawEllipse(centre, TSize2(radius, radius), outline, fill);
}

void TkvScene::FillHatch(const TRect2& rect, qint32 direction, double step) {
  if ((direction != 0 && direction != 1) || !(step > 0) || !std::isfinite(step)) return;
  const TRect2 r = rect.Normalized();
  if (!std::isfinite(r.X1) || !std::isfinite(r.X2) || !std::isfinite(r.Y1) || !std::isfinite(r.Y2)) return;
  const double h = r.Height();
  const double w = r.Width();
  if (direction == 1 && (w == 0 || h == 0 || (step > w && step > h))) return;
  // The 45° lines shift by the height h on their way across, so they start h left of the rectangle
  // to cover its corner too. For X 0 to 10, Y 0 to 4 and step 2, start is -4 and c takes -4, -2,
  // 0, 2, 4, 6, 8: seven segments.
  const double start = r.X1 - h;
  const double span = r.X2 - start;
  if (!(span > 0)) return;
  // Widens the step until the cap covers the whole span. A square of 1000 units has a span of
  // 2000; a step of 0.01 would need 200000 segments, so it becomes 0.2.
  if (span / step > KvHatchMaxSegments) step = span / KvHatchMaxSegments;
  const double fromY = direction == 0 ? r.Y2 : r.Y1;
  const double toY = direction == 0 ? r.Y1 : r.Y2;
  BeginPrimitive(kvpLines);
  // by index: an accumulated c would stop moving when the step is tiny against it
  for (int i = 0; i <= KvHatchMaxSegments; ++i) {
    const double c = start + i * step;
    if (!(c < r.X2)) break;
    Vertex2D(c, fromY);
    Vertex2D(c + h, toY);
  }
  EndPrimitive();
}

// --- Drawing the content

void TkvScene::DrawContent() {
  FSettings->Apply();
  FDrawParams->Reset();
  try {
    DrawTree(FModel);
    DrawHandles();
    DrawSnapMarkers();
    DrawSelectionBand();
    DrawTree(FOverlayRoot);
  } catch (...) {
    FDrawParams->Reset();
    throw;
  }
  FDrawParams->Reset();
  DrawSceneCursor();
}

void TkvScene::DrawTree(TkvGraphicObject* object) {
  if (object) object->Draw(this);
}

void TkvScene::DrawHandles() {
  if (FHandles) FHandles->Draw(this);
}
// The cursor snap draws its markers here.
void TkvScene::DrawSnapMarkers() {
  if (FCursorSnap) FCursorSnap->DrawMarkers();
}
void TkvScene::DrawSelectionBand() {
  if (FSelection) FSelection->DrawBand();
}
// Outside the stack's bracket.
void TkvScene::DrawSceneCursor() {
  if (FCursor) FCursor->DrawCursor();
}
void TkvScene::UpdateCursor() {
  if (FCursor) FCursor->UpdateCursor();
}

// --- Content

void TkvScene::SetModelObject(TkvGraphicObject* object) {
  if (object == FModel) return;
  // refused before the scene lets its drawing go or keeps the object
  if (object) object->NeedConstructed();
  // the list would keep pointers into a drawing the scene no longer follows
  if (FModel && FSelection) FSelection->Clear();
  if (FModel && FModel->GetScene() == this) FModel->SetScene(nullptr);
  FModel = object;
  if (object) {
    // An object shows in one scene: the one that had it lets it go.
    auto* other = dynamic_cast<TkvScene*>(object->GetScene());
    // Must come before SetScene(this). The other scene clears its selection and sets the object's
    // scene to null; done afterwards, its own check would no longer match and the object would not
    // be unbound from it first.
    if (other && other != this && other->GetModelObject() == object) other->SetModelObject(nullptr);
    object->SetScene(this);
  }
  Redraw(false);
}

void TkvScene::ObjectNotify(TkvGraphicObject* object, int kind) {
  // a drawing freed while still bound must not be drawn again
  if (kind == gnDestroying && object && object == FModel) FModel = nullptr;
}

void TkvScene::SelectionChanged(TkvGraphicObject* object, bool selected) {
  // The pointer is null for a moment while SetSelection swaps lists and during destruction; a
  // change reported then is dropped.
  if (!FSelection) return;
  if (selected)
    FSelection->Select(object);
  else
    FSelection->Deselect(object);
}

// --- Selection, selector and cursor

void TkvScene::SetSelection(TkvSceneSelection* selection) {
  if (selection == FSelection) return;
  // Checked before any field changes, so a refused selection leaves the current one in place.
  if (selection && selection->GetScene() != this)
    throw Exception(QStringLiteral("Объект выделения должен принадлежать сцене."));
  TkvSceneSelection* old = FSelection;
  FSelection = nullptr;
  if (!selection && !FDestroying) selection = new TkvSceneSelection(this);
  FSelection = selection;
  // The new list takes over from the old one before the old one is deleted.
  if (old && selection) selection->AdoptFrom(old);
  // A list already inside its own destructor must not be deleted a second time.
  if (old && !old->IsDestroying()) {
    old->FScene = nullptr;
    delete old;
  }
}

// Handles a current list deleted from elsewhere: a live scene gets a new one at once. The dying
// list is still read by AdoptFrom, so this must be called while its contents exist.
void TkvScene::SelectionDestroyed(TkvSceneSelection* selection) {
  if (selection != FSelection) return;
  FSelection = nullptr;
  if (FDestroying) return;
  FSelection = new TkvSceneSelection(this);
  FSelection->AdoptFrom(selection);
}

TkvSceneSelector* TkvScene::GetSelector() {
  if (!FSelector && !FDestroying) {
    if (TkvSceneSelector* selector = CreateSelector()) {
      SetSelector(selector);
      // SetSelector clears the ownership flag, so it can be set only after that call. Selectors
      // passed in by callers keep it false and are not freed by the scene.
      FOwnSelector = true;
    }
  }
  return FSelector;
}

void TkvScene::SetSelector(TkvSceneSelector* selector) {
  if (selector == FSelector) return;
  TkvSceneSelector* old = FSelector;
  const bool own = FOwnSelector;
  // The fields change before the old selector is detached, so code that asks the scene during the
  // detaching finds the new one.
  FSelector = selector;
  FOwnSelector = false;
  if (old && old->GetScene() == this) {
    old->SetScene(nullptr);
    if (own) delete old;
  }
  if (selector) selector->SetScene(this);
}

void TkvScene::CursorCreated(TkvSceneCursor* cursor) {
  // A scene has one cursor, so a new one replaces and deletes the old.
  if (FCursor && FCursor != cursor) delete FCursor;
  FCursor = cursor;
}

void TkvScene::CursorDestroyed(TkvSceneCursor* cursor) {
  // The comparison keeps the end of a replaced cursor from clearing its successor.
  if (FCursor == cursor) FCursor = nullptr;
}

// Modes steer the walk: 0 skips the child with everything below it, 1 tests the child itself, 3
// only looks inside it, and 2 looks inside first and then tests the child. Hidden or refused
// children also take their subtree with them. Going from the last index down finds the object
// drawn on top first.
TkvGraphicObject* TkvScene::HitWalk(QByteArray& buffer, TkvGraphicObject* object) {
  object->NeedChildren();
  for (int i = object->GetChildCount() - 1; i >= 0; --i) {
    TkvGraphicObject* child = object->GetChild(i);
    const qint32 mode = child->GetSelectMode();
    if (!child->GetVisible() || mode == 0) continue;
    bool allow = true;
    CanSelectObject(child, allow);
    if (!allow) continue;
    if (mode == 2 || mode == 3) {
      if (TkvGraphicObject* found = HitWalk(buffer, child)) return found;
    }
    if ((mode == 1 || mode == 2) && HitTestObject(buffer, child)) return child;
  }
  return nullptr;
}

TkvGraphicObject* TkvScene::PickObject(int x, int y, int width, int height, TkvGraphicObject* root) {
  if (!root) return nullptr;
  TkvGraphicObject* result = nullptr;
  // Every way out below switches this off again, and the pixel branch does so before EndHitTest.
  // EndHitTest runs only after BeginHitTest has answered true.
  SetMonochrome(true);
  try {
    if (TkvSceneSelector* selector = GetSelector()) {
      result = selector->Pick(root, QPoint(x, y), QSize(width, height));
    } else {
      QByteArray buffer;
      if (BeginHitTest(x, y, buffer, width, height)) {
        try {
          result = HitWalk(buffer, root);
        } catch (...) {
          SetMonochrome(false);
          EndHitTest(buffer);
          throw;
        }
        SetMonochrome(false);
        EndHitTest(buffer);
      }
    }
  } catch (...) {
    SetMonochrome(false);
    throw;
  }
  SetMonochrome(false);
  return result;
}

void TkvScene::SelectAll(TkvGraphicObject* root) {
  if (!root || root->GetChildCount() == 0) return;
  KvInUpdate(*this, [&] {
    for (int i = 0; i < root->GetChildCount(); ++i) {
      TkvGraphicObject* child = root->GetChild(i);
      const qint32 mode = child->GetSelectMode();
      // A mode 2 child is selected as a whole and its children are not visited; only mode 3 groups
      // are entered.
      if (mode == 1 || mode == 2)
        child->SetSelected(true);
      else if (mode == 3 && child->GetChildCount() > 0)
        SelectAll(child);
    }
  });
}

bool TkvScene::SnapCursor(TPoint3& point) {
  if (!FCursorSnap || !FCursorSnap->IsActive()) return false;
  // The copy keeps the starting position apart from the caller's point, which receives the result.
  const TPoint3 cursor = point;
  return FCursorSnap->SnapCursor(cursor, point);
}
