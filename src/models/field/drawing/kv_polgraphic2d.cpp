#include "models/field/drawing/kv_polgraphic2d.h"

#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_pens.h"
#include "models/field/drawing/kv_politems.h"
#include "platform/sysutils.h"

// ---------------------------------------------------------------- TkvPolText

TkvPolText::TkvPolText(TkvGraphicObject* owner) : TkvText(owner) {
  SetOption(goClosed, true);
  NeedRotation();
  SetSelectMode(1);
}

// ---------------------------------------------------------------- TkvPolGraphic2D

TkvPolGraphic2D::TkvPolGraphic2D(TkvGraphicObject* owner) : TkvDBPolyLine(owner) {
  SetOption(goSnapToPoints, true);
  SetSelectMode(2);
  SetCullByView(true);
}

void TkvPolGraphic2D::AfterConstruction() {
  TkvDBPolyLine::AfterConstruction();
  // Made here, where the kind's own CreateCaption answers.
  FLabel = CreateCaption();
  if (FLabel) FLabel->SetOption(goService, true);
}

QString TkvPolGraphic2D::GetClassCaption() const {
  const QString caption = KvPolKindCaption(GetKind());
  return caption.isEmpty() ? TkvDBPolyLine::GetClassCaption() : caption;
}

int32_t TkvPolGraphic2D::GetKindFlag() const {
  const TkvPolKindInfo* info = KvPolKindInfo(GetKind());
  return info ? info->KindFlag : 0;
}

TkvPolText* TkvPolGraphic2D::CreateCaption() {
  auto* label = KvNewGraphic<TkvPolText>(this);
  label->SetParent(this);
  for (int bit = goInParentBounds; bit <= goScalable; ++bit) label->SetOption(bit, false);
  label->SetCullByView(true);
  label->SetFontHeight(0.4f);
  label->SetAlignment(1);
  label->SetLayout(2);
  label->SetSelectMode(1);
  return label;
}

void TkvPolGraphic2D::DoGeometryChanged() {
  TkvDBPolyLine::DoGeometryChanged();
  if (!FLabel || !HasPoints() || GetPoints()->Count() == 0) return;
  TkvBounds bounds;
  if (!CalcPointsBounds(bounds)) return;
  const TPoint3 centre = bounds.Center();
  TkvPoint* position = FLabel->NeedPosition();
  if (FLabel->GetFollowsObject())
    position->SetPoint(centre);
  else
    position->SetPoint(TPoint3(position->GetPoint().X, position->GetPoint().Y, centre.Z));
}

void TkvPolGraphic2D::SetPenStyle(quint32 color, double width) {
  TkvPen* pen = NeedPen();
  pen->SetColor(color);
  pen->SetWidth(width);
}

void TkvPolGraphic2D::SetBrushStyle(quint32 color, quint8 alpha) {
  TkvBrush* brush = NeedBrush();
  brush->SetColor(color);
  brush->SetAlpha(alpha);
}

// ---------------------------------------------------------------- volumes

bool TkvPolVolumePolyLine::CalcPointsBounds(TkvBounds& bounds) {
  if (!TkvPolCustomPolyLine::CalcPointsBounds(bounds)) return false;
  if (auto* volume = dynamic_cast<TkvPolVolume*>(GetDBGItem())) bounds.Max.Z = bounds.Min.Z + volume->GetHeight();
  bounds.UpdateEmpty();
  return true;
}

// ---------------------------------------------------------------- the kinds

TkvPolDoor::TkvPolDoor(TkvGraphicObject* owner) : TkvPolCustomPolyLine(owner) {
  for (int bit = goDeletable; bit <= goScalable; ++bit) SetOption(bit, false);
  SetPenStyle(0xFF0000, 2);
}

TkvPolRoomGraphic::TkvPolRoomGraphic(TkvGraphicObject* owner) : TkvPolVolumePolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(23230, 1);
  SetBrushStyle(33023, 100);
}

TkvPolEmbrasureGraphic::TkvPolEmbrasureGraphic(TkvGraphicObject* owner) : TkvPolVolumePolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(255, 1);
  SetBrushStyle(255, 50);
}

TkvPolRemovedVolumeGraphic::TkvPolRemovedVolumeGraphic(TkvGraphicObject* owner) : TkvPolVolumePolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(0x8000, 1);
  SetBrushStyle(0x8000, 20);
}

TkvPolPlotGraphic::TkvPolPlotGraphic(TkvGraphicObject* owner) : TkvPolHatchedPolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(0xFF0000, 1);
  SetBrushStyle(0xFF0000, 255);
}

TkvPolFirePlaneGraphic::TkvPolFirePlaneGraphic(TkvGraphicObject* owner) : TkvPolHatchedPolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(0x3FFF, 1);
  SetBrushStyle(255, 255);
}

TkvPolHorisontalVentilationGraphic::TkvPolHorisontalVentilationGraphic(TkvGraphicObject* owner)
    : TkvPolHatchedPolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(65280, 1);
  SetBrushStyle(65280, 255);
}

TkvPolVerticalVentilationGraphic::TkvPolVerticalVentilationGraphic(TkvGraphicObject* owner)
    : TkvPolCustomPolyLine(owner) {
  SetOption(goClosed, false);
  SetPenStyle(65280, 2);
}

TkvPolSensorGraphic::TkvPolSensorGraphic(TkvGraphicObject* owner) : TkvPolGraphic2D(owner) {
  SetOption(goClosed, false);
  SetPenStyle(0, 1);
}

TkvPolHorisontalWallGraphic::TkvPolHorisontalWallGraphic(TkvGraphicObject* owner) : TkvPolCustomPolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(0, 1);
  SetBrushStyle(0xC0C0C0, 50);
}

TkvPolVerticalWallGraphic::TkvPolVerticalWallGraphic(TkvGraphicObject* owner) : TkvPolCustomPolyLine(owner) {
  SetOption(goClosed, false);
  SetPenStyle(0, 3);
}

// ---------------------------------------------------------------- TkvPolMapLayersInfo

TkvPolMapLayersInfo::TkvPolMapLayersInfo(TkvMap* map) : TkvGraphicObject(map) {
  if (!map) throw Exception(QStringLiteral("Объект должен принадлежать чертежу."));
  SetParent(map);
  SetOption(goService, true);
}
