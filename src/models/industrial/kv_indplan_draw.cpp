// How the site plan looks: the highlight of selected objects and pictures, the pipeline's
// band, the circle objects, the legend's picture and the safe-radius zones.

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "graphics/engine/kv_drawfailures.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_arrow.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "platform/sysutils.h"

namespace {

constexpr quint32 kHighlightBlue = 0xFF0000;  // Windows order: blue in the highest byte

// A rectangle from vertex 0 to vertex 2 of a picture.
TPointList PictureFrame(const TPoint3& a, const TPoint3& c) {
  // The corners go round the perimeter, so a line loop through them never crosses itself: a = (0,
  // 0) and c = (4, 3) give (0, 0), (0, 3), (4, 3), (4, 0). The first two take their height from a,
  // the last two from c.
  TPointList frame;
  frame.Add(TPoint3(a.X, a.Y, a.Z));
  frame.Add(TPoint3(a.X, c.Y, a.Z));
  frame.Add(TPoint3(c.X, c.Y, c.Z));
  frame.Add(TPoint3(c.X, a.Y, c.Z));
  return frame;
}

// The loop primitive joins the last point to the first, so callers pass each corner once. Colour
// and line width must be set beforehand.
void DrawLoop(TkvScene* scene, const TPointList& points) {
  scene->BeginPrimitive(kvpLineLoop);
  for (int i = 0; i < points.GetCount(); ++i) scene->Vertex3DV(points.GetItemPtr(i));
  scene->EndPrimitive();
}

}  // namespace

// A monochrome scene is what counts as a hit test; the draw methods ask this before adding
// anything that is not the object's own shape.
bool KvIndHitTesting(const TkvScene* scene) { return scene->GetMonochrome(); }

void KvIndDrawHighlightPasses(TkvScene* scene, double baseWidth,
                              const std::function<void(double width, quint8 alpha)>& pass) {
  if (KvIndHitTesting(scene)) return;
  static constexpr quint8 kAlpha[] = {50, 100, 150};
  scene->SetBlending(true);
  try {
    // The widest and faintest pass goes first and narrower, stronger ones cover its middle, so the
    // glow fades outwards. A base width of 1 gives widths 4, 3 and 2 with alpha 50, 100 and 150.
    for (int n = 3; n >= 1; --n) pass(baseWidth + n, kAlpha[3 - n]);
  } catch (...) {
    // The scene is used for further objects after a failed one may be skipped, so blending must
    // not stay on when a pass throws.
    scene->SetBlending(false);
    throw;
  }
  scene->SetBlending(false);
}

// --- T_kv_IndastrialObject

void T_kv_IndastrialObject::DrawOutline(TkvScene* scene) {
  // The highlight comes before the base outline, which leaves the object's own line visible on top
  // of the glow.
  if (GetSelected()) {
    const double penWidth = GetPen() ? GetPen()->GetWidth() : 1.0;
    KvIndDrawHighlightPasses(scene, penWidth, [&](double width, quint8 alpha) {
      scene->SetLineWidth(width);
      // All sixteen pattern bits set make a solid line, so the highlight stays unbroken whatever
      // stipple was set before.
      scene->SetLineStipple(0xFFFF, 1);
      scene->SetPenColorAlpha(kHighlightBlue, alpha);
      scene->BeginPrimitive(HasOption(goClosed) ? kvpLineLoop : kvpLineStrip);
      GetPoints()->DrawVertices(scene, false);
      scene->EndPrimitive();
    });
  }
  TkvPolyLine::DrawOutline(scene);
  if (!KvIndHitTesting(scene) && FSizeText && FPlan && FPlan->GetShowSizes()) FSizeText->Draw(scene);
}

// --- T_kv_Pipeline

void T_kv_Pipeline::DoDraw(TkvScene* scene) {
  // The band must be brought up to date first, because both the plain draw and the highlight
  // passes below use it.
  UpdateBand();
  FBand->Draw(scene);
  if (GetSelected() && !KvIndHitTesting(scene)) {
    TkvPen* pen = FBand->NeedPen();
    TkvBrush* brush = FBand->NeedBrush();
    const double penWidth = GetPen() ? GetPen()->GetWidth() : 1.0;
    pen->SetColor(kHighlightBlue);
    // With the brush off the passes redraw just the band's edge; otherwise each would fill the
    // interior again over the band already drawn.
    brush->SetEnabled(false);
    try {
      KvIndDrawHighlightPasses(scene, penWidth, [&](double width, quint8 alpha) {
        pen->SetWidth(width);
        pen->SetAlpha(alpha);
        FBand->Draw(scene);
      });
    } catch (...) {
      brush->SetEnabled(true);
      throw;
    }
    brush->SetEnabled(true);
    // the next draw takes the pipeline's own pen again
    FBand->SetPen(GetPen());
  }
  TkvSizeText* size = GetSizeText();
  T_kv_IndastrialMap* plan = GetPlan();
  if (!KvIndHitTesting(scene) && size && plan && plan->GetShowSizes()) size->Draw(scene);
}

// --- T_kv_IndastrialCircleObject

void T_kv_IndastrialCircleObject::DoDraw(TkvScene* scene) {
  TkvPoints* points = GetPoints();
  // Without a vertex there is no centre to draw at, and the label at the end is not placed either.
  if (points->Count() == 0) return;
  const T_kv_EquipmentParams* params = PrimaryParams();
  // Unit 0 means the radius is in scene units and grows with the zoom; otherwise it is treated as
  // pixels, which decides how the selection box is computed below.
  const bool scaled = FCircle->GetRadiusUnit() == 0;
  for (int i = 0; i < points->Count(); ++i) {
    const TPoint3 at = points->GetItem(i)->GetPoint();
    FCircle->Centre = at;
    if (scaled && params) {
      const double r = GetRadius();
      // an empty area still shows as a dot
      FCircle->SetRadius(r == 0 ? scene->PixelsToScene(2) : r);
    }
    // The colour is taken again on each draw, so a changed substance type shows without any
    // further update. Without a primary substance the brush keeps its colour.
    if (PrimarySubstance()) FCircle->NeedBrush()->SetColor(SubstanceKindColor(GetSubstanceKind()));
    FCircle->Draw(scene);
    // Continues instead of returning, so the remaining vertices are drawn and the label after the
    // loop is still placed.
    if (KvIndHitTesting(scene) || !GetSelected()) continue;
    const double radius = FCircle->GetRadius();
    // The box stands 2 pixels off the circle. At 0.5 scene units per pixel, a scaled radius of 5
    // gives 2 pixels = 1 unit, then 6; a pixel radius of 8 gives 10 pixels = 5 units. Adding a
    // scaled radius before the conversion would wrongly convert it too.
    double hx = scaled ? 2 : radius + 2;
    double hy = hx;
    scene->PixelsToSceneXY(hx, hy);
    if (scaled) {
      hx += radius;
      hy += radius;
    }
    scene->SetLineWidth(1);
    scene->SetLineStipple(0xFFFF, 1);
    scene->SetPenColorOpaque(kHighlightBlue);
    scene->BeginPrimitive(kvpLineLoop);
    scene->Vertex3D(at.X - hx, at.Y - hy, at.Z);
    scene->Vertex3D(at.X + hx, at.Y - hy, at.Z);
    scene->Vertex3D(at.X + hx, at.Y + hy, at.Z);
    scene->Vertex3D(at.X - hx, at.Y + hy, at.Z);
    scene->EndPrimitive();
  }
  // the label keeps its distance in pixels as the view zooms
  if (TkvCodeText* code = GetCodeText()) PlaceCodeText(code);
}

// --- T_kv_MapImage

void T_kv_MapImage::DrawSelection(TkvScene* scene, const TPointList& points) {
  const double penWidth = GetPen() ? GetPen()->GetWidth() : 1.0;
  KvIndDrawHighlightPasses(scene, penWidth, [&](double width, quint8 alpha) {
    scene->SetLineWidth(width);
    scene->SetPenColorAlpha(kHighlightBlue, alpha);
    DrawLoop(scene, points);
  });
}

// --- T_kv_IndastrialMap

void T_kv_IndastrialMap::DrawChildren(TkvScene* scene, bool force) {
  // the layers of the circle kinds are drawn untested, whatever this plan's culling says
  const bool cull = GetCullByView();
  // by index: a child drawn may not change the list under the walk
  for (int i = 0; i < GetChildCount(); ++i) {
    TkvGraphicObject* child = GetChild(i);
    if (child->GetBlockers()) continue;
    // A child that is not a layer gets an empty key, matches none of the names below and follows
    // the plan's culling setting. The comparison is case-sensitive.
    const auto* layer = dynamic_cast<const TkvLayer*>(child);
    const QString key = layer ? layer->GetLayerName() : QString();
    const bool pixelSized = key == QLatin1String("Reservoir") || key == QLatin1String("Container") ||
                            key == QLatin1String("MeasuringPoint") || key == QLatin1String("Valves") ||
                            key == QLatin1String("legend") || key == QLatin1String("code_view");
    try {
      child->DrawObject(scene, force, cull && !pixelSized);
    } catch (const std::exception& e) {
      // Only a scene that implements the skipping interface and accepts this failure lets the walk
      // go on to the next child; otherwise the original exception is passed on.
      auto* skipper = dynamic_cast<IkvSkipFailedObjects*>(scene);
      if (!skipper || !skipper->SkipFailedObject(child, ExceptionMessage(e))) throw;
    }
  }
}

// --- T_kv_Legend

void T_kv_Legend::DoDraw(TkvScene* scene) {
  // Build computes Height, so it has to run before the size is read below.
  if (IsDirty()) Build();
  double width = Width;
  double height = Height;
  // Width and Height are pixels; converting them on each draw keeps the legend the same size on
  // screen at any zoom.
  scene->PixelsToSceneXY(width, height);
  if (GetWidth() != width) SetWidth(width);
  if (GetHeight() != height) SetHeight(height);
  TkvImage::DoDraw(scene);
  // The frame is taken from vertices 0 and 2, so at least three are needed.
  if (!GetSelected() || KvIndHitTesting(scene) || GetPointCount() < 3) return;
  scene->DrawHighlight(PictureFrame(GetPoint(0)->GetPoint(), GetPoint(2)->GetPoint()), true);
}

// --- T_kv_SafeRadiusDisplay

void T_kv_SafeRadiusDisplay::DoDraw(TkvScene* scene) {
  T_kv_IndastrialMap* plan = FObject->GetPlan();
  if (!plan || !FObject->Situations() || KvIndHitTesting(scene)) return;
  const int shown = plan->GetSafeRadiusSettings()->GetDisplayedRadius();
  // 0 shows no zone, kAll shows zones 1 to 12, and another value is the identifier of the single
  // zone to draw.
  if (shown == 0) return;
  if (shown != T_kv_SafeRadiusSettings::kAll) {
    DrawZone(scene, shown);
    return;
  }
  for (int id = 1; id <= 12; ++id) DrawZone(scene, id);
}

void T_kv_SafeRadiusDisplay::DrawZone(TkvScene* scene, int identifier) {
  // A null zone means there is nothing to draw for this identifier.
  if (TkvPolyLineEx* zone = NeedZone(identifier)) zone->Draw(scene);
}

// --- the legend's picture

namespace {

// Red is the lowest byte: 0x9BFFFF becomes red 255, green 255, blue 155, a light yellow, and
// 0x0000FF is pure red.
QColor WindowsColor(quint32 color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

void DrawLegendBand(QPainter& painter, const QRect& rect, int h, quint32 fill, quint32 frame) {
  const int cy = rect.top() + (rect.bottom() - rect.top()) / 2;
  // Both corners belong to the rectangle, so h = 10 around cy = 10 covers rows 5 to 15, eleven in
  // all.
  const QRect band(QPoint(rect.left(), cy - h / 2), QPoint(rect.right(), cy + h / 2));
  painter.fillRect(band, WindowsColor(fill));
  painter.setPen(WindowsColor(frame));
  painter.setBrush(Qt::NoBrush);
  // An outline drawn by QPainter reaches one pixel past the rectangle's right and bottom;
  // shrinking by one keeps it on the filled band.
  painter.drawRect(band.adjusted(0, 0, -1, -1));
}

void DrawLegendDot(QPainter& painter, const QRect& rect, int r, quint32 fill, quint32 frame) {
  const QPoint c = rect.center();
  painter.setPen(WindowsColor(frame));
  painter.setBrush(WindowsColor(fill));
  painter.drawEllipse(QRect(QPoint(c.x() - r, c.y() - r), QPoint(c.x() + r, c.y() + r)));
}

}  // namespace

// Keys match in any letter case, and an unknown key paints nothing. The substance kind matters
// only for pipelines, reservoirs, containers and valves.
void KvIndPaintLegendGlyph(QPainter& painter, const QRect& rect, const QString& key, int substanceKind) {
  const auto is = [&](const char* k) { return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; };
  const quint32 substance = SubstanceKindColor(substanceKind);
  if (is("Building"))
    DrawLegendBand(painter, rect, 10, 0xffcdff, 0x000000);
  else if (is("ResidentialArea"))
    DrawLegendBand(painter, rect, 10, 0x9BFFFF, 0x000000);
  else if (is("Pipeline"))
    DrawLegendBand(painter, rect, 8, substance, 0x000000);
  else if (is("Reservoir") || is("Container"))
    DrawLegendDot(painter, rect, 5, substance, 0x000000);
  else if (is("Valves"))
    DrawLegendDot(painter, rect, 3, substance, 0x000000);
  else if (is("MeasuringPoint"))
    DrawLegendDot(painter, rect, 3, 0x0000FF, 0x000000);
}

// Rows are painted into their own bitmaps first, because their summed heights decide the height of
// the final picture they are then copied into.
void T_kv_Legend::Build() {
  Rebuild();
  const QFont regular;
  QFont bold = regular;
  bold.setBold(true);
  const QFontMetrics metrics(regular);
  // the rows, each its own bitmap
  const int rowWidth = Width - 2 * Border - Margins.left() - Margins.right() - Paddings.left() - Paddings.right();
  std::vector<QImage> rows;
  int total = 0;
  for (int i = 0; i < FRows.Count(); ++i) {
    const TLegendItem* row = FRows[i];
    const QRect text = metrics.boundingRect(QRect(SymbolWidth + 4, 0, rowWidth - SymbolWidth - 4, 1000),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, row->Caption);
    // Text 16 pixels high has its bottom at 15 and gives a bitmap of 19 rows; drawn from row 2, it
    // keeps a small gap above and below.
    QImage bitmap(rowWidth, text.bottom() + 4, QImage::Format_RGB888);
    // A new QImage holds undefined pixels, so it must be filled before painting.
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    painter.setFont(regular);
    painter.setPen(Qt::black);
    painter.drawText(QRect(SymbolWidth + 4, 2, rowWidth, bitmap.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     row->Caption);
    KvIndPaintLegendGlyph(painter, QRect(QPoint(0, 2), QPoint(SymbolWidth, bitmap.height() - 2)), row->Key,
                          row->SubstanceKind);
    // The painter must let go of the bitmap before it is moved into the list; the height is also
    // added before the move, which empties the source.
    painter.end();
    total += bitmap.height();
    rows.push_back(std::move(bitmap));
  }
  // Without rows one text line is reserved for the no-data message.
  if (rows.empty()) total = metrics.height();
  const int titleHeight = metrics.height();
  Height = titleHeight + Border + Margins.top() + Paddings.top() + Border + Margins.bottom() + Paddings.bottom() + total;
  QImage picture(Width, Height, QImage::Format_RGB888);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setFont(bold);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  // The frame starts half a title line down, so its top edge runs through the middle of the title.
  painter.drawRoundedRect(QRect(QPoint(Margins.left(), Margins.top() + titleHeight / 2),
                                QPoint(Width - Margins.right(), Height - Margins.bottom() - Border)),
                          2.5, 2.5);
  // the title sits over the frame's line
  const QFontMetrics boldMetrics(bold);
  const QRect title(Margins.left() + 10, Margins.top(), boldMetrics.horizontalAdvance(Title) + 4, titleHeight);
  // The white patch wipes out the frame's line behind the title and must come after the frame and
  // before the text.
  painter.fillRect(title, Qt::white);
  painter.drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Title);
  painter.setFont(regular);
  if (rows.empty()) {
    const QRect content(QPoint(Margins.left() + Border + Paddings.left(), titleHeight + Border + Margins.top() + Paddings.top()),
                        QPoint(Width - Margins.right() - Border - Paddings.right(),
                               Height - Border - Margins.bottom() - Paddings.bottom()));
    painter.setPen(QColor(128, 0, 0));
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, kvsLegendNoData);
  }
  int y = titleHeight + Margins.top() + Paddings.top();
  for (const QImage& row : rows) {
    painter.drawImage(Margins.left() + Border + Paddings.left(), y, row);
    y += row.height();
  }
  painter.end();
  SetBitmap(picture);
  // Cleared last, so a build that throws does not clear the flag.
  FDirty = false;
}
