#pragma once
// The plan graphics of rescue start plots and paths: the graphic's points are the item's
// vertices. A path draws as a translucent arrow from its start to its end.

#include "graphics/engine/kv_geometry.h"
#include "graphics/objects/db/kv_dbgraphic.h"

#include <QString>

#include <array>
#include <cstdint>

class TkvEtsPath;

// Blue, (0, 0, 255) with red in the lowest byte.
inline constexpr quint32 EtsColorBlue = 0xFF0000;
inline constexpr quint32 EtsColorRed = 0x0000FF;
inline constexpr quint32 EtsColorGreen = 0x00FF00;
// Amber (255, 191, 0): the outline of a stair path.
inline constexpr quint32 EtsColorAmber = 0x00BFFF;
inline constexpr quint8 EtsFillAlpha = 100;

// The closed outline of a rescue start plot.
class TkvEtsGraphicPlot : public TkvDBPolyLine {
public:
  explicit TkvEtsGraphicPlot(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvEtsGraphicPlot"); }

  // Vertex, segment and move handles.
  void CreateHandles(TKvHandleContainer* container) override;

protected:
  void DrawOutline(TkvScene* scene) override;
};

// The arrow of a rescue path: start and end.
class TkvEtsGraphicPath : public TkvDBPolyLine {
public:
  // The arrow's outline: the shaft's start side, the head's base, the tip, back down.
  using TArrow = std::array<TPoint3, 7>;
  // Three triangles: the shaft in two, the head.
  static constexpr std::array<quint16, 9> ArrowTriangles{0, 6, 1, 6, 5, 1, 2, 4, 3};

  explicit TkvEtsGraphicPath(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvEtsGraphicPath"); }

  void SetDBItem(TkvDBItem* item) override;
  TkvEtsPath* GetPath() const { return FPath; }
  double GetArrowHalfWidth() const { return FW0; }
  // Below 0 until the arrow is built again.
  double GetArrowSize() const { return FW; }
  // The arrow as the next drawing shows it (built first when stale).
  const TArrow& GetArrow();
  // The fill the next drawing takes: red for an unreachable path, green for a final one.
  quint32 GetFillColor() const;
  // Amber for a stair path, else the pen's.
  quint32 GetOutlineColor() const;

  // Vertex and segment handles; a path is not moved whole.
  void CreateHandles(TKvHandleContainer* container) override;

  // The arrow from start to end with half-width w0: shorter than 2·w0 it is stretched about
  // its middle, of no length it lies along x.
  static TArrow BuildArrow(const TPoint3& start, const TPoint3& end, double w0);

protected:
  void DoGeometryChanged() override;
  void DoDraw(TkvScene* scene) override;

private:
  TkvEtsPath* FPath = nullptr;
  double FW0 = 1.0;
  double FW = -1.0;
  TArrow FArrow{};
};
