#pragma once
// Floors of the field-model drawing. Objects hold no floor: an object belongs to every
// floor whose z range its own z extent meets, and the ranges follow from the levels of
// all floors, so moving a floor's level moves objects between floors untouched.

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "graphics/engine/kv_geometry.h"
#include "models/field/drawing/kv_politems.h"

#include <QString>

#include <vector>

class TkvGraphicObject;
class TkvPolImage;
class TkvPolLayer;

// The bounds a floor reaches to when nothing limits it.
inline constexpr double kvPolFloorUnbounded = 1000000.0;

// Defaults new objects drawn on a floor take.
struct TkvPolGeometryValues {
  kvDouble DefRoomHeight = 3.0;
  kvDouble DefEmbrasureZ = 0.0;       // bottom of an opening above the floor level
  kvDouble DefEmbrasureHeight = 2.0;
  kvDouble DefPlotLevel = 1.7;        // height of a measurement section's working zone

  void Reset() { *this = TkvPolGeometryValues(); }
  bool operator==(const TkvPolGeometryValues&) const = default;
};

// The heights offered for the next new object: those of the floor it is drawn on, then
// whatever the user typed there.
class TkvPolLastEditData {
public:
  TkvPolGeometryValues Values;

  TkvPolLayer* GetFloor() const { return FFloor; }
  // Nothing for the same floor; otherwise takes that floor's defaults (none: the defaults).
  void SetFloor(TkvPolLayer* floor);

private:
  TkvPolLayer* FFloor = nullptr;
};

class TkvPolLayer : public TkvDBItem {
public:
  explicit TkvPolLayer(TCollection* collection = nullptr);
  ~TkvPolLayer() override;

  TkvPolGeometryValues Defaults;

  QString GetName() const override { return FName; }
  // Signals a change only when the text differs.
  void SetName(const QString& name) override;
  // "<name> (Уровень Z=<level> Диапазон Z: от <lower> до <upper>)", unbounded ends as ∞.
  QString GetDisplayName() const override;

  double GetLevel() const { return FLevel; }
  // Marks the ranges of all floors dirty.
  void SetLevel(double z);
  // Recomputed first when dirty; ±kvPolFloorUnbounded for an open end.
  double GetLowerZ();
  double GetUpperZ();
  bool IsRangeDirty() const { return FRangeDirty; }
  void MarkRangeDirty() { FRangeDirty = true; }

  // A bounds with height overlaps the range (touching does not count); a flat one lies in
  // [lower, upper). withDrawnFloors: the drawn floors are asked too, one level deep.
  bool Contains(const TkvBounds& bounds, bool withDrawnFloors);
  // False for no graphic.
  bool ContainsGraphic(TkvGraphicObject* graphic, bool withDrawnFloors);

  // Other floors whose objects show while this one is current; memory only.
  const std::vector<TkvPolLayer*>& GetDrawnFloors() const { return FDrawnFloors; }
  void AddDrawnFloor(TkvPolLayer* floor);
  void RemoveDrawnFloor(TkvPolLayer* floor);
  bool HasDrawnFloor(const TkvPolLayer* floor) const;

  // Underlay images drawn on this floor; the image keeps the reverse list.
  const std::vector<TkvPolImage*>& GetImages() const { return FImages; }
  // Raises the type-cast error for a row that is not an underlay.
  void AddImage(TkvDBItem* image);
  void RemoveImage(TkvPolImage* image);
  bool HasImage(const TkvPolImage* image) const;

  // The drawing of the floor's table; null outside a drawing table.
  TkvPolMapTable* GetPolTable() const;
  TkvPolMap* GetMap() const;

  void InitNew() override;
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  // The floor leaves the drawn-floors lists of the others and the floor lists of its images.
  void DoDeleting() override;
  void TableChanged() override;

private:
  friend class TkvPolLayerTable;
  void SetRange(double lower, double upper, bool& changed);
  void UpdateRanges();
  void LeaveOthers();

  QString FName;
  bool FRangeDirty = true;
  double FLevel = 0;
  double FLowerZ = -kvPolFloorUnbounded;
  double FUpperZ = kvPolFloorUnbounded;
  std::vector<TkvPolImage*> FImages;
  std::vector<TkvPolLayer*> FDrawnFloors;
};

// The floors in ascending level order.
class TkvPolLayerTable : public TkvPolMapTable {
public:
  // schema replaces $SCHEME_NAME$ in the statement templates.
  TkvPolLayerTable(IkvPolMapHost* map, const QString& schema);

  TkvPolLayer* GetFloor(int index) const;
  TkvPolLayer* CurrentFloor() const;
  void MarkRangesDirty();
  // Sorts when a level is out of order, then gives each floor the range up to the next.
  void UpdateRanges();
  // The first floor in level order holding the graphic; null for none or an empty table.
  TkvPolLayer* FindFloorOf(TkvGraphicObject* graphic, bool withDrawnFloors);

protected:
  void DoAdded(TkvDBItem* item) override;
  void AfterDelete() override;
  void AfterLoad() override;
  void CurrentChanged() override;
  void CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) override;

private:
  bool FUpdatingRanges = false;
};
