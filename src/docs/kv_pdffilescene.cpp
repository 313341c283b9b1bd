#include "docs/kv_pdffilescene.h"

#include "core/kv_log.h"
#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdfimage.h"
#include "docs/pdf/kv_pdfpath.h"
#include "docs/pdf/kv_pdfprimitives.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_images.h"
#include "graphics/engine/kv_padding.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_texture.h"
#include "ui/kv_pdfsettingsbase.h"

#include <QBuffer>

#include <cmath>

namespace kv_pdffilescene_impl {

const char* const KErrNoPage = "Для сцены не установлена страница PDF";
const char* const KErrNotTextMode = "PDF Scene: Сцена не находится в режиме вывода текста";

}  // namespace kv_pdffilescene_impl

using namespace kv_pdffilescene_impl;

TkvPDFFileScene::TkvPDFFileScene(QObject* owner)
    : TkvSceneAdapter(owner), FExportSettings(new TkvPDFSceneSettings(this)) {
  if (TkvSceneCursor* cursor = GetCursor()) cursor->SetVisible(false);
  // the page is fitted without distortion, as the drawing is shown
  SetKeepAspect(true);
}

TkvPDFFileScene::~TkvPDFFileScene() = default;

void TkvPDFFileScene::CheckPage() const {
  if (!FPage) throw Exception(QString::fromUtf8(KErrNoPage));
}

TPDFCanvas* TkvPDFFileScene::Canvas() const {
  CheckPage();
  return FPage->Canvas();
}

void TkvPDFFileScene::DrawToPage(TPDFPage* page, TkvGraphicObject* object) {
  if (!page || !object) return;
  FPage = page;
  const TkvPaperFormat& paper = FExportSettings->PaperFormat;
  const QByteArray name = paper.Name;
  page->SetPaperFormat(TPDFPaperFormat{name.constData(), paper.Width, paper.Height});
  SetViewportSize(page->Width(), page->Height());

  // margins are millimetres of paper: in drawing units they follow the object's extent
  TPoint3 min, max;
  const bool extent = object->GetExtent(min, max, false);
  const double kx = paper.Width != 0 && extent ? (max.X - min.X) / paper.Width : 1.0;
  const double ky = paper.Height != 0 && extent ? (max.Y - min.Y) / paper.Height : 1.0;
  const TkvPdfMargins& margins = FExportSettings->Margins;
  TkvPadding3* zoom = GetZoomMargins();
  zoom->SetMode(margins.Mode);
  zoom->SetLeft(margins.Left() * kx);
  zoom->SetRight(margins.Right() * kx);
  zoom->SetTop(margins.Top() * ky);
  zoom->SetBottom(margins.Bottom() * ky);
  zoom->SetBack(0);
  zoom->SetFront(0);
  // an object of no extent (a point, nothing at all) cannot be zoomed to: its place
  // goes to the page's centre at one point per unit, and the page stays valid
  const bool sized = extent && (max.X > min.X || max.Y > min.Y);
  if (sized) ZoomToObject(object);
  double sx = GetPixelsPerUnitX(), sy = GetPixelsPerUnitY();
  double ox = GetVisibleMin().X, oy = GetVisibleMin().Y;
  if (!sized || !(std::isfinite(sx) && sx > 0 && std::isfinite(sy) && sy > 0 && std::isfinite(ox) && std::isfinite(oy))) {
    sx = sy = 1;
    const double cx = extent && std::isfinite(min.X + max.X) ? (min.X + max.X) / 2 : 0;
    const double cy = extent && std::isfinite(min.Y + max.Y) ? (min.Y + max.Y) / 2 : 0;
    ox = cx - page->Width() / 2.0;
    oy = cy - page->Height() / 2.0;
  }
  FOrigin = TPoint2(ox, oy);
  FScale = TPoint2(sx, sy);
  TPDFCanvas* canvas = page->Canvas();
  canvas->Translate(float(-ox * sx), float(-oy * sy));
  canvas->Scale(float(sx), float(sy));
  const double s = page->Width() >= page->Height() ? sx : sy;
  FDashUnit = float(1.0 / s);
  FMillimetreFactor = float(72.0 / 25.4 / s);
}

bool TkvPDFFileScene::SkipFailedObject(TkvGraphicObject* object, const QString& error) {
  // a text the object left open is dropped, never continued by the next object
  FOwnText.reset();
  FText = nullptr;
  FLastItem = nullptr;
  FLastFont = nullptr;
  if (!FLoggedFailures.contains(object)) {
    FLoggedFailures.insert(object);
    KvLog()->Write(QString(), QString(), QString(), QStringLiteral("Объект не выведен в PDF: ") + error);
  }
  return true;
}

void TkvPDFFileScene::CanDrawObject(TkvGraphicObject* object, bool& allow) {
  TkvSceneAdapter::CanDrawObject(object, allow);
  if (allow && object && object->GetPrintStyle() == -1) allow = false;
}

void TkvPDFFileScene::SetPenColor(quint32 color, quint8 alpha) {
  TPDFCanvas* canvas = Canvas();
  canvas->SetColor(qint32(color));
  canvas->SetAlpha(float(alpha) / 255.0f);
}

void TkvPDFFileScene::SetBrushColor(quint32 color, quint8 alpha) { SetPenColor(color, alpha); }

const TPDFPoint* TkvPDFFileScene::Convert(const TkvArray<TPoint2>& points) {
  const int n = points.GetCount();
  FPoints.resize(size_t(n));
  const TPoint2* source = n > 0 ? points.ItemPtr(0) : nullptr;
  for (int i = 0; i < n; ++i) FPoints[size_t(i)] = TPDFPoint{float(source[i].X), float(source[i].Y)};
  return FPoints.data();
}

void TkvPDFFileScene::SetClipPolygon(const TPoint3* points, int count) {
  if (!points || count <= 0) return;
  FPoints.resize(size_t(count));
  for (int i = 0; i < count; ++i) FPoints[size_t(i)] = TPDFPoint{float(points[i].X), float(points[i].Y)};
  Canvas()->BeginClip(FPoints.data(), count);
}

void TkvPDFFileScene::ResetClip() { Canvas()->EndClip(); }

void TkvPDFFileScene::Place(TPDFCustomText* text, const TPoint3* position, const TPoint3* rotation) {
  if (rotation) {
    if (position) text->Translate(float(position->X), float(position->Y));
    text->Rotate(float(rotation->Z));
  } else if (position) {
    text->SetPosition(TPDFPoint{float(position->X), float(position->Y)});
  }
}

void TkvPDFFileScene::BeginText(const TPoint3* position, const TPoint3* rotation) {
  TPDFCanvas* canvas = Canvas();
  EndText();  // a text left open is closed, never nested
  auto text = std::make_unique<TPDFText>();
  Place(text.get(), position, rotation);
  FText = text.get();
  if (canvas->IsDirectMode())
    FOwnText = std::move(text);
  else
    canvas->AddChild(text.release());
  FLastItem = nullptr;
  FLastFont = nullptr;
}

void TkvPDFFileScene::EndText() {
  if (!FText) return;
  const std::unique_ptr<TPDFText> own = std::move(FOwnText);
  TPDFText* text = FText;
  FText = nullptr;
  FLastItem = nullptr;
  FLastFont = nullptr;
  if (!FPage) return;
  if (own)
    FPage->Canvas()->WriteDirect(own.get());
  else
    FPage->Canvas()->FinishNode(text);  // a page's labels are not a node and runs each till the save
}

void TkvPDFFileScene::DrawText(const TPoint3* position, const TPoint3* rotation, int length, const QChar* characters) {
  if (!FText) throw Exception(QString::fromUtf8(KErrNotTextMode));
  TPDFCanvas* canvas = Canvas();
  TkvFont* font = GetFont();
  TPDFTextItem* item = FText->AddItem(length > 0 && characters ? QString(characters, length) : QString());
  canvas->SetFont(font);
  TPDFFont* pdfFont = canvas->GetPDFFont();
  const float size = font->GetHeight();
  const qint32 color = font->GetColor();
  if (!FLastItem) {
    FText->SetFont(pdfFont);
    FText->SetSize(size);
    FText->SetColor(color);
    FText->SetAlpha(canvas->GetAlpha());
    FLastFont = pdfFont;
  } else {
    // a size is written only with a font: a run of another size names its font again
    if (pdfFont != FLastFont || size != FLastItem->Size()) {
      item->SetFont(pdfFont);
      FLastFont = pdfFont;
    }
    if (color != FLastItem->Color()) item->SetColor(color);
    if (size != FLastItem->Size()) item->SetSize(size);
  }
  Place(item, position, rotation);
  FLastItem = item;
}

void TkvPDFFileScene::DrawImage(const TSegment3& placement, TkvTexture* texture) {
  if (!texture) return;
  TPDFCanvas* canvas = Canvas();
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // a kept JPEG source goes in as it is; anything else is read back and converted
    texture->SaveToStream(&buffer, KV_IMAGE_JPEG, true);
  }
  if (jpeg.isEmpty()) return;
  TPDFPicture* picture = FPage->AddPicture(jpeg);
  // an outline drawn just before the picture is its frame: on screen it shows around the
  // picture, here the picture would cover it
  std::unique_ptr<TPDFPath> frame = canvas->TakeHeldStroke();
  canvas->DrawImage(picture, 0, 0, float(placement.P1.X), float(placement.P1.Y), 0);
  if (frame) canvas->HoldPath(std::move(frame));
}

void TkvPDFFileScene::PopMatrix() { Canvas()->RestoreState(); }

void TkvPDFFileScene::PushMatrix() { Canvas()->SaveState(); }

void TkvPDFFileScene::Rotate(double angle, double /*x*/, double /*y*/, double z) {
  if (z == 0) return;
  Canvas()->Rotate(float(z > 0 ? angle : -angle));
}

void TkvPDFFileScene::Scale(double x, double y, double /*z*/) { Canvas()->Scale(float(x), float(y)); }

void TkvPDFFileScene::Translate(double x, double y, double /*z*/) { Canvas()->Translate(float(x), float(y)); }

void TkvPDFFileScene::SetLineStipple(quint16 pattern, qint32 factor) {
  Canvas()->SetLineDash(PDFLineDash(pattern, FDashUnit * float(factor > 1 ? factor : 1)));
}

void TkvPDFFileScene::SetLineWidth(double /*pixels*/) { Canvas()->SetLineWidth(0); }

void TkvPDFFileScene::SetLineWidthMM(float millimetres) {
  Canvas()->SetLineWidth(millimetres > 0 ? millimetres * FMillimetreFactor : 0);
}

void TkvPDFFileScene::TransformPoints(const TPoint3* source, TPoint2* target, qint32 count) {
  for (qint32 i = 0; i < count; ++i) target[i] = TPoint2(source[i].X, source[i].Y);
}

namespace {

// A path in the canvas's current colour, opacity and line width.
template <class P>
std::unique_ptr<P> CanvasPath(TPDFCanvas* canvas) {
  auto path = std::make_unique<P>();
  path->SetAlpha(canvas->GetAlpha());
  path->SetColor(canvas->GetColor());
  path->SetLineWidth(canvas->GetLineWidth());
  return path;
}

}  // namespace

void TkvPDFFileScene::FillGroups(const TkvArray<TPoint2>& points, int group) {
  const int n = points.GetCount();
  if (n <= 2 || n < group) return;
  TPDFCanvas* canvas = Canvas();
  const TPDFPoint* p = Convert(points);
  auto path = CanvasPath<TPDFFillPath>(canvas);
  TPDFLineBlock block(&path->CommandText());
  // an incomplete last group is dropped: it would reach past the points
  for (int start = 0; start + group <= n; start += group) block.Polyline(p + start, group);
  block.Flush();
  canvas->AddFinishedPath(std::move(path));
}

namespace {

bool SamePoint(const TPDFPoint& a, const TPDFPoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

void TkvPDFFileScene::ExtendFan(const TPDFPoint* p) {
  TPDFCanvas* canvas = Canvas();
  TPDFPath* fan = canvas->HeldFill();
  if (fan && fan == FFan && fan->Color() == canvas->GetColor() && fan->Alpha() == canvas->GetAlpha() &&
      SamePoint(p[0], FFanCentre) && SamePoint(p[1], FFanLast)) {
    LineTo(&fan->Commands(), p[2].x, p[2].y);
    FFanLast = p[2];
    return;
  }
  // a triangle is held: the next slice of the same fan joins its path
  auto path = CanvasPath<TPDFFillPath>(canvas);
  MoveTo(&path->Commands(), p[0].x, p[0].y);
  LineTo(&path->Commands(), p[1].x, p[1].y);
  LineTo(&path->Commands(), p[2].x, p[2].y);
  FFan = path.get();
  FFanCentre = p[0];
  FFanLast = p[2];
  // a written path is freed: a later rim may come at the old rim's address
  FFanOutline = nullptr;
  canvas->HoldPath(std::move(path));
}

bool TkvPDFFileScene::ExtendFanOutline(const TPDFPoint* p) {
  TPDFCanvas* canvas = Canvas();
  if (!canvas->HeldFill() || canvas->HeldFill() != FFan) return false;
  TPDFPath* outline = canvas->HeldStroke();
  if (outline && outline == FFanOutline && outline->Color() == canvas->GetColor() &&
      outline->Alpha() == canvas->GetAlpha() && outline->LineWidth() == canvas->GetLineWidth() &&
      SamePoint(p[0], FFanOutlineLast)) {
    LineTo(&outline->Commands(), p[1].x, p[1].y);
    FFanOutlineLast = p[1];
    return true;
  }
  if (outline) return false;
  auto path = CanvasPath<TPDFStrokePath>(canvas);
  MoveTo(&path->Commands(), p[0].x, p[0].y);
  LineTo(&path->Commands(), p[1].x, p[1].y);
  FFanOutline = path.get();
  FFanOutlineLast = p[1];
  canvas->HoldPath(std::move(path));
  return true;
}

void TkvPDFFileScene::HoldOutline(const TPDFPoint* p, int count) {
  TPDFCanvas* canvas = Canvas();
  auto path = CanvasPath<TPDFStrokePath>(canvas);
  TPDFLineBlock block(&path->CommandText());
  block.Polyline(p, count);
  block.PathCommand(pdfPathClose, nullptr, 0);
  block.Flush();
  canvas->HoldPath(std::move(path));
}

void TkvPDFFileScene::DoDrawPrimitive(qint32 kind, const TkvArray<TPoint2>& points) {
  TPDFCanvas* canvas = Canvas();
  const int n = points.GetCount();
  switch (kind) {
    case kvpLines:
      // the rim of a fan drawn slice by slice follows its fill as one line
      if (n == 2 && ExtendFanOutline(Convert(points))) return;
      if (n >= 2) canvas->StrokePoints(Convert(points), n, true, false);
      return;
    case kvpLineLoop:
      if (n >= 2) HoldOutline(Convert(points), n);
      return;
    case kvpLineStrip:
      if (n >= 2) canvas->StrokePoints(Convert(points), n, false, false);
      return;
    case kvpTriangles:
      // slices of a filled fan become one path: separate fills leave seams between them
      if (n == 3) {
        ExtendFan(Convert(points));
        return;
      }
      FillGroups(points, 3);
      return;
    case kvpQuads:
      FillGroups(points, 4);
      return;
    case kvpTriangleFan:  // its outline from the first point is the fan's area
    case kvpPolygon:
      FillGroups(points, n);
      return;
    default:
      throw Exception(QStringLiteral("Отрисовка примитива не реализована ") + QString::number(kind));
  }
}
