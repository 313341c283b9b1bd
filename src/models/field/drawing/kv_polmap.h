#pragma once
// The drawing of one field-model calculation: a multi-floor plan whose objects are rows
// of the object tables and drawable objects at once. Every kind has its table and its
// layer; the layers show only what lies on the current floor.

#include "core/kv_nullable.h"
#include "graphics/engine/kv_map.h"
#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_pollabels.h"
#include "models/field/drawing/kv_polrooms.h"

#include <QString>

#include <memory>
#include <mutex>

class IkvPolModelLink;
class TkvDataSet;
class TkvDrawParams;
class TkvQuery;
class TkvPolEmbrasureTable;
class TkvPolFirePlane;
class TkvPolImageTable;
class TkvPolMap;
class TkvPolPlotTable;
class TkvPolRemovedVolumeTable;
class TkvPolSensorTable;
class TkvPolVentilationTable;
class TkvPolWallTable;

// A layer of the drawing: its children are drawn only when on the current floor.
class TkvPolMapLayer : public TkvLayer {
public:
  explicit TkvPolMapLayer(TkvPolMap* map);

  QString ClassName() const override { return QStringLiteral("TkvPolMapLayer"); }
  TkvPolMap* GetPolMap() const { return FPolMap; }
  void DrawChildren(TkvScene* scene, bool force) override;
  // allow stays as it is for the layer itself, under a frame without floor filter and for
  // service objects; an object with option bit 11 lifts the filter for its children.
  virtual void FilterChild(TkvDrawParams* params, TkvGraphicObject* object, bool& allow);

private:
  TkvPolMap* FPolMap;
};

// Underlays show on every floor.
class TkvPolMapImagesLayer : public TkvPolMapLayer {
public:
  using TkvPolMapLayer::TkvPolMapLayer;
  QString ClassName() const override { return QStringLiteral("TkvPolMapImagesLayer"); }
  void FilterChild(TkvDrawParams* /*params*/, TkvGraphicObject* /*object*/, bool& /*allow*/) override {}
};

// Makes the drawing's settings and keeps them per calculation. The settings live in a
// library above this one, which installs its maker at start-up (InstallKvPolMapSettings);
// without one a drawing has no settings and shows every kind.
class IkvPolMapSettingsMaker {
public:
  virtual std::unique_ptr<TkvMapSettings> Create(TkvPolMap* map) = 0;
  // Keyed by the calculation: a stored one reads its cached settings, a new one the user's
  // defaults.
  virtual void Open(TkvMapSettings* settings, const QString& calcId, bool isNew) = 0;

protected:
  ~IkvPolMapSettingsMaker() = default;
};

// Each object table is made as TkvTable::Create<T>(IkvPolMapHost* map, const QString& schema),
// the schema filling $SCHEME_NAME$ of its statement templates.
class TkvPolMap : public TkvMap, public IkvPolMapHost, public IkvPolRoomsHost {
public:
  // model may be null (a drawing of its own, in tests); schema fills $SCHEME_NAME$.
  TkvPolMap(IkvPolModelLink* model, const QString& schema);
  ~TkvPolMap() override;
  void BeforeDestruction() override;

  QString ClassName() const override { return QStringLiteral("TkvPolMap"); }

  // ---- IkvPolMapHost ----
  TkvPolMap* GetPolMap() override { return this; }
  // rebuild3D := rebuild, false while the load lock holds (and then nothing else
  // changes); otherwise the volume cache is dropped and error3D cleared.
  void Invalidate3D(bool rebuild) override;
  double GetCurrentLevel() override;
  TkvPolVertexTable* GetVertexTable() override { return FVertices.get(); }
  TkvPolTriangleTable* GetTriangleTable() override { return FTriangles.get(); }
  TkvPolFaceTable* GetFaceTable() override { return FFaces.get(); }
  IkvPolRoomsHost* GetRoomsHost() override { return this; }
  // Bound to the vertex, triangle and face lists; owned.
  TkvPolDataCollector* GetCollector() const { return FCollector.get(); }
  // Through an index of the vertex list, made again when the list changed.
  TkvPolDBVertex* FindVertexByID(const QString& id) override { return FVertexIndex.Find(FVertices.get(), id); }
  // Held by whoever clears or fills the 3D primitive and link lists off the main thread;
  // a paint only tries it.
  std::mutex& Get3DDataLock() { return F3DDataLock; }

  // ---- IkvPolRoomsHost ----
  TkvPolRoomTable* GetRoomTable() override { return FRooms.get(); }
  bool IsLoadLocked() override { return FLoadLock > 0; }
  // True while Clear runs and while the drawing is destroyed.
  bool IsClearing() override { return FClearing || FDestroying; }

  IkvPolModelLink* GetModel() const { return FModel; }
  const QString& GetSchemaName() const { return FSchemaName; }

  // ---- tables ----
  TkvPolLayerTable* GetFloors() const { return FFloors.get(); }
  TkvPolRoomTable* GetRooms() const { return FRooms.get(); }
  TkvPolEmbrasureTable* GetOpenings() const { return FOpenings.get(); }
  TkvPolRemovedVolumeTable* GetRemovedVolumes() const { return FRemovedVolumes.get(); }
  TkvPolPlotTable* GetPlots() const { return FPlots.get(); }
  TkvPolVentilationTable* GetVentilation() const { return FVentilation.get(); }
  TkvPolSensorTable* GetSensors() const { return FSensors.get(); }
  TkvPolWallTable* GetWalls() const { return FWalls.get(); }
  TkvPolImageTable* GetImages() const { return FImages.get(); }
  TkvPolFirePlane* GetFirePlane() const { return FFirePlane; }
  // The object tables (not floors) as their common base, null-free, in the drawing's order:
  // images, rooms, openings, removed volumes, plots, ventilation, sensors, walls.
  std::vector<TkvPolMapTable*> GetObjectTables() const;

  // ---- layers ----
  TkvPolMapLayer* GetCommonLayer() const { return FCommonLayer; }
  TkvPolMapLayer* GetUserLayer() const { return FUserLayer; }
  TkvPolMapImagesLayer* GetImagesLayer() const { return FImagesLayer; }
  TkvPolMapLayer* GetRoomsLayer() const { return FRoomsLayer; }
  TkvPolMapLayer* GetOpeningsLayer() const { return FOpeningsLayer; }
  TkvPolMapLayer* GetRemovedVolumesLayer() const { return FRemovedVolumesLayer; }
  TkvPolMapLayer* GetPlotsLayer() const { return FPlotsLayer; }
  TkvPolMapLayer* GetFirePlaneLayer() const { return FFirePlaneLayer; }
  TkvPolMapLayer* GetVentilationLayer() const { return FVentilationLayer; }
  TkvPolMapLayer* GetSensorsLayer() const { return FSensorsLayer; }
  TkvPolMapLayer* GetWallsLayer() const { return FWallsLayer; }

  // Keys of the kinds in any letter case go to their table and layer; others to the
  // user layer (when the desc names no owner or the drawing).
  TkvGraphicObject* CreateObject(const TkvCreateDesc& desc) override;
  // A read that fails takes back the rows it made with their graphics.
  bool LoadObjectsFromStream(QIODevice* stream, std::vector<TkvGraphicObject*>* list) override;

  // Drawings made afterwards get their settings from it; null: none.
  static void SetSettingsMaker(IkvPolMapSettingsMaker* maker);
  // The calculation's settings (see IkvPolMapSettingsMaker::Open); nothing without settings.
  void OpenSettings(const QString& calcId, bool isNew);

  // Kind bits (TkvPolKindFlag) of the layers shown, all at first; the settings object sets them.
  int32_t GetVisibleKinds() const { return FVisibleKinds; }
  void SetVisibleKinds(int32_t kinds);
  void UpdateLayerVisibility();
  // 0 normal; 1 underlay editing: the user and underlay layers always show.
  int32_t GetShowMode() const { return FShowMode; }
  void SetShowMode(int32_t mode);

  TkvPolLayer* GetCurrentFloor() const;
  bool IsOnCurrentFloor(TkvGraphicObject* graphic, bool withDrawnFloors = true);
  // Every row's graphic into its kind's layer; after loading.
  void AssignKindLayers();

  void BeginLoadLock();
  // At 0: rebuild3D := error3D.
  void EndLoadLock();
  int GetLoadLock() const { return FLoadLock; }
  bool GetError3D() const { return FError3D; }
  void SetError3D(bool value) { FError3D = value; }
  bool GetRebuild3D() const { return FRebuild3D; }
  bool AreLabelsDirty() const { return FLabelsDirty; }
  void MarkLabelsDirty();

  // Rooms and openings together; cached until Invalidate3D.
  kvDouble GetTotalVolume();
  bool HasTotalVolume() const { return !FTotalVolume.IsNull(); }

  TkvPolLastEditData& GetLastEdit() { return FLastEdit; }

  // Before a save: every row gets a fresh id on first request.
  void ClearObjectIDs();
  void RenumberObjects();
  void ResetLinks();
  void RelinkObjects(bool resetFirst);

  // ---- 2D collection and labels (the pre-save step; main thread) ----
  // The 3D data dropped, the grid spanned over the objects, then every outline as vertices
  // and links, the fire point's own vertex, the images' links and the labels.
  void Collect2DData();
  // The underlays' position and rotation vertices.
  void CollectImageLinks();
  // Nothing unless the labels are dirty; otherwise the list is collected again.
  void CollectLabels();
  // The labels the drawing stores: watched, never owned.
  TkvPolLabelList& GetLabels() { return FLabels; }
  // Runs the label view on the query's thread and applies the rows on the drawing's.
  // The vertex list and the object tables must be loaded.
  void LoadLabels(TkvQuery* query);
  // Main thread: the list := the labels of the rows from the current record on. Types
  // other than 1..6 and unknown objects are skipped; a missing vertex keeps the point.
  void ReadLabels(TkvDataSet* rows);
  void ApplyLabelRows(const std::vector<TkvPolLabelRow>& rows);
  // Nothing without labels; otherwise every label's statement in one text, run once.
  void SaveLabels(TkvQuery* query);
  // The text SaveLabels sends; empty without labels.
  QString LabelsSQL();

  // The filter of a PDF export: the floor filter of the layers for every object but the
  // drawing.
  void ExportFilter(TkvScene* scene, TkvGraphicObject* object, bool& allow);

  void Clear() override;
  // Every face lets go of its triangles, the objects drop their 3D data and links, then the
  // faces, triangles and vertices go; nothing while the drawing is destroyed.
  void ClearGeometry3D();
  // The objects' box (heights included), fire point too. Not the drawing's own bounds:
  // those leave out what its layers hide and take in the user's frames.
  TkvBounds ObjectBounds();

protected:
  void DoReset() override;
  void CreateSettings(std::unique_ptr<TkvMapSettings>& settings) override;
  void DestroyObject(TkvGraphicObject* object) override;

private:
  friend class TkvPolFirePlane;
  TkvPolMapLayer* AddKindLayer(TkvPolMapLayer* layer, TkvGraphicObject* parent);
  TkvGraphicObject* AddRowGraphic(TkvPolMapTable* table, TkvPolMapLayer* layer, TkvDBGItem** row);
  void DropTables();

  IkvPolModelLink* FModel;
  QString FSchemaName;
  // Before the tables, whose link tables point into them.
  std::unique_ptr<TkvPolVertexTable> FVertices;
  std::unique_ptr<TkvPolTriangleTable> FTriangles;
  std::unique_ptr<TkvPolFaceTable> FFaces;
  std::unique_ptr<TkvPolDataCollector> FCollector;
  TkvPolVertexIndex FVertexIndex;
  std::mutex F3DDataLock;
  std::unique_ptr<TkvPolLayerTable> FFloors;
  std::unique_ptr<TkvPolImageTable> FImages;
  std::unique_ptr<TkvPolRoomTable> FRooms;
  std::unique_ptr<TkvPolEmbrasureTable> FOpenings;
  std::unique_ptr<TkvPolRemovedVolumeTable> FRemovedVolumes;
  std::unique_ptr<TkvPolPlotTable> FPlots;
  std::unique_ptr<TkvPolVentilationTable> FVentilation;
  std::unique_ptr<TkvPolSensorTable> FSensors;
  std::unique_ptr<TkvPolWallTable> FWalls;
  TkvPolFirePlane* FFirePlane = nullptr;

  int32_t FShowMode = 0;
  int32_t FVisibleKinds;
  TkvPolMapLayer* FCommonLayer = nullptr;
  TkvPolMapLayer* FUserLayer = nullptr;
  TkvPolMapImagesLayer* FImagesLayer = nullptr;
  TkvPolMapLayer* FRoomsLayer = nullptr;
  TkvPolMapLayer* FOpeningsLayer = nullptr;
  TkvPolMapLayer* FRemovedVolumesLayer = nullptr;
  TkvPolMapLayer* FPlotsLayer = nullptr;
  TkvPolMapLayer* FFirePlaneLayer = nullptr;
  TkvPolMapLayer* FVentilationLayer = nullptr;
  TkvPolMapLayer* FSensorsLayer = nullptr;
  TkvPolMapLayer* FWallsLayer = nullptr;

  TkvPolLastEditData FLastEdit;
  bool FError3D = false;
  bool FRebuild3D = false;
  int FLoadLock = 0;
  bool FClearing = false;
  bool FDestroying = false;
  kvDouble FTotalVolume;
  bool FLabelsDirty = false;
  TkvPolLabelList FLabels;
};
