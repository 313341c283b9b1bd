/*
 * Builds the fixed list of entries of a plot map's legend and draws their symbols. The constructor
 * gives every entry a code as its Tag, and drawing picks the symbol by that code: swatches, the
 * dashed link line and the arrows come from DrawItemSymbol, hatched rectangles from the entry's
 * own DrawSymbol. Swatch and hatch colours are read from the map's settings at each drawing, while
 * arrow colours are fixed in a table. Separately, a picture object loads a PDF file at its first
 * drawing and paints it scaled at a point; one shared instance serves the disabled-person sign.
 */
#include "models/evacuation/eteit/kv_eteitlegend.h"

#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_hatching.h"
#include "graphics/objects/kv_pictures.h"
#include "core/kv_application.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFileInfo>

#include <cmath>

const char* const KvEteItLegendWithoutMap = "Легенда должны быть связана с картой участков";

namespace {

// Marks a colour setting that means "draw nothing"; DrawSwatch compares against it before it
// touches the pen.
constexpr quint32 KNoColour = 0x1FFFFFFF;

// The arrow entries: path arrows 7 to 9, direction arrows 10 to 13.
struct TArrowEntry {
  qint32 Code;
  bool Path;
  quint32 Colour;
};
constexpr TArrowEntry KArrowEntries[] = {
    {7, true, KvPlotArrowRed},    {8, true, KvPlotArrowBlue},    {9, true, KvPlotArrowGreen},
    {10, false, KvPlotArrowRed},  {11, false, KvPlotArrowBlue},  {12, false, KvPlotArrowGreen},
    {13, false, KvPlotArrowBlack},
};

// Null when the item sits in another kind of legend or the legend has no map; DrawSymbol then
// keeps its black default.
TPlotsMapSettings* SettingsOf(const TkvLegendItem* item) {
  auto* legend = dynamic_cast<TkvEteItLegend*>(item->GetLegend());
  return legend && legend->GetMap() ? legend->GetMap()->GetPlotsSettings() : nullptr;
}

}  // namespace

// --- TkvEteItPlotLegend

TkvEteItPlotLegend::TkvEteItPlotLegend(TkvLegendItems* items, const QString& text, qint32 code)
    : TkvLegendItem(items), FHatching(KvNewGraphic<TkvHatching>()) {
  SetCaption(text);
  Tag = code;
  FHatching->SetAngle(-45);
}

TkvEteItPlotLegend::~TkvEteItPlotLegend() { TkvGraphicObject::Free(FHatching); }

void TkvEteItPlotLegend::DrawSymbol(TkvScene* scene, const TRect2& rect) {
  TPlotsMapSettings* settings = SettingsOf(this);
  quint32 colour = KvPlotArrowBlack;
  if (settings) {
    switch (Tag) {
      case 3:
        colour = settings->GetOccupiedPlotColour();
        break;
      case 4:
        colour = settings->GetFinalPlotColour();
        break;
      case 5:
        colour = settings->GetCongestionColour();
        break;
      default:
        break;
    }
  }
  TkvLegend* legend = GetLegend();
  // The spacing follows the row height, so the hatch scales with the legend: a row 10 high gives a
  // step of 3.
  FHatching->SetStep((legend ? legend->GetRowHeight() : 1) * 0.3);
  FHatching->NeedPen()->SetColor(colour);
  TkvPoints* points = FHatching->GetPoints();
  // The same four points are overwritten at each drawing. They go round the rectangle corner by
  // corner; swapping two of them would make the outline cross itself.
  points->SetCount(4);
  points->GetItem(0)->SetPoint(TPoint3(rect.X1, rect.Y1, 0));
  points->GetItem(1)->SetPoint(TPoint3(rect.X2, rect.Y1, 0));
  points->GetItem(2)->SetPoint(TPoint3(rect.X2, rect.Y2, 0));
  points->GetItem(3)->SetPoint(TPoint3(rect.X1, rect.Y2, 0));
  FHatching->Draw(scene);
}

// --- TkvEteItLegend

TkvEteItLegend::TkvEteItLegend(T_kv_EteIt_Map* map, TkvGraphicObject* owner) : TkvLegend(owner), FMap(map) {
  // DrawItemSymbol uses FMap without a test, so a legend must never come into being without a map.
  if (!map) throw Exception(QString::fromUtf8(KvEteItLegendWithoutMap));
  TkvLegendItems* items = Items();
  const QString occupied = QStringLiteral("Участок с людьми");
  items->AddItem(QStringLiteral("Участок"), 1);
  items->AddItem(QStringLiteral("Участок типа лестница/пандус"), 2);
  items->AddItem(QStringLiteral("Участок с ошибками"), KvEteItLegendErrorCode);
  // Codes 3 to 5 need the subclass, because their hatching belongs to the entry itself and is
  // freed with it.
  new TkvEteItPlotLegend(items, occupied, 3);
  new TkvEteItPlotLegend(items, occupied, 4);
  new TkvEteItPlotLegend(items, QStringLiteral("Участок со скоплением более 6-ти мин."), 5);
  items->AddItem(QStringLiteral("Связь участков"), 6);
  items->AddItem(QStringLiteral("Эвакуационный путь Участок-Участок"), 7);
  items->AddItem(QStringLiteral("Эвакуационный путь Участок-Проём-Участок"), 8);
  items->AddItem(QStringLiteral("Эвакуационный путь на улицу"), 9);
  items->AddItem(QStringLiteral("Направление движения с участка на участок или с конечного участка"), 10);
  items->AddItem(QStringLiteral("Направление движения с участка на участок через проём"), 11);
  items->AddItem(QStringLiteral("Направление выхода с конечного участка через проём"), 12);
  items->AddItem(QStringLiteral("Направление движения с участка через разные связи"), 13);
}

void TkvEteItLegend::DrawItemSymbol(TkvLegendItem* item, TkvScene* scene, const TRect2& rect) {
  TPlotsMapSettings* settings = FMap->GetPlotsSettings();
  switch (item->Tag) {
    case 1:
      DrawSwatch(scene, rect, settings->GetPlotOutlineColour());
      break;
    case 2:
      DrawSwatch(scene, rect, settings->GetStairsOutlineColour());
      break;
    case KvEteItLegendErrorCode:
      DrawSwatch(scene, rect, settings->GetErrorColour());
      break;
    case 6:
      DrawLinkSymbol(scene, rect);
      break;
    default:
      // A code that is not in the table draws nothing, so a new arrow entry needs a row in
      // KArrowEntries as well as an item in the constructor.
      for (const TArrowEntry& arrow : KArrowEntries)
        if (arrow.Code == item->Tag) DrawArrowSymbol(scene, rect, arrow.Path, arrow.Colour);
      break;
  }
}

void TkvEteItLegend::DrawSwatch(TkvScene* scene, const TRect2& rect, quint32 colour) {
  // The solid one-unit line is set even when no colour follows, so the scene's line state is the
  // same after either outcome.
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1.0);
  if (colour == KNoColour) return;
  scene->SetPenColorOpaque(colour);
  scene->DrawRect(rect);
}

void TkvEteItLegend::DrawLinkSymbol(TkvScene* scene, const TRect2& rect) {
  scene->SetPenColorOpaque(KvPlotArrowBlack);
  scene->SetLineStipple(0x0F0F, 1);
  scene->SetLineWidth(2.0);
  const double y = (rect.Y1 + rect.Y2) / 2;
  scene->DrawLine(TPoint3(rect.X1, y, 0), TPoint3(rect.X2, y, 0));
  // Back to a solid line, so that the dashes do not carry over into whatever is drawn next.
  scene->SetLineStipple(0xFFFF, 1);
}

void TkvEteItLegend::ArrowHead(double width, double height, double& length, double& headWidth) {
  // Length and width keep the ratio 1 to 0.65 in both cases. A height of 13 gives a length of 16
  // and a width of 10.4; if the rectangle is only 10 wide, the length drops to 8 and the width to
  // 5.2.
  length = 0.8 * height / 0.65;
  headWidth = 0.8 * height;
  if (width < length) {
    length = 0.8 * width;
    headWidth = 0.65 * length;
  }
}

void TkvEteItLegend::DrawArrowSymbol(TkvScene* scene, const TRect2& rect, bool path, quint32 colour) {
  // The rectangle may come with its sides in either order; from here on x1 is the left side and
  // both extents are not negative.
  const double x1 = std::min(rect.X1, rect.X2);
  const double x2 = std::max(rect.X1, rect.X2);
  const double w = x2 - x1;
  const double h = std::fabs(rect.Y1 - rect.Y2);
  const double yc = (rect.Y1 + rect.Y2) / 2;
  double length = 0;
  double headWidth = 0;
  ArrowHead(w, h, length, headWidth);
  // The tip lies half a head beyond the middle for a path arrow. With sides at 0 and 40 and a head
  // of 16 it is at 28, so the head covers 12 to 28; a direction arrow has its tip at 40 and its
  // shaft starts at 16.
  const double tip = path ? x2 - w / 2 + length / 2 : x2;
  scene->SetPenColorOpaque(colour);
  scene->SetBrushColorOpaque(colour);
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1.0);
  if (path) scene->DrawLine(TPoint3(x1, yc, 0), TPoint3(x2, yc, 0));
  else scene->DrawLine(TPoint3(x2, yc, 0), TPoint3(x2 - 1.5 * length, yc, 0));
  TPointList head;
  head.Add(TPoint3(tip, yc, 0));
  head.Add(TPoint3(tip - length, yc - headWidth / 2, 0));
  head.Add(TPoint3(tip - length, yc + headWidth / 2, 0));
  scene->FillPointList(head);
}

// --- TkvPictureFile

TkvPictureFile::TkvPictureFile(QObject* owner, const QString& fileName) : QObject(owner), FFileName(fileName) {}

TkvPictureFile::~TkvPictureFile() {
  if (FPicture) TkvGraphicObject::Free(FPicture);
}

QString TkvPictureFile::FullPath() const {
  if (QDir::isAbsolutePath(FFileName)) return FFileName;
  TkvApplication* app = KvApplicationIfExists();
  return app ? QDir(app->ProgramFolder()).filePath(FFileName) : FFileName;
}

// FPicture is assigned only at the very end, so every early return leaves the object without a
// picture and Draw then paints nothing.
void TkvPictureFile::Load() {
  const QString path = FullPath();
  if (!QFileInfo::exists(path)) return;
  TkvPicture* picture = KvCreatePicture(KV_PICTURE_PDF);
  if (!picture) return;
  picture->SetCullByView(false);
  try {
    picture->LoadFromFile(path);
  } catch (const Exception&) {
    TkvGraphicObject::Free(picture);
    return;
  }
  const float width = picture->GetImageWidth();
  const float height = picture->GetImageHeight();
  const float larger = std::max(width, height);
  // Dividing by the larger side keeps the proportions: 200 by 100 becomes 1 by 0.5. An image that
  // reports no size gets a unit square instead of a division by zero.
  if (larger <= 0) picture->SetSize(1, 1);
  else picture->SetSize(width / larger, height / larger);
  FPicture = picture;
}

void TkvPictureFile::Draw(TkvScene* scene, const TPoint3& point, double size) {
  // Written as a negation so that a size that is not a number is turned away too.
  if (!(size > 0)) return;
  if (!FLoadTried) {
    // Set before the attempt, so a missing or broken file is tried once and not again at every
    // redraw.
    FLoadTried = true;
    Load();
  }
  if (!FPicture || FPicture->GetLoading()) return;
  scene->PushMatrix();
  try {
    // Translation comes before scaling, so the size enlarges the picture about the given point and
    // does not stretch the offset itself.
    scene->Translate(point.X, point.Y, point.Z);
    scene->Scale(size, size, 1);
    FPicture->Draw(scene);
  } catch (...) {
    // The matrix stack must be balanced on the failing path too, or everything drawn later would
    // be shifted and scaled.
    scene->PopMatrix();
    throw;
  }
  scene->PopMatrix();
}

TkvPictureFile* DisabledManPicture() {
  // The application object deletes the picture as its child; the QPointer then turns null, so a
  // later call makes a new one instead of returning a dangling pointer.
  static QPointer<TkvPictureFile> sign;
  if (!sign) sign = new TkvPictureFile(QCoreApplication::instance(), QStringLiteral("Images/DisabledMan.pdf"));
  return sign;
}
