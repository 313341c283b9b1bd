#pragma once
// The drawing surface of the engine. Every graphic object draws itself by calling a
// scene's operations and every output (OpenGL views, off-screen pictures, PDF pages) is
// a subclass. The base keeps the whole state of a view (size, visible area, settings,
// redraw scheduling) and leaves the primitive operations to the subclasses; the
// optional ones (clipping, text, images) raise until a subclass provides them.
//
// Colours are colour references (red in the lowest byte) with a separate alpha byte,
// 255 opaque. Scene coordinates have y growing upwards; window pixels grow downwards.

#include "graphics/engine/kv_drawparams.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_inputhandler.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_primitives.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QSurfaceFormat>

#include <functional>
#include <memory>

class QImage;
class TkvBrush;
class TkvCursorSnap;
class TkvFont;
class TkvFontManager;
class TkvPadding3;
class TkvPen;
class TkvSceneCursor;
class TkvSceneInput;
class TkvSceneOwnedFont;
class TkvSceneSelection;
class TkvSceneSelector;
class TkvSceneSettings;
class TkvSceneView;
class TkvSceneWindow;
class TkvTexture;
class TKvHandleContainer;

// --- Surfaces

// What a scene paints on (the stand-in of a device context). Concrete scenes know their
// own kind of surface; the base only needs its resolution.
class TkvDrawSurface {
public:
  TkvDrawSurface() = default;
  TkvDrawSurface(const TkvDrawSurface&) = delete;
  TkvDrawSurface& operator=(const TkvDrawSurface&) = delete;
  virtual ~TkvDrawSurface() = default;

  // Logical vertical resolution in pixels per inch.
  virtual double LogicalDpiY() const;
};

// The screen: bound by every new scene until a window or another surface is bound.
TkvDrawSurface* KvScreenSurface();

// The window a scene is shown in (the stand-in of a window handle).
class IkvSceneWindowHandle {
public:
  // The window's own surface, taken by the scene when the window is bound.
  virtual TkvDrawSurface* AcquireSurface() = 0;
  virtual void ReleaseSurface(TkvDrawSurface* surface) = 0;
  // Marks the whole window for one paint later, without erasing; the window's paint
  // handling then calls the scene's Redraw(true).
  virtual void InvalidateScene() = 0;
  // The mouse cursor shown over the window; SetSceneCursor answers the one replaced.
  virtual int SetSceneCursor(int cursor) = 0;
  // Moves the mouse cursor to a window point; false where the platform cannot. The
  // platform reports the move later, as an ordinary mouse move.
  virtual bool WarpCursor(const QPoint& /*windowPoint*/) { return false; }

protected:
  ~IkvSceneWindowHandle() = default;
};

// A scene that paints into a picture of its own; the scene window shows that picture
// after a forced redraw.
class IkvSceneImage {
public:
  virtual const QImage& SceneImage() const = 0;

protected:
  ~IkvSceneImage() = default;
};

// The surface format the OpenGL scenes ask for: RGBA with 8 bits each, depth 32 (or the
// most the platform offers, which the context reports), stencil 8, double buffered for
// windows and single buffered when drawing into a picture.
QSurfaceFormat KvSceneSurfaceFormat(bool toBitmap);
// The stand-in of choosing a pixel format: false when the format cannot serve a scene
// (no colour channels or alpha, depth under 16 bits, no stencil, or not
// double-buffered for a window). Checked without making a context.
bool SetupPixelFormat(const QSurfaceFormat& format, bool toBitmap);

// --- TkvScene

// Owns its views and input handlers (TkvHandlerOwner).
class TkvScene : public QObject, public TkvHandlerOwner, public IkvObjectScene, public IkvViewPointOwner, public IkvVertexSink {
public:
  using TkvSceneDraw = std::function<void(TkvScene* scene)>;
  using TDrawFocusRect = std::function<void(TkvScene* scene, const TPointList& points, bool closed)>;
  using TCanSelect = std::function<void(TkvScene* scene, TkvGraphicObject* object, bool& canSelect)>;

  explicit TkvScene(QObject* owner = nullptr);
  ~TkvScene() override;

  virtual QString ClassName() const { return QStringLiteral("TkvScene"); }
  bool IsDestroying() const { return FDestroying; }

  // --- Virtual interface, in slot order

  // Null: no rubber-band selector.
  virtual TkvSceneSelector* CreateSelector() { return nullptr; }
  // A new view owned by the scene.
  virtual TkvSceneView* CreateView();
  // A hook before an object is drawn.
  virtual void CanDrawObject(TkvGraphicObject* /*object*/, bool& /*allow*/) {}
  // Fires OnCanSelect.
  virtual void CanSelectObject(TkvGraphicObject* object, bool& allow);
  // Called whenever the surface changes.
  virtual void CreateContext() {}
  // DrawContent, then OnDraw.
  virtual void Paint();
  // Called by UpdateView.
  virtual void DoViewChanged() {}
  // Window to scene coordinates, in place: y flipped by the window height, z kept.
  virtual void ScreenToScene(TPoint3* const* points, int count);
  // Pixel hit test: the buffer receives the pixels of the area around (x, y) in window
  // pixels; the base has none.
  virtual bool BeginHitTest(int /*x*/, int /*y*/, QByteArray& /*buffer*/, int /*width*/, int /*height*/) { return false; }
  virtual void EndHitTest(QByteArray& /*buffer*/) {}
  virtual bool HitTestObject(QByteArray& /*buffer*/, TkvGraphicObject* /*object*/) { return false; }
  // IkvObjectScene: kinds gnChildInserted .. gnParentChanged.
  void ObjectNotify(TkvGraphicObject* object, int kind) override;
  virtual TkvFontManager* GetFontManager();
  virtual void SetPenColor(quint32 color, quint8 alpha) = 0;
  virtual void SetBrushColor(quint32 color, quint8 alpha) = 0;
  // A surface and a positive size.
  virtual bool IsReady() const;
  virtual void SetClipPolygon(const TPoint3* points, int count);
  virtual void SetClipPoints(const TkvPoints* points);
  virtual void SetClipRect(const TRect2& rect);
  virtual void ResetClip();
  // Either may be null.
  virtual void BeginText(const TPoint3* position, const TPoint3* rotation);
  virtual void EndText();
  virtual void DrawText(const TPoint3* position, const TPoint3* rotation, int length, const QChar* characters);
  // No scene implements it.
  virtual void DrawTextEx(const TPoint3* position, const QString& text);
  // placement.P1: the image size (w, h, 0) in scene units; P2: the texture scale (su, sv, 0).
  virtual void DrawImage(const TSegment3& placement, TkvTexture* texture);
  virtual void BeginPrimitive(qint32 kind) = 0;
  virtual void DrawPrimitive(TkvPrimitiveArray* array) = 0;
  // Renders the current view into a picture.
  virtual void DrawTo(QImage& bitmap) = 0;
  virtual void SetBlending(bool on) = 0;
  virtual void EndPrimitive() = 0;
  virtual void PopMatrix() = 0;
  virtual void PushMatrix() = 0;
  // Degrees about the axis (x, y, z).
  virtual void Rotate(double angle, double x, double y, double z) = 0;
  virtual void SaveCurrentViewToJPG(const QString& fileName) = 0;
  virtual void Scale(double x, double y, double z) = 0;
  virtual void SceneToScreen(const TPoint3* point, QPoint& windowPoint) = 0;
  // 0xFFFF (-1) is solid.
  virtual void SetLineStipple(quint16 pattern, qint32 factor) = 0;
  virtual void SetLineWidth(double pixels) = 0;
  // Width × pixels per millimetre; 1 pixel when that is not positive.
  virtual void SetLineWidthMM(float millimetres);
  virtual void Translate(double x, double y, double z) = 0;
  virtual void Vertex2D(double x, double y) = 0;
  virtual void Vertex2DV(const TPoint2* point) = 0;
  void Vertex3D(double x, double y, double z) override = 0;
  void Vertex3DV(const TPoint3* point) override = 0;
  virtual void Vertex(const TPoint3* point) { Vertex3DV(point); }
  // 3D state only an OpenGL scene has; elsewhere these do nothing.
  // Pixels of a point primitive.
  virtual void SetPointSize(double /*pixels*/) {}
  virtual void SetDepthTest(bool /*on*/) {}
  // Front and back faces filled, or only their edges drawn.
  virtual void SetPolygonFill(bool /*fill*/) {}
  // Waits until everything sent so far is drawn.
  virtual void Finish() {}

  // --- Surface and window

  TkvDrawSurface* GetDC() const { return FDC; }
  void SetDC(TkvDrawSurface* surface);
  IkvSceneWindowHandle* GetWindowHandle() const { return FWindowHandle; }
  void SetWindowHandle(IkvSceneWindowHandle* handle);
  // The scene window control (a widget of the editor library); its handle is what the
  // scene talks to.
  TkvSceneWindow* GetWindow() const { return FWindow; }
  void SetWindow(TkvSceneWindow* window, IkvSceneWindowHandle* handle);
  // Without a window nothing changes and the given cursor is answered.
  int SetWindowCursor(int cursor);
  // False without a window or where the window cannot move the mouse cursor.
  bool WarpCursor(const QPoint& windowPoint) { return FWindowHandle && FWindowHandle->WarpCursor(windowPoint); }

  // --- Appearance

  quint32 GetBackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(quint32 color);
  // Made on first use; no font manager raises.
  TkvFont* GetFont();
  void SetFont(TkvFont* font);
  bool GetMonochrome() const { return FMonochrome; }
  // Switched on only around a pixel hit test.
  void SetMonochrome(bool on) { FMonochrome = on; }
  TkvSceneSettings* GetSettings() const { return FSettings; }
  float GetPixelsPerMM() const { return FPixelsPerMM; }
  // 0: no limit.
  quint8 GetMinTextHeight() const { return FMinTextHeight; }
  void SetMinTextHeight(quint8 pixels) { FMinTextHeight = pixels; }

  // --- Colour helpers (monochrome mode puts the monochrome colour, opaque, in place)

  void SetPenColorAlpha(quint32 color, quint8 alpha);
  void SetPenColorOpaque(quint32 color) { SetPenColorAlpha(color, 255); }
  void SetBrushColorAlpha(quint32 color, quint8 alpha);
  void SetBrushColorOpaque(quint32 color) { SetBrushColorAlpha(color, 255); }
  void ApplyPen(const TkvPen* pen);
  void SetBrush(const TkvBrush* brush);

  // --- Drawing helpers

  // EndText runs also when drawing raises.
  void DrawTextAt(const TPoint3* position, const TPoint3* rotation, const QString& text);
  void DrawTextAt(const TPoint3* position, const QString& text) { DrawTextAt(position, nullptr, text); }
  void DrawLine(const TPoint3& a, const TPoint3& b);
  void DrawLine2D(const TPoint3& a, const TPoint3& b);
  void DrawRect(const TRect2& rect);
  void FillRect(const TRect2& rect);
  void DrawPointEnum(TPointEnum& points, bool closed);
  void DrawPointList(const TPointList& points, bool closed);
  void DrawPoints(const TkvPoints* points, bool closed);
  void FillPointList(const TPointList& points);
  // vertices: x, y pairs of floats.
  void DrawIndexed(qint32 kind, const float* vertices, int indexCount, const quint16* indices, int vertexCount);
  void DrawHighlight(const TPointList& points, bool closed);
  void DrawHighlightRect(const TRect2& rect);
  void DrawHighlightPoints(const TkvPoints* points, bool closed);
  // KvClNone leaves that part out.
  void DrawEllipse(const TPoint3& centre, const TSize2& radii, quint32 outline, quint32 fill);
  void DrawCircle(const TPoint3& centre, quint32 outline, quint32 fill, float radius);
  // Direction 0 rises, 1 falls to the right at 45°; the segments overhang the rectangle.
  void FillHatch(const TRect2& rect, qint32 direction, double step);

  // --- View state

  double GetWidth() const { return FWidth; }
  double GetHeight() const { return FHeight; }
  void SetViewportSize(double width, double height);
  const TPoint3& GetExtents() const { return FExtents; }
  void SetExtents(double x, double y, double z);
  void SetExtents2D(double x, double y) { SetExtents(x, y, 0); }
  void GrowView(double dx, double dy);
  bool CheckExtents(const TPoint3& extents);
  TPoint3& MinExtents() { return FMinExtents; }
  TPoint3& MaxExtents() { return FMaxExtents; }
  bool GetKeepAspect() const { return FKeepAspect; }
  void SetKeepAspect(bool on) { FKeepAspect = on; }
  double GetAspect() const { return FAspect; }
  // 1 plan, 0 full 3D.
  qint32 GetDimensionMode() const { return FDimensionMode; }
  void SetDimensionMode(qint32 mode) { FDimensionMode = mode; }
  TkvScenePoint* GetCenterPoint() const { return FCenter.get(); }
  // Null or the centre itself does nothing.
  void SetCenterPoint(const TkvPoint* point);
  TkvPadding3* GetZoomMargins() const { return FZoomMargins.get(); }
  const TPoint3& GetVisibleMin() const { return FVisibleMin; }
  const TPoint3& GetVisibleMax() const { return FVisibleMax; }
  double GetPixelsPerUnitX() const { return FPixelsPerUnitX; }
  double GetPixelsPerUnitY() const { return FPixelsPerUnitY; }
  // The size of one pixel in scene units.
  double GetUnitsPerPixelX() const { return FUnitsPerPixelX; }
  double GetUnitsPerPixelY() const { return FUnitsPerPixelY; }
  bool HasPendingZoom() const { return FPendingZoom != nullptr; }

  TkvSceneView* GetView() const { return FView; }
  TkvSceneView* GetOwnView() const { return FOwnView; }
  void SetView(TkvSceneView* view);
  // IkvViewPointOwner: recomputes the visible area and scale, then redraws.
  void UpdateView() override;

  // --- Conversions

  void ScreenToScenePoints(TPoint3* const* points, int count) { ScreenToScene(points, count); }
  void ScreenToScene(TPoint3& point);
  TPoint3 ScreenToScenePoint(int x, int y);
  double PixelsToScene(double distance) const { return distance / FPixelsPerUnitX; }
  void PixelsToSceneXY(double& dx, double& dy) const;
  TSize2 PixelsToSceneSize(const TSize2& pixels) const;
  double SceneToPixels(double distance) const { return distance * FPixelsPerUnitX; }

  // --- Zoom

  void ZoomToRect(const TPoint3& a, const TPoint3& b);
  void ZoomToObject(TkvGraphicObject* object);
  void ZoomAll() { ZoomToObject(FModel); }

  // --- Redraw

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int GetUpdateCount() const { return FUpdateCount; }
  // From any thread: a request from another thread runs later on the scene's thread.
  void Redraw(bool force) override;
  bool IsRedrawPending() const { return FRedrawPending; }
  bool IsPainting() const { return FPainting; }
  bool IsInvalidatePosted() const { return FInvalidatePosted; }
  qint32 GetPaintCount() const { return FPaintCount; }
  float GetPaintRate() const { return FPaintRate; }

  // --- Drawing state read by the object tree

  // Counted by the objects as they draw; reset at every paint.
  qint32 GetObjectsDrawn() const { return FObjectsDrawn; }
  void IncObjectsDrawn() { ++FObjectsDrawn; }
  // Objects whose bounds lie outside the visible area are skipped.
  bool GetCulling() const { return FCulling; }
  void SetCulling(bool on) { FCulling = on; }
  TkvDrawParamsStack* GetDrawParams() const { return FDrawParams; }
  // Draws an object with its children (null draws nothing).
  void DrawTree(TkvGraphicObject* object);
  TkvPrimitiveArray* GetPrimitiveArray() const { return FPrimitives.get(); }

  // --- Content

  TkvGraphicObject* GetModelObject() const { return FModel; }
  // The drawing shown; bound to the scene, the old one unbound.
  void SetModelObject(TkvGraphicObject* object);
  // The scene's own service objects, drawn after everything else.
  TkvGraphicObject* GetOverlayRoot() const { return FOverlayRoot; }
  // IkvObjectScene: the selection list follows the objects.
  void SelectionChanged(TkvGraphicObject* object, bool selected) override;

  // Made with the scene; the cursor snap stays null until one is installed.
  TkvSceneSelection* GetSelection() const { return FSelection; }
  // Null installs a new default selection; the replaced one is destroyed.
  void SetSelection(TkvSceneSelection* selection);
  // Made through CreateSelector on first use; null when the scene makes none.
  TkvSceneSelector* GetSelector();
  // The old selector is detached (and freed when the scene made it).
  void SetSelector(TkvSceneSelector* selector);
  TkvSceneCursor* GetCursor() const { return FCursor; }
  TkvCursorSnap* GetCursorSnap() const { return FCursorSnap; }
  TkvSceneInput* GetInput() const { return FInput; }
  TKvHandleContainer* GetHandles() const { return FHandles; }

  // The object under the window area (x, y, width, height in pixels) below root: by
  // the selector when there is one, else by pixels. Children drawn later win.
  TkvGraphicObject* PickObject(int x, int y, int width, int height, TkvGraphicObject* root);
  // Every selectable child of root, looking into groups (select mode 3).
  void SelectAll(TkvGraphicObject* root);
  // One snap cycle of the cursor snap; true with the found point written to point.
  bool SnapCursor(TPoint3& point);

  // --- Events

  void SetOnDraw(const TkvSceneDraw& event) { FOnDraw = event; }
  void SetOnDrawFocusRect(const TDrawFocusRect& event) { FOnDrawFocusRect = event; }
  void SetOnCanSelect(const TCanSelect& event) { FOnCanSelect = event; }

protected:
  // Milliseconds of a monotonic clock, for the paint statistics.
  virtual qint64 GetTickMs() const { return FClock.elapsed(); }
  // Settings, stack reset, then the model, handles, snap markers, band, overlay, cursor.
  void DrawContent();

private:
  friend class TkvSceneView;
  friend class TkvSceneCursor;
  friend class TkvSceneSelection;
  friend class TkvSceneSelector;

  void SelectionDestroyed(TkvSceneSelection* selection);
  void CursorCreated(TkvSceneCursor* cursor);
  void CursorDestroyed(TkvSceneCursor* cursor);
  TkvGraphicObject* HitWalk(QByteArray& buffer, TkvGraphicObject* object);

  void DrawHighlightKind(const TPointList& points, qint32 kind);
  void DrawRectKind(const TRect2& rect, qint32 kind);
  void RecomputeScale();
  void PaintNow();
  void ComputeScale(double extentX, double extentY);
  void ReleaseOwnSurface();
  void UpdateCursor();
  void DrawHandles();
  void DrawSnapMarkers();
  void DrawSelectionBand();
  void DrawSceneCursor();

  bool FDestroying = false;
  TkvDrawSurface* FDC = nullptr;
  IkvSceneWindowHandle* FWindowHandle = nullptr;
  bool FOwnDC = false;
  TkvSceneView* FView = nullptr;
  TkvSceneView* FOwnView = nullptr;
  TkvDrawParamsStack* FDrawParams = nullptr;
  std::unique_ptr<TkvPrimitiveArray> FPrimitives;
  TkvSceneCursor* FCursor = nullptr;
  TkvCursorSnap* FCursorSnap = nullptr;
  TkvSceneInput* FInput = nullptr;
  TkvSceneSelector* FSelector = nullptr;
  bool FOwnSelector = false;
  TkvSceneSelection* FSelection = nullptr;
  TkvGraphicObject* FOverlayRoot = nullptr;
  TkvSceneSettings* FSettings = nullptr;
  TkvSceneWindow* FWindow = nullptr;
  double FWidth = 0;
  double FHeight = 0;
  TPoint3 FExtents;
  quint32 FBackgroundColor = 0xFFFFFF;
  std::unique_ptr<TkvSceneOwnedFont> FFont;
  qint32 FDimensionMode = 1;
  std::unique_ptr<TkvScenePoint> FCenter;
  std::unique_ptr<TkvPadding3> FZoomMargins;
  qint32 FUpdateCount = 0;
  bool FRedrawPending = false;
  bool FKeepAspect = true;
  double FAspect = 1.0;
  TPoint3 FVisibleMin;
  TPoint3 FVisibleMax;
  TPoint3 FMinExtents;
  TPoint3 FMaxExtents;
  double FPixelsPerUnitX = 1.0;
  double FPixelsPerUnitY = 1.0;
  double FUnitsPerPixelX = 1.0;
  double FUnitsPerPixelY = 1.0;
  float FPixelsPerMM = 0;
  bool FMonochrome = false;
  bool FPainting = false;
  qint32 FObjectsDrawn = 0;
  qint32 FPaintCount = 0;
  qint64 FPaintTotalMs = 0;
  // Monotonic: no tick wraps around.
  QElapsedTimer FClock;
  qint64 FStatsStart = -1;
  float FPaintRate = 100.0f;
  struct TPendingZoom {
    TPoint3 A;
    TPoint3 B;
  };
  std::unique_ptr<TPendingZoom> FPendingZoom;
  TKvHandleContainer* FHandles = nullptr;
  TkvGraphicObject* FModel = nullptr;
  quint8 FMinTextHeight = 0;
  bool FCulling = false;
  bool FInvalidatePosted = false;
  TkvSceneDraw FOnDraw;
  TDrawFocusRect FOnDrawFocusRect;
  TCanSelect FOnCanSelect;
};
