#pragma once
// Scenes for tests only, both without a display: a recording scene that logs every
// call it receives, and a raster scene that paints each primitive with QPainter into a
// picture, so drawing code can be checked call by call or by its pixels.

#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneadapter.h"

#include <QImage>
#include <QStringList>

#include <vector>

namespace kvscenetest {

// A surface of a given resolution.
class TestSurface : public TkvDrawSurface {
public:
  explicit TestSurface(double dpi = 96) : FDpi(dpi) {}
  double LogicalDpiY() const override { return FDpi; }

private:
  double FDpi;
};

// A window that counts what the scene asks of it.
class FakeWindow : public IkvSceneWindowHandle {
public:
  TkvDrawSurface* AcquireSurface() override {
    ++Acquired;
    return &Surface;
  }
  void ReleaseSurface(TkvDrawSurface* surface) override {
    if (surface == &Surface) ++Released;
  }
  void InvalidateScene() override { ++Invalidated; }
  int SetSceneCursor(int cursor) override {
    const int old = Cursor;
    Cursor = cursor;
    return old;
  }

  TestSurface Surface;
  int Acquired = 0;
  int Released = 0;
  int Invalidated = 0;
  int Cursor = 0;
};

struct RecordedPrimitive {
  qint32 Kind = -1;
  std::vector<TPoint3> Vertices;
};

// Logs each call as one line ("SetPenColor 0000ff 50", "Begin 2", "V 1 2 0", "End"),
// and keeps the finished primitives.
class RecordingScene : public TkvScene {
public:
  explicit RecordingScene(QObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("RecordingScene"); }

  void SetPenColor(quint32 color, quint8 alpha) override;
  void SetBrushColor(quint32 color, quint8 alpha) override;
  void BeginPrimitive(qint32 kind) override;
  void DrawPrimitive(TkvPrimitiveArray* array) override;
  void DrawTo(QImage& bitmap) override;
  void SetBlending(bool on) override;
  void EndPrimitive() override;
  void PopMatrix() override;
  void PushMatrix() override;
  void Rotate(double angle, double x, double y, double z) override;
  void SaveCurrentViewToJPG(const QString& fileName) override;
  void Scale(double x, double y, double z) override;
  void SceneToScreen(const TPoint3* point, QPoint& windowPoint) override;
  void SetLineStipple(quint16 pattern, qint32 factor) override;
  void SetLineWidth(double pixels) override;
  void Translate(double x, double y, double z) override;
  void Vertex2D(double x, double y) override;
  void Vertex2DV(const TPoint2* point) override;
  void Vertex3D(double x, double y, double z) override;
  void Vertex3DV(const TPoint3* point) override;
  void SetPointSize(double pixels) override;
  void SetDepthTest(bool on) override;
  void SetPolygonFill(bool fill) override;
  void Finish() override;
  void DoViewChanged() override { ++ViewChanges; }

  // Calls whose line starts with prefix.
  int Count(const QString& prefix) const;
  void ClearLog() {
    Log.clear();
    Primitives.clear();
  }

  // A fake clock for the paint statistics; -1 uses the real one.
  qint64 FakeTick = -1;

  QStringList Log;
  std::vector<RecordedPrimitive> Primitives;
  int ViewChanges = 0;
  double LineWidth = 0;

protected:
  qint64 GetTickMs() const override { return FakeTick >= 0 ? FakeTick : TkvScene::GetTickMs(); }

private:
  void Add(const QString& line) { Log << line; }
  RecordedPrimitive FOpen;
  bool FIsOpen = false;
};

// Paints into a picture of the given size through the adapter: matrices, line width,
// stipple, blending and the two colours are its own; the picture's pixel (0, 0) is the
// top-left window pixel. Shown in a window, the picture follows the window's size.
class RasterScene : public TkvSceneAdapter, public IkvSceneImage {
public:
  RasterScene(int width, int height, QObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("RasterScene"); }

  const QImage& Image() const { return FImage; }
  const QImage& SceneImage() const override { return FImage; }

  void SetPenColor(quint32 color, quint8 alpha) override;
  void SetBrushColor(quint32 color, quint8 alpha) override;
  void SetBlending(bool on) override { FBlending = on; }
  void PopMatrix() override { Transform().Pop(); }
  void PushMatrix() override { Transform().Push(); }
  void Rotate(double angle, double x, double y, double z) override { Transform().Rotate(angle, x, y, z); }
  void Scale(double x, double y, double z) override { Transform().Scale(x, y, z); }
  void Translate(double x, double y, double z) override { Transform().TranslateLocal(x, y, z); }
  void SetLineStipple(quint16 pattern, qint32 factor) override;
  void SetLineWidth(double pixels) override { FLineWidth = pixels; }
  void SceneToScreen(const TPoint3* point, QPoint& windowPoint) override;
  void DrawTo(QImage& bitmap) override;
  void Paint() override;

  // Pixel hit test: the area's pixels (RGB bytes) drawn by `draw` alone on black.
  bool BeginHitTest(int x, int y, QByteArray& buffer, int width, int height) override;
  void EndHitTest(QByteArray& buffer) override { buffer.clear(); }
  bool HitTestObject(QByteArray& buffer, TkvGraphicObject* object) override;
  bool HitTestDrawing(QByteArray& buffer, const std::function<void()>& draw);

  double GetLineWidth() const { return FLineWidth; }

protected:
  void DoDrawPrimitive(qint32 kind, const TkvArray<TPoint2>& points) override;

private:
  QPointF ToPixel(const TPoint2& p) const;
  // Paints into another picture for the duration of draw.
  void DrawInto(QImage& target, const std::function<void()>& draw);
  QColor Effective() const;

  QImage FImage;
  TestSurface FSurface;
  QImage* FTarget = nullptr;
  QRect FHitArea;
  // one current colour for lines and fills, as the OpenGL scene has
  quint32 FColor = 0;
  quint8 FAlpha = 255;
  bool FBlending = false;
  double FLineWidth = 1;
  quint16 FStipple = 0xFFFF;
  qint32 FStippleFactor = 1;
};

// A colour reference (red in the low byte) as a Qt colour.
QColor ColorOf(quint32 color, quint8 alpha = 255);

}  // namespace kvscenetest
