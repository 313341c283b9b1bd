/*
 * Holds a whole field-model drawing: tables of rows by kind, the layers their graphics are drawn
 * in, the shared vertex, triangle and face lists, and the stored labels. New objects enter as
 * table rows, whose graphics are then attached to the layer of their kind. Before a save,
 * Collect2DData empties the 3D lists and refills vertices and links from the outlines, then
 * gathers the labels. Links, triangles and faces refer to the vertices, so clearing runs from the
 * dependents down to the vertex list. Much of the code checks that it runs on the drawing's
 * thread, and label loading and saving switch to the main thread for it.
 */
#include "models/field/drawing/kv_polmap.h"

#include "core/kv_castmemo.h"
#include "core/kv_mainthread.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_drawparams.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/primitives/kv_polconsts.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmodellink.h"

#include <array>
#include <atomic>

namespace {

// Kept by Clear, never stored with the drawing's objects.
constexpr int kLayerOptions[] = {goKeepOnClear, goService};

// EndUpdate is called on both the normal and the throwing path, so the object's update count stays
// balanced whatever fn does.
template <class F>
void InUpdate(TkvGraphicObject* object, F&& fn) {
  object->BeginUpdate();
  try {
    fn();
  } catch (...) {
    object->EndUpdate();
    throw;
  }
  object->EndUpdate();
}

}  // namespace

// ---------------------------------------------------------------- TkvPolMapLayer

TkvPolMapLayer::TkvPolMapLayer(TkvPolMap* map) : TkvLayer(map), FPolMap(map) {
  for (int bit : kLayerOptions) SetOption(bit, true);
}

void TkvPolMapLayer::DrawChildren(TkvScene* scene, bool force) {
  TkvDrawParamsStack* stack = scene ? scene->GetDrawParams() : nullptr;
  // The filter is set on the current frame before the children are drawn. It asks the stack for
  // the frame again at each call, since the frame current then may be a child's and not the one
  // seen here.
  if (TkvDrawParams* params = stack ? stack->GetCurrent() : nullptr)
    params->SetOnCanDraw([this, stack](TkvScene*, TkvGraphicObject* object, bool& allow) {
      FilterChild(stack->GetCurrent(), object, allow);
    });
  TkvLayer::DrawChildren(scene, force);
}

// An early return leaves allow as the caller set it. Once a block has raised the no-floor flag,
// its parts are no longer tested one by one: the block as a whole is on the floor or not.
void TkvPolMapLayer::FilterChild(TkvDrawParams* params, TkvGraphicObject* object, bool& allow) {
  if (object == this || !object) return;
  if (params && params->GetNoFloorFilter()) return;
  if (object->HasOption(goService)) return;
  // The object's own frame: its children inherit the flag.
  if (object->HasOption(goBlockOption) && params) params->SetNoFloorFilter(true);
  if (FPolMap) allow = FPolMap->IsOnCurrentFloor(object);
}

// ---------------------------------------------------------------- TkvPolMap

TkvPolMap::TkvPolMap(IkvPolModelLink* model, const QString& schema)
    : TkvMap(nullptr), FModel(model), FSchemaName(schema), FVisibleKinds(-1) {
  SetThreadCheck(true);
  // The vertex list comes first, because the triangles, the faces and the collector take a raw
  // pointer to it below.
  FVertices = std::make_unique<TkvPolVertexTable>();
  FVertices->TableName = KvPolVertexTableName(schema);
  FVertices->SelectText = KvPolVertexSelect(schema);
  FTriangles = std::make_unique<TkvPolTriangleTable>();
  FTriangles->TableName = KvPolTriangleTableName(schema);
  FTriangles->SelectText = KvPolTriangleSelect(schema);
  FTriangles->VertexTable = FVertices.get();
  FFaces = std::make_unique<TkvPolFaceTable>(schema);
  FFaces->VertexTable = FVertices.get();
  FCollector = std::make_unique<TkvPolDataCollector>();
  FCollector->SetVertexTable(FVertices.get());
  FCollector->TriangleTable = FTriangles.get();
  FCollector->FaceTable = FFaces.get();
  FFloors = TkvTable::Create<TkvPolLayerTable>(this, schema);
  FImages = TkvTable::Create<TkvPolImageTable>(this, schema);
  FRooms = TkvTable::Create<TkvPolRoomTable>(this, schema);
  FOpenings = TkvTable::Create<TkvPolEmbrasureTable>(this, schema);
  FRemovedVolumes = TkvTable::Create<TkvPolRemovedVolumeTable>(this, schema);
  FPlots = TkvTable::Create<TkvPolPlotTable>(this, schema);
  FVentilation = TkvTable::Create<TkvPolVentilationTable>(this, schema);
  FSensors = TkvTable::Create<TkvPolSensorTable>(this, schema);
  FWalls = TkvTable::Create<TkvPolWallTable>(this, schema);

  // Drawn in this order.
  FCommonLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), this);
  // Underlays and user objects hang under the common layer, so they are drawn with it, before the
  // rooms and the other kinds.
  FImagesLayer = static_cast<TkvPolMapImagesLayer*>(
      AddKindLayer(KvNewGraphic<TkvPolMapImagesLayer>(this), FCommonLayer));
  FUserLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), FCommonLayer);
  FRoomsLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), this);
  FWallsLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), this);
  FOpeningsLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), this);
  FRemovedVolumesLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), this);
  FPlotsLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), this);
  FFirePlaneLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), this);
  FVentilationLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), this);
  FSensorsLayer = AddKindLayer(KvNewGraphic<TkvPolMapLayer>(this), this);
  KvNewGraphic<TkvPolMapLayersInfo>(this)->SetOption(goKeepOnClear, true);
}

// After BeforeDestruction this second call finds the tables and the plane already gone; it matters
// when the destructor runs without that step.
TkvPolMap::~TkvPolMap() { DropTables(); }

void TkvPolMap::BeforeDestruction() {
  FDestroying = true;
  DropTables();
  TkvMap::BeforeDestruction();
}

// May run twice: each pointer is null after the first pass. The flag is raised first so that
// ClearGeometry3D and Clear leave the tables alone from here on.
void TkvPolMap::DropTables() {
  FDestroying = true;
  FLabels.Clear();
  if (TkvPolFirePlane* plane = std::exchange(FFirePlane, nullptr)) {
    plane->FOwnerMap = nullptr;  // nothing to tell a drawing on its way out
    delete plane;
  }
  FFloors.reset();
  FImages.reset();
  FRooms.reset();
  FOpenings.reset();
  FRemovedVolumes.reset();
  FPlots.reset();
  FVentilation.reset();
  FSensors.reset();
  FWalls.reset();
  // The faces let go of their triangles while both lists still exist.
  if (FFaces) FFaces->ReleaseAllTriangles();
}

// The order follows the references: faces release triangles, rows and link tables drop theirs,
// then faces, triangles and the search grid go, and the vertices last. Clearing the vertices
// earlier would leave pointers to freed ones.
void TkvPolMap::ClearGeometry3D() {
  if (FDestroying || HasState(gsDestroying)) return;
  FFaces->ReleaseAllTriangles();
  for (TkvPolMapTable* table : {static_cast<TkvPolMapTable*>(FRooms.get()), static_cast<TkvPolMapTable*>(FOpenings.get()),
                                static_cast<TkvPolMapTable*>(FRemovedVolumes.get()),
                                static_cast<TkvPolMapTable*>(FPlots.get()),
                                static_cast<TkvPolMapTable*>(FVentilation.get()),
                                static_cast<TkvPolMapTable*>(FWalls.get())})
    table->Clear3D();
  // the plane's triangle links name triangles that go now
  if (FFirePlane) {
    FFirePlane->GetVertexLinks()->Clear();
    FFirePlane->GetTriangleLinks()->Clear();
  }
  FFaces->Clear();
  FTriangles->Clear();
  // The grid points into the vertex list.
  FCollector->ClearSearchVolume();
  FVertices->Clear();
}

TkvPolMapLayer* TkvPolMap::AddKindLayer(TkvPolMapLayer* layer, TkvGraphicObject* parent) {
  layer->SetParent(parent);
  return layer;
}

// Under a load lock the request is dropped, and the cached volume and the error flag stay as they
// are. The error flag must survive, since EndLoadLock takes the rebuild flag from it.
void TkvPolMap::Invalidate3D(bool rebuild) {
  if (FLoadLock > 0) {
    FRebuild3D = false;
    return;
  }
  FRebuild3D = rebuild;
  FTotalVolume.SetNull();
  FError3D = false;
}

double TkvPolMap::GetCurrentLevel() {
  TkvPolLayer* floor = GetCurrentFloor();
  return floor ? floor->GetLevel() : 0.0;
}

// Floors are not among the object tables, so callers that need them handle them separately. Tables
// already dropped are left out.
std::vector<TkvPolMapTable*> TkvPolMap::GetObjectTables() const {
  std::vector<TkvPolMapTable*> tables;
  for (TkvPolMapTable* table : std::initializer_list<TkvPolMapTable*>{
           FImages.get(), FRooms.get(), FOpenings.get(), FRemovedVolumes.get(), FPlots.get(), FVentilation.get(),
           FSensors.get(), FWalls.get()})
    if (table) tables.push_back(table);
  return tables;
}

// Gives null, in row as well, when the table adds no drawing row. The parent layer is set before
// the graphic is attached, so that the graphic goes into the layer of its kind.
TkvGraphicObject* TkvPolMap::AddRowGraphic(TkvPolMapTable* table, TkvPolMapLayer* layer, TkvDBGItem** row) {
  auto* item = dynamic_cast<TkvDBGItem*>(table->AddItem(false));
  if (row) *row = item;
  if (!item) return nullptr;
  item->SetGraphicParent(layer);
  item->AttachGraphic();
  return item->GetGraphic();
}

TkvGraphicObject* TkvPolMap::CreateObject(const TkvCreateDesc& desc) {
  CheckThread();
  const TkvPolKind kind = KvPolKindByKey(desc.ClassKey);
  TkvDBGItem* row = nullptr;
  switch (kind) {
    case TkvPolKind::Room:
      return AddRowGraphic(FRooms.get(), FRoomsLayer, nullptr);
    case TkvPolKind::Embrasure:
      return AddRowGraphic(FOpenings.get(), FOpeningsLayer, nullptr);
    case TkvPolKind::RemVolume:
      return AddRowGraphic(FRemovedVolumes.get(), FRemovedVolumesLayer, nullptr);
    case TkvPolKind::Plot:
      return AddRowGraphic(FPlots.get(), FPlotsLayer, nullptr);
    case TkvPolKind::VentHoriz:
    case TkvPolKind::VentVert: {
      TkvGraphicObject* graphic = AddRowGraphic(FVentilation.get(), FVentilationLayer, &row);
      auto* ventilation = dynamic_cast<TkvPolVentilation*>(row);
      if (!ventilation) return graphic;
      // Turning the row may replace its graphic, so the one returned by AddRowGraphic is not used
      // any more and the row is asked again. Walls below do the same.
      ventilation->SetVertical(kind == TkvPolKind::VentVert);
      return ventilation->GetGraphic();
    }
    case TkvPolKind::Sensor:
      return AddRowGraphic(FSensors.get(), FSensorsLayer, nullptr);
    case TkvPolKind::FirePlane: {
      // The fire plane is no table row, so the steps a table would take are done here by hand:
      // construction, parent layer, graphic.
      auto* plane = new TkvPolFirePlane(this);
      plane->AfterConstruction();
      plane->SetGraphicParent(FFirePlaneLayer);
      plane->AttachGraphic();
      return plane->GetGraphic();
    }
    case TkvPolKind::WallHoriz:
    case TkvPolKind::WallVert: {
      TkvGraphicObject* graphic = AddRowGraphic(FWalls.get(), FWallsLayer, &row);
      auto* wall = dynamic_cast<TkvPolWall*>(row);
      if (!wall) return graphic;
      wall->SetVertical(kind == TkvPolKind::WallVert);
      return wall->GetGraphic();
    }
    default:
      break;
  }
  TkvCreateDesc other = desc;
  // Objects of no known kind go to the user layer when no owner is named or the drawing itself is;
  // another owner is respected.
  if (!other.Owner || other.Owner == this) other.Owner = FUserLayer;
  return TkvMap::CreateObject(other);
}

void TkvPolMap::SetVisibleKinds(int32_t kinds) {
  if (kinds == FVisibleKinds) return;
  FVisibleKinds = kinds;
  UpdateLayerVisibility();
}

// A layer shows when its kind's bit is set; the initial -1 has every bit set and shows them all.
// Mode 1 also forces user objects and underlays on: with only pkfRoom set it shows rooms, user
// objects and underlays, while in another mode it shows rooms alone. The common layer is not
// touched here.
void TkvPolMap::UpdateLayerVisibility() {
  const bool underlays = FShowMode == 1;
  const struct {
    TkvPolMapLayer* Layer;
    int32_t Flag;
    bool Always;
  } layers[] = {
      {FUserLayer, pkfUser, underlays},
      {FImagesLayer, pkfImages, underlays},
      {FRoomsLayer, pkfRoom, false},
      {FOpeningsLayer, pkfEmbrasure, false},
      {FRemovedVolumesLayer, pkfRemVolume, false},
      {FPlotsLayer, pkfPlot, false},
      {FFirePlaneLayer, pkfFirePlane, false},
      {FVentilationLayer, pkfVentilation, false},
      {FSensorsLayer, pkfSensor, false},
      {FWallsLayer, pkfWall, false},
  };
  for (const auto& each : layers)
    if (each.Layer) each.Layer->SetVisible(each.Always || (FVisibleKinds & each.Flag) != 0);
}

void TkvPolMap::SetShowMode(int32_t mode) {
  if (mode == FShowMode) return;
  FShowMode = mode;
  UpdateLayerVisibility();
}

// Null while the floor table is gone or not active, which callers take as no floor chosen.
TkvPolLayer* TkvPolMap::GetCurrentFloor() const {
  return FFloors && FFloors->GetActive() ? FFloors->CurrentFloor() : nullptr;
}

bool TkvPolMap::IsOnCurrentFloor(TkvGraphicObject* graphic, bool withDrawnFloors) {
  TkvPolLayer* floor = GetCurrentFloor();
  // Without a current floor nothing is filtered out: each graphic counts as being on it.
  return !floor || floor->ContainsGraphic(graphic, withDrawnFloors);
}

void TkvPolMap::AssignKindLayers() {
  const struct {
    TkvPolMapTable* Table;
    TkvPolMapLayer* Layer;
  } kinds[] = {
      {FRooms.get(), FRoomsLayer},         {FOpenings.get(), FOpeningsLayer},
      {FRemovedVolumes.get(), FRemovedVolumesLayer}, {FPlots.get(), FPlotsLayer},
      {FVentilation.get(), FVentilationLayer}, {FImages.get(), FImagesLayer},
      {FSensors.get(), FSensorsLayer},     {FWalls.get(), FWallsLayer},
  };
  // The attaching runs inside one update of the drawing, which is closed even if a row raises.
  InUpdate(this, [&] {
    TkvCastMemo<TkvDBGItem> graphicRow;
    for (const auto& kind : kinds) {
      const int count = kind.Table ? kind.Table->GetCount() : 0;
      for (int i = 0; i < count; ++i) {
        // Row 12 is asked for at step 4 and its graphic at step 8, so both are likely to be in the
        // cache when step 12 uses them. Near the end the places run past the table, which the call
        // passes over.
        KvPolPrefetchRowAhead(kind.Table, i + 8, i + 4);
        if (auto* row = graphicRow(kind.Table->GetItem(i))) {
          row->SetGraphicParent(kind.Layer);
          row->AttachGraphic();
        }
      }
    }
    if (FFirePlane) {
      FFirePlane->SetGraphicParent(FFirePlaneLayer);
      FFirePlane->AttachGraphic();
    }
  });
}

void TkvPolMap::BeginLoadLock() { ++FLoadLock; }

void TkvPolMap::EndLoadLock() {
  // Locks nest: after two Begins the first End only lowers the count from 2 to 1, and the second
  // settles the rebuild flag. An End without a Begin changes nothing.
  if (FLoadLock <= 0) return;
  // A drawing stored after a failed build is built again; one stored whole is not.
  if (--FLoadLock == 0) FRebuild3D = FError3D;
}

void TkvPolMap::MarkLabelsDirty() {
  // Loading itself moves labels, and that must not make the stored ones count as changed.
  if (FLoadLock == 0) FLabelsDirty = true;
}

kvDouble TkvPolMap::GetTotalVolume() {
  // The sum is kept until Invalidate3D sets it to null again. Openings count along with rooms: a
  // room of 60 and an opening of 2 give 62.
  if (FTotalVolume.IsNull()) {
    double total = 0;
    for (TkvTable* table : {static_cast<TkvTable*>(FRooms.get()), static_cast<TkvTable*>(FOpenings.get())})
      for (int i = 0; table && i < table->GetCount(); ++i)
        if (auto* volume = dynamic_cast<TkvPolVolume*>(table->GetItem(i))) total += volume->GetVolume();
    FTotalVolume = total;
  }
  return FTotalVolume;
}

void TkvPolMap::ClearObjectIDs() {
  FFloors->ClearIDs(true);
  for (TkvPolMapTable* table : GetObjectTables()) table->ClearIDs(true);
  // The plane stands outside the tables, so its ids are cleared here, and it is marked new like an
  // object not stored yet.
  if (FFirePlane) {
    FFirePlane->ClearID();
    FFirePlane->FirePointVertexID.clear();
    FFirePlane->SetState(TkvDBItem::isNew, true);
  }
}

void TkvPolMap::RenumberObjects() {
  // Underlays keep the index they have.
  for (TkvPolMapTable* table : GetObjectTables())
    if (table != FImages.get()) table->Renumber();
}

void TkvPolMap::ResetLinks() {
  FOpenings->ClearLinks();
  FPlots->ClearLinks();
  FVentilation->ClearLinks();
  if (FFirePlane && FFirePlane->GetRoom()) FFirePlane->GetRoomLink()->Unlink();
}

// Without resetFirst the fire plane keeps the room it has and searches only when it has none. With
// it, the old links go first, so each search starts from nothing.
void TkvPolMap::RelinkObjects(bool resetFirst) {
  if (resetFirst) ResetLinks();
  FOpenings->AutoLink();
  FPlots->AutoLink();
  FVentilation->AutoLink();
  if (FFirePlane && !FFirePlane->GetRoom()) FFirePlane->GetRoomLink()->AutoLinkIn(FRooms.get());
}

// Applies the floor rule of the layers to one object. The rooms layer merely lends its filter,
// which depends on the drawing and not on the kind; the filter does not pass over the drawing
// itself, so that is done here.
void TkvPolMap::ExportFilter(TkvScene* scene, TkvGraphicObject* object, bool& allow) {
  if (object == this || !FRoomsLayer) return;
  TkvDrawParamsStack* stack = scene ? scene->GetDrawParams() : nullptr;
  FRoomsLayer->FilterChild(stack ? stack->GetCurrent() : nullptr, object, allow);
}

void TkvPolMap::Clear() {
  CheckThread();
  // While the drawing is being destroyed its tables may be gone, so this part is skipped and only
  // the base clears.
  if (!FDestroying && !HasState(gsDestroying)) {
    FClearing = true;
    try {
      // The 3D data goes while the rows still exist, as their tables' links refer to the triangles
      // and vertices.
      ClearGeometry3D();
      for (TkvTable* table :
           {static_cast<TkvTable*>(FFloors.get()), static_cast<TkvTable*>(FImages.get()),
            static_cast<TkvTable*>(FRooms.get()), static_cast<TkvTable*>(FOpenings.get()),
            static_cast<TkvTable*>(FRemovedVolumes.get()), static_cast<TkvTable*>(FPlots.get()),
            static_cast<TkvTable*>(FSensors.get()), static_cast<TkvTable*>(FWalls.get()),
            static_cast<TkvTable*>(FVentilation.get())})
        table->Clear();
      FLabels.Clear();
      // The member is null before the plane is deleted, so code reached from its destructor finds
      // no plane.
      delete std::exchange(FFirePlane, nullptr);
    } catch (...) {
      FClearing = false;
      throw;
    }
    FClearing = false;
  }
  TkvMap::Clear();
}

namespace {

std::atomic<IkvPolMapSettingsMaker*> GPolMapSettingsMaker{nullptr};

}  // namespace

void TkvPolMap::SetSettingsMaker(IkvPolMapSettingsMaker* maker) { GPolMapSettingsMaker = maker; }

void TkvPolMap::CreateSettings(std::unique_ptr<TkvMapSettings>& settings) {
  // The atomic pointer is read once into a local, so the test and the call see the same maker.
  // Without a maker settings stays as it came.
  if (IkvPolMapSettingsMaker* maker = GPolMapSettingsMaker) settings = maker->Create(this);
}

void TkvPolMap::OpenSettings(const QString& calcId, bool isNew) {
  IkvPolMapSettingsMaker* maker = GPolMapSettingsMaker;
  if (maker && GetSettings()) maker->Open(GetSettings(), calcId, isNew);
}

void TkvPolMap::DoReset() {
  UpdateLayerVisibility();
  TkvMap::DoReset();
}

bool TkvPolMap::LoadObjectsFromStream(QIODevice* stream, std::vector<TkvGraphicObject*>* list) {
  // The row counts before the load mark where the new rows begin, since new rows are appended.
  std::vector<std::pair<TkvPolMapTable*, int>> counts;
  for (TkvPolMapTable* table : GetObjectTables()) counts.emplace_back(table, table->GetCount());
  try {
    return TkvMap::LoadObjectsFromStream(stream, list);
  } catch (...) {
    // The engine freed the graphics; their rows, appended by CreateObject, go too.
    for (const auto& [table, count] : counts)
      for (int n = table->GetCount(); n > count; n = table->GetCount()) {
        // Deletes from the end: a table that grew from 5 rows to 8 loses rows 7, 6 and 5 and stops
        // at 5. If a deletion does not shrink the table, the loop is left, as it would otherwise
        // never end.
        table->GetItem(n - 1)->Delete(false);
        if (table->GetCount() >= n) break;
      }
    throw;
  }
}

void TkvPolMap::DestroyObject(TkvGraphicObject* object) {
  // An object bound to a row is removed through the row, so the table keeps no row without its
  // graphic. The base handles only unbound objects, and the return keeps it from destroying the
  // same one again.
  if (IkvDBGraphic* bound = KvDBGraphicOf(object))
    if (TkvDBItem* row = bound->GetDBItem()) {
      row->Delete(false);
      return;
    }
  TkvMap::DestroyObject(object);
}

// ---------------------------------------------------------------- 2D collection and labels

namespace {

// The tables whose objects carry stored labels, in the order they are collected.
std::array<TkvPolMapTable*, 6> LabelTables(const TkvPolMap& map) {
  return {map.GetRooms(), map.GetOpenings(), map.GetRemovedVolumes(), map.GetPlots(), map.GetVentilation(),
          map.GetWalls()};
}

}  // namespace

// Graphics without points add nothing. The fire point is added by itself, because it need not lie
// within the plane's outline.
TkvBounds TkvPolMap::ObjectBounds() {
  TkvBounds bounds;
  auto add = [&bounds](TkvDBGItem* row) {
    if (TkvGraphicObject* graphic = row ? row->CurrentGraphic() : nullptr)
      if (graphic->HasPoints() && graphic->GetPoints()->Count() > 0) bounds.Union(graphic->GetBounds());
  };
  for (TkvPolMapTable* table : GetObjectTables())
    for (int i = 0; i < table->GetCount(); ++i) add(dynamic_cast<TkvDBGItem*>(table->GetItem(i)));
  if (FFirePlane) {
    add(FFirePlane);
    bounds.Add(FFirePlane->FirePoint);
  }
  return bounds;
}

void TkvPolMap::Collect2DData() {
  CheckThread();
  // Triangles and faces point at the vertices: they go with them.
  ClearGeometry3D();
  FLabels.Clear();
  // This has to follow ClearGeometry3D, which drops the search volume, and come before the first
  // vertex is collected.
  FCollector->InitSearchVolume(ObjectBounds());
  const bool merge = FVertices->Merge;
  // Merging is off while outlines are collected, so two rooms meeting at a corner store a vertex
  // each. The earlier setting is put back on both ways out.
  FVertices->Merge = false;
  try {
    for (TkvPolMapTable* table : {static_cast<TkvPolMapTable*>(FRooms.get()),
                                  static_cast<TkvPolMapTable*>(FOpenings.get()),
                                  static_cast<TkvPolMapTable*>(FRemovedVolumes.get()),
                                  static_cast<TkvPolMapTable*>(FPlots.get()),
                                  static_cast<TkvPolMapTable*>(FVentilation.get()),
                                  static_cast<TkvPolMapTable*>(FSensors.get()),
                                  static_cast<TkvPolMapTable*>(FWalls.get())})
      // Kinds whose outlines are not stored yet have no link table; detectors store none.
      if (table->GetVertexLinks() || table == FSensors.get()) table->CollectVertexLinks(FCollector.get());
    if (FFirePlane) {
      TkvPolVertexLinkTable* links = FFirePlane->GetVertexLinks();
      links->Clear();
      FFirePlane->CollectVertexLinks(FCollector.get(), links);
      TPoint3 point = FFirePlane->FirePoint;
      // Only the copy is lowered or raised: a fire point with Z 1.5 in a room at level 3.0 is
      // stored with Z 3.0, while FirePoint keeps 1.5. Without a linked room its own Z is stored.
      if (TkvPolDBGItem* room = FFirePlane->GetRoom()) point.Z = room->GetLevel();
      FFirePlane->FirePointVertexID = FVertices->AddVertex(point, false)->GetIDText();
    }
    CollectImageLinks();
    // The old label vertices went with the vertex list, so the labels must be collected again even
    // if none was changed; without the flag CollectLabels would return at once.
    FLabelsDirty = true;
    CollectLabels();
  } catch (...) {
    FVertices->Merge = merge;
    throw;
  }
  FVertices->Merge = merge;
}

void TkvPolMap::CollectImageLinks() { FImages->CollectVertexLinks(FCollector.get()); }

void TkvPolMap::CollectLabels() {
  if (!FLabelsDirty) return;
  CheckThread();
  FLabels.Clear();
  // The flag falls before the walk, so a label marked dirty during it still leads to another
  // collection.
  FLabelsDirty = false;
  for (TkvPolMapTable* table : LabelTables(*this)) table->CollectLabels(FCollector.get(), &FLabels);
}

// The query is read on the calling thread and only plain rows cross over to the main thread. They
// are captured by reference, so the call has to finish before this method returns.
void TkvPolMap::LoadLabels(TkvQuery* query) {
  query->ExecSQL(KvPolLabelSelect(FSchemaName));
  const std::vector<TkvPolLabelRow> rows = KvPolReadLabelRows(query);
  // The labels are graphics of the drawing's thread.
  RunInMainThread([&] { ApplyLabelRows(rows); });
}

void TkvPolMap::ReadLabels(TkvDataSet* rows) { ApplyLabelRows(KvPolReadLabelRows(rows)); }

void TkvPolMap::ApplyLabelRows(const std::vector<TkvPolLabelRow>& rows) {
  CheckThread();
  FLabels.Clear();
  for (const TkvPolLabelRow& row : rows) {
    TkvPolMapTable* table = nullptr;
    // The codes are those stored with the labels. Detectors and underlays have none, and a row
    // with another code is skipped.
    switch (row.ObjectType) {
      case 1: table = FRooms.get(); break;
      case 2: table = FOpenings.get(); break;
      case 3: table = FRemovedVolumes.get(); break;
      case 4: table = FVentilation.get(); break;
      case 5: table = FPlots.get(); break;
      case 6: table = FWalls.get(); break;
      default: continue;
    }
    auto* object = dynamic_cast<TkvPolDBGItem*>(table->FindByID(row.ObjectID));
    auto* graphic = object ? dynamic_cast<TkvPolGraphic2D*>(object->GetGraphic()) : nullptr;
    TkvPolText* label = graphic ? graphic->GetLabel() : nullptr;
    // A row whose object is not in the drawing, or has no label, is passed over without an error.
    if (!label) continue;
    FLabels.Add(label);
    // A loaded label has a place of its own; one that still follows its object would not be
    // collected for the next save.
    label->SetFollowsObject(false);
    label->ObjectID = row.ObjectID;
    label->ObjectType = row.ObjectType;
    label->PosVertexID = row.PosVertexID;
    label->RotVertexID = row.RotVertexID;
    if (TkvPolDBVertex* vertex = KvPolFindLabelVertex(this, row.PosIndex, row.PosVertexID))
      label->NeedPosition()->SetPoint(vertex->GetPoint());
    // Only Z of the rotation vertex is used: a vertex at (12, 7, 90) gives the label (0, 0, 90). A
    // label without rotation has no such vertex and is left as it is.
    if (TkvPolDBVertex* vertex = KvPolFindLabelVertex(this, row.RotIndex, row.RotVertexID))
      label->NeedRotation()->SetPoint(TPoint3(0, 0, vertex->GetPoint().Z));
  }
}

// One statement per living label, with line breaks only between them: three labels give three
// statements and two breaks. Without labels the text is empty.
QString TkvPolMap::LabelsSQL() {
  QString text;
  for (TkvPolText* label : FLabels.Alive()) {
    if (!text.isEmpty()) text += QStringLiteral("\r\n");
    text += KvPolLabelSQL(FSchemaName, label);
  }
  return text;
}

// The text is built on the main thread but run on the caller's, so the database call does not hold
// up the drawing. With no labels the query is left untouched.
void TkvPolMap::SaveLabels(TkvQuery* query) {
  QString text;
  // The labels live on the drawing's thread.
  RunInMainThread([&] { text = LabelsSQL(); });
  if (text.isEmpty()) return;
  query->SQL().clear();
  query->SQL() << text;
  query->Open();
}
