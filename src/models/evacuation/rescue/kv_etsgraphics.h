#pragma once
// The plan graphics of rescue start plots and paths: the graphic's points are the item's
// vertices. Drawing the path arrow and the drawing commands come with the map editor.

#include "graphics/objects/db/kv_dbgraphic.h"

#include <QString>

#include <cstdint>

class TkvEtsPath;

// Blue, (0, 0, 255) with red in the lowest byte.
inline constexpr quint32 EtsColorBlue = 0xFF0000;
inline constexpr quint8 EtsFillAlpha = 100;

// The closed outline of a rescue start plot.
class TkvEtsGraphicPlot : public TkvDBPolyLine {
public:
  explicit TkvEtsGraphicPlot(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvEtsGraphicPlot"); }
};

// The arrow of a rescue path: start and end.
class TkvEtsGraphicPath : public TkvDBPolyLine {
public:
  explicit TkvEtsGraphicPath(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvEtsGraphicPath"); }

  void SetDBItem(TkvDBItem* item) override;
  TkvEtsPath* GetPath() const { return FPath; }
  double GetArrowHalfWidth() const { return FW0; }
  // Below 0 until the arrow is built again.
  double GetArrowSize() const { return FW; }

protected:
  void DoGeometryChanged() override;

private:
  TkvEtsPath* FPath = nullptr;
  double FW0 = 1.0;
  double FW = -1.0;
};
