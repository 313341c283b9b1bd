/*
 * Draws without a display in two ways. The recording scene turns calls into log lines and collects
 * the vertices between begin and end into finished primitives. The raster scene maps each
 * primitive to pixels and paints it into whichever picture FTarget points at. That is normally its
 * own picture; DrawInto swaps in another for bitmap output and hit testing. A hit test needs
 * BeginHitTest first, because it sets the area that is read back.
 */
#include "kv_test_scenes.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <cmath>

namespace kvscenetest {

// Red is the low byte: 0x0000FF gives (255, 0, 0). The top byte of color is ignored.
QColor ColorOf(quint32 color, quint8 alpha) {
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF), alpha);
}

namespace {

QString Num(double v) { return QString::number(v, 'g', 10); }
// Pads to six lower-case digits, stipple patterns included: 0xF0F0 is logged as 00f0f0.
QString Hex(quint32 v) { return QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')); }

}  // namespace

// --- RecordingScene

RecordingScene::RecordingScene(QObject* owner) : TkvScene(owner) {}

// Matches by prefix alone, so "V2 1" also counts "V2 10 0"; include the following space to pin a
// number.
int RecordingScene::Count(const QString& prefix) const {
  int n = 0;
  for (const QString& line : Log)
    if (line.startsWith(prefix)) ++n;
  return n;
}

void RecordingScene::SetPenColor(quint32 color, quint8 alpha) {
  Add(QStringLiteral("SetPenColor %1 %2").arg(Hex(color)).arg(alpha));
}
void RecordingScene::SetBrushColor(quint32 color, quint8 alpha) {
  Add(QStringLiteral("SetBrushColor %1 %2").arg(Hex(color)).arg(alpha));
}
void RecordingScene::BeginPrimitive(qint32 kind) {
  Add(QStringLiteral("Begin %1").arg(kind));
  // A second begin without an end drops the vertices gathered so far; only the log still shows
  // them.
  FOpen = RecordedPrimitive{kind, {}};
  FIsOpen = true;
}
void RecordingScene::DrawPrimitive(TkvPrimitiveArray* array) {
  // Logs only the kind and counts; the array's vertices do not reach Primitives.
  Add(QStringLiteral("DrawPrimitive %1 %2 %3 %4")
          .arg(array->GetKind())
          .arg(array->GetVertexCount())
          .arg(array->GetComponents())
          .arg(array->GetIndexCount()));
}
void RecordingScene::DrawTo(QImage&) { Add(QStringLiteral("DrawTo")); }
void RecordingScene::SetBlending(bool on) { Add(QStringLiteral("SetBlending %1").arg(on ? 1 : 0)); }
void RecordingScene::EndPrimitive() {
  Add(QStringLiteral("End"));
  if (FIsOpen) Primitives.push_back(FOpen);
  FIsOpen = false;
}
void RecordingScene::PopMatrix() { Add(QStringLiteral("PopMatrix")); }
void RecordingScene::PushMatrix() { Add(QStringLiteral("PushMatrix")); }
void RecordingScene::Rotate(double angle, double x, double y, double z) {
  Add(QStringLiteral("Rotate %1 %2 %3 %4").arg(Num(angle), Num(x), Num(y), Num(z)));
}
void RecordingScene::SaveCurrentViewToJPG(const QString& fileName) { Add(QStringLiteral("SaveJPG ") + fileName); }
void RecordingScene::Scale(double x, double y, double z) {
  Add(QStringLiteral("Scale %1 %2 %3").arg(Num(x), Num(y), Num(z)));
}
void RecordingScene::SceneToScreen(const TPoint3* point, QPoint& windowPoint) {
  Add(QStringLiteral("SceneToScreen"));
  // Matrix calls are only logged here, so no transform applies. With 20 pixels per unit, height
  // 400 and visible minimum (-20, -10), point (1, 2) gives x = 21 * 20 = 420 and y = 400 - 12 * 20
  // = 160.
  windowPoint = QPoint(int(std::lround((point->X - GetVisibleMin().X) * GetPixelsPerUnitX())),
                       int(std::lround(GetHeight() - (point->Y - GetVisibleMin().Y) * GetPixelsPerUnitY())));
}
void RecordingScene::SetLineStipple(quint16 pattern, qint32 factor) {
  Add(QStringLiteral("SetLineStipple %1 %2").arg(Hex(pattern)).arg(factor));
}
void RecordingScene::SetLineWidth(double pixels) {
  LineWidth = pixels;
  Add(QStringLiteral("SetLineWidth ") + Num(pixels));
}
void RecordingScene::Translate(double x, double y, double z) {
  Add(QStringLiteral("Translate %1 %2 %3").arg(Num(x), Num(y), Num(z)));
}
void RecordingScene::Vertex2D(double x, double y) {
  Add(QStringLiteral("V2 %1 %2").arg(Num(x), Num(y)));
  if (FIsOpen) FOpen.Vertices.emplace_back(x, y, 0);
}
void RecordingScene::Vertex2DV(const TPoint2* point) { Vertex2D(point->X, point->Y); }
void RecordingScene::Vertex3D(double x, double y, double z) {
  Add(QStringLiteral("V3 %1 %2 %3").arg(Num(x), Num(y), Num(z)));
  if (FIsOpen) FOpen.Vertices.emplace_back(x, y, z);
}
void RecordingScene::Vertex3DV(const TPoint3* point) { Vertex3D(point->X, point->Y, point->Z); }
void RecordingScene::SetPointSize(double pixels) { Add(QStringLiteral("SetPointSize ") + Num(pixels)); }
void RecordingScene::SetDepthTest(bool on) { Add(QStringLiteral("SetDepthTest %1").arg(on ? 1 : 0)); }
void RecordingScene::SetPolygonFill(bool fill) { Add(QStringLiteral("SetPolygonFill %1").arg(fill ? 1 : 0)); }
void RecordingScene::Finish() { Add(QStringLiteral("Finish")); }

// --- RasterScene

RasterScene::RasterScene(int width, int height, QObject* owner)
    : TkvSceneAdapter(owner), FImage(width, height, QImage::Format_ARGB32_Premultiplied) {
  FTarget = &FImage;
  // A new QImage holds uninitialised pixels; filling it makes the picture readable before the
  // first Paint.
  FImage.fill(Qt::white);
  SetDC(&FSurface);
  SetViewportSize(width, height);
}

void RasterScene::SetPenColor(quint32 color, quint8 alpha) {
  FColor = color;
  FAlpha = alpha;
}

void RasterScene::SetBrushColor(quint32 color, quint8 alpha) {
  FColor = color;
  FAlpha = alpha;
}

// The stored alpha survives while blending is off, so colour and blending may be set in either
// order.
QColor RasterScene::Effective() const { return ColorOf(FColor, FBlending ? FAlpha : 255); }

void RasterScene::SetLineStipple(quint16 pattern, qint32 factor) {
  FStipple = pattern;
  FStippleFactor = factor < 1 ? 1 : factor;
}

QPointF RasterScene::ToPixel(const TPoint2& p) const {
  return QPointF((p.X - GetVisibleMin().X) * GetPixelsPerUnitX(),
                 GetHeight() - (p.Y - GetVisibleMin().Y) * GetPixelsPerUnitY());
}

void RasterScene::SceneToScreen(const TPoint3* point, QPoint& windowPoint) {
  // TransformPoint changes its argument, so it works on a copy. ToPixel applies no matrix itself.
  TPoint3 p = *point;
  Transform().TransformPoint(p);
  windowPoint = ToPixel(TPoint2(p.X, p.Y)).toPoint();
}

void RasterScene::Paint() {
  const QSize viewport{int(GetWidth()), int(GetHeight())};
  // Only the scene's own picture follows the window; a bitmap passed to DrawTo keeps its size. An
  // empty viewport is skipped because it would yield a null image. The fill below initialises the
  // new pixels.
  if (FTarget == &FImage && GetWindowHandle() && FImage.size() != viewport && !viewport.isEmpty())
    FImage = QImage(viewport, QImage::Format_ARGB32_Premultiplied);
  FTarget->fill(ColorOf(GetBackgroundColor()));
  TkvSceneAdapter::Paint();
}

void RasterScene::DrawTo(QImage& bitmap) {
  if (bitmap.isNull()) bitmap = QImage(FImage.size(), QImage::Format_ARGB32_Premultiplied);
  DrawInto(bitmap, [this] { Paint(); });
}

void RasterScene::DrawInto(QImage& target, const std::function<void()>& draw) {
  // Saving the current target, not assuming FImage, lets calls nest.
  QImage* old = FTarget;
  FTarget = &target;
  try {
    draw();
  } catch (...) {
    // Without this, a throwing draw would leave FTarget on the caller's picture, which may be a
    // local such as the hit test's scratch image.
    FTarget = old;
    throw;
  }
  FTarget = old;
}

void RasterScene::DoDrawPrimitive(qint32 kind, const TkvArray<TPoint2>& points) {
  QPolygonF px;
  for (const TPoint2& p : points) px << ToPixel(p);
  const int n = int(px.size());
  // The painter lives for one primitive, so none is active on the target when its pixels are read
  // or refilled.
  QPainter painter(FTarget);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor color = Effective();

  // A width above zero also keeps the dash division below valid.
  QPen pen(color, FLineWidth > 0 ? FLineWidth : 1);
  // Qt's default square cap would lengthen every dash and eat into the gaps.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  if (FStipple != 0xFFFF) {
    // runs of the 16-bit pattern, bit 0 first, in pixels of the pen's width
    QList<qreal> dashes;
    // Qt expects a dash first, so counting starts as "on". If bit 0 is clear, the first run has
    // length 0 and the pattern begins with a gap.
    bool on = true;
    int run = 0;
    for (int bit = 0; bit < 16; ++bit) {
      const bool set = (FStipple >> bit) & 1;
      if (set == on) {
        ++run;
      } else {
        // Qt measures dashes in pen widths. Pattern 0x00FF with factor 2 and width 4 gives 8 * 2 /
        // 4 = 4 on, then 4 off.
        dashes << qreal(run * FStippleFactor) / pen.widthF();
        on = set;
        run = 1;
      }
    }
    dashes << qreal(run * FStippleFactor) / pen.widthF();
    // Qt needs dash and gap pairs. 0xF00F has runs of 4, 8 and 4, so a zero gap completes the
    // second pair.
    if (dashes.size() % 2) dashes << 0;
    pen.setDashPattern(dashes);
  }

  const auto fill = [&](const QPolygonF& polygon) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(polygon);
  };
  switch (kind) {
    case kvpPoints:
      painter.setPen(pen);
      painter.drawPoints(px);
      break;
    case kvpLines:
      painter.setPen(pen);
      for (int i = 0; i + 1 < n; i += 2) painter.drawLine(px[i], px[i + 1]);
      break;
    case kvpLineLoop:
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawPolygon(px);
      break;
    case kvpLineStrip:
      painter.setPen(pen);
      painter.drawPolyline(px);
      break;
    case kvpTriangles:
      for (int i = 0; i + 2 < n; i += 3) fill(QPolygonF({px[i], px[i + 1], px[i + 2]}));
      break;
    case kvpTriangleStrip:
      // Each vertex from the third on closes a triangle with the two before it: 5 points give 3.
      for (int i = 0; i + 2 < n; ++i) fill(QPolygonF({px[i], px[i + 1], px[i + 2]}));
      break;
    case kvpTriangleFan:
      if (n >= 3) fill(px);  // a fan of a convex ring is the ring
      break;
    case kvpQuads:
      for (int i = 0; i + 3 < n; i += 4) fill(QPolygonF({px[i], px[i + 1], px[i + 2], px[i + 3]}));
      break;
    case kvpQuadStrip:
      // Strip vertices come in pairs across the band, so the last two are swapped to walk round
      // the quad; in stored order the outline would cross itself.
      for (int i = 0; i + 3 < n; i += 2) fill(QPolygonF({px[i], px[i + 1], px[i + 3], px[i + 2]}));
      break;
    case kvpPolygon:
      fill(px);
      break;
    default:
      break;
  }
}

bool RasterScene::BeginHitTest(int x, int y, QByteArray& buffer, int width, int height) {
  // Both edges count: a 4 by 4 request covers 5 by 5 pixels, 75 bytes.
  FHitArea = QRect(x, y, width + 1, height + 1);
  buffer = QByteArray(qsizetype(width + 1) * (height + 1) * 3, '\0');
  return true;
}

bool RasterScene::HitTestObject(QByteArray& buffer, TkvGraphicObject* object) {
  return HitTestDrawing(buffer, [&] { DrawTree(object); });
}

bool RasterScene::HitTestDrawing(QByteArray& buffer, const std::function<void()>& draw) {
  QImage scratch(FImage.size(), QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::black);
  // Runs draw directly and not through Paint, whose background fill would register as a hit.
  DrawInto(scratch, draw);
  bool hit = false;
  int at = 0;
  for (int y = FHitArea.top(); y <= FHitArea.bottom(); ++y)
    for (int x = FHitArea.left(); x <= FHitArea.right(); ++x) {
      // Pixels outside the picture read as black but still take three bytes, keeping the buffer's
      // row layout intact.
      const QRgb p = scratch.valid(x, y) ? scratch.pixel(x, y) : qRgb(0, 0, 0);
      const char rgb[3] = {char(qRed(p)), char(qGreen(p)), char(qBlue(p))};
      for (char c : rgb) {
        // A short buffer truncates the copy, yet the hit is still detected.
        if (at < buffer.size()) buffer[at++] = c;
        if (c) hit = true;
      }
    }
  return hit;
}

}  // namespace kvscenetest
