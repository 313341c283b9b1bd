#include "models/evacuation/rescue/kv_etsgraphics.h"

#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/rescue/kv_etsitems.h"

TkvEtsGraphicPlot::TkvEtsGraphicPlot(TkvGraphicObject* owner) : TkvDBPolyLine(owner) {
  NeedBrush()->SetColor(EtsColorBlue);
  NeedBrush()->SetAlpha(EtsFillAlpha);
  NeedPen()->SetColor(EtsColorBlue);
  SetOption(goClosed, true);
}

TkvEtsGraphicPath::TkvEtsGraphicPath(TkvGraphicObject* owner) : TkvDBPolyLine(owner) {
  NeedPen()->SetColor(0);
  NeedBrush()->SetColor(EtsColorBlue);
  NeedBrush()->SetAlpha(EtsFillAlpha);
  GetPoints()->SetCount(2);
}

void TkvEtsGraphicPath::SetDBItem(TkvDBItem* item) {
  TkvDBPolyLine::SetDBItem(item);
  FPath = dynamic_cast<TkvEtsPath*>(GetDBItem());
}

void TkvEtsGraphicPath::DoGeometryChanged() {
  FW = -1;
  TkvDBPolyLine::DoGeometryChanged();
}
