#pragma once
// The computational grid a running field-model calculation publishes, drawn into the
// drawing's 3D view by its free volume: the list of time ranges is read on demand, the
// rectangles and line segments of a range when it first becomes the current range.

#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "graphics/engine/kv_points.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TkvPol3dGrid;
class TkvPolFreeVolume;
class TkvPolModel;
class TkvQuery;
class TkvScene;
struct TkvPolTriangleTypeInfo;

// Corners 1 to 4 are points of the grid's Points; the description is the drawing's.
struct TkvPolGridRect {
  TkvPoint* Corners[4] = {};
  int32_t Type = 0;
  const TkvPolTriangleTypeInfo* Description = nullptr;
};

struct TkvPolGridLine {
  TkvPoint* Ends[2] = {};
};

using TkvPolGridRectList = std::vector<std::unique_ptr<TkvPolGridRect>>;
using TkvPolGridLineList = std::vector<std::unique_ptr<TkvPolGridLine>>;

class TkvPol3dGridRange : public TkvDBItem {
public:
  explicit TkvPol3dGridRange(TCollection* collection = nullptr);

  // "От <t_in> c до <t_out> c".
  QString GetDisplayName() const override;
  // Both bounds count.
  bool Contains(double time) const { return TIn <= time && time <= TOut; }
  // The geometry read once, on first need.
  void EnsureLoaded();
  TkvPol3dGrid* GetGrid() const;

  // Seconds, rounded to 3 decimals (ties to even) on reading.
  double TIn = 0;
  double TOut = 0;
  bool Loaded = false;
  // Records of the grid; not owned.
  std::vector<TkvPolGridRect*> Rects;
  std::vector<TkvPolGridLine*> Lines;

  void LoadFromDataSet(TkvDataSet* dataSet) override;
};

class TkvPol3dGridRangeTable : public TkvTable {
  Q_OBJECT
public:
  explicit TkvPol3dGridRangeTable(TkvPol3dGrid* grid);
  TkvPol3dGrid* GetGrid() const { return FGrid; }
  TkvPol3dGridRange* GetRange(int index) const { return static_cast<TkvPol3dGridRange*>(GetItem(index)); }
  TkvPol3dGridRange* CurrentRange() const { return static_cast<TkvPol3dGridRange*>(Current()); }

protected:
  // A range that becomes current reads its geometry (errors reach the caller); the free
  // volume redraws.
  void CurrentChanged() override;

private:
  TkvPol3dGrid* FGrid;
};

class TkvPol3dGrid {
public:
  TkvPol3dGrid(const QString& schemaName, TkvPolFreeVolume* freeVolume);
  ~TkvPol3dGrid();
  TkvPol3dGrid(const TkvPol3dGrid&) = delete;
  TkvPol3dGrid& operator=(const TkvPol3dGrid&) = delete;

  // The calculation the grid shows; not owned, may be null.
  TkvPolModel* GetModel() const { return FModel; }
  void SetModel(TkvPolModel* model) { FModel = model; }
  TkvPolFreeVolume* GetFreeVolume() const { return FFreeVolume; }
  const QString& GetSchemaName() const { return FSchemaName; }
  TkvPol3dGridRangeTable* GetRanges() const { return FRanges.get(); }
  TkvPoints* GetPoints() const { return FPoints.get(); }
  const TkvPolGridRectList& GetRects() const { return FRects; }
  const TkvPolGridLineList& GetLines() const { return FLines; }

  // Back to not loaded: points, records and ranges gone.
  void Clear();
  bool IsLoaded() const { return FLoaded; }
  // Not loaded, bound to a calculation, and the calculation has a status.
  bool NeedsLoad() const;
  bool IsEmpty() const;
  // Raises "Сетка не привязана к расчёту" without a calculation.
  void CheckModel() const;
  // The ranges read over a connection this thread shares for the read; true when there
  // were any. A failure clears the grid and raises with the server's message.
  bool Load();
  // The geometry active at the middle of the range.
  void LoadRange(TkvPol3dGridRange* range);
  // The free surfaces' rectangles (type 1) are left out; the caller redraws.
  bool GetHideType1() const { return FHideType1; }
  void SetHideType1(bool hide) { FHideType1 = hide; }
  // The current range; scaled opacities are multiplied by opacityFactor.
  void Draw(TkvScene* scene, double opacityFactor);

  // The statements of a range's geometry, calculation id and midpoint put in.
  QString RectsSQL(double middle) const;
  QString LinesSQL(double middle) const;
  QString RangesSQL() const;

private:
  void ReadRects(TkvQuery* query, TkvPol3dGridRange* range);
  void ReadLines(TkvQuery* query, TkvPol3dGridRange* range);
  QString CalcID() const;

  QString FSchemaName;
  TkvPolFreeVolume* FFreeVolume;
  TkvPolModel* FModel = nullptr;
  std::unique_ptr<TkvPoints> FPoints;
  TkvPolGridRectList FRects;
  TkvPolGridLineList FLines;
  std::unique_ptr<TkvPol3dGridRangeTable> FRanges;
  bool FLoaded = false;
  bool FHideType1 = false;
};
