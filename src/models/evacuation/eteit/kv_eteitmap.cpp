/*
 * Draws the floors of an individual-flow calculation and carries them between the server, the
 * clipboard and the settings cache. Floors arrive in two steps: ReadFloors builds them in a list
 * apart from the map, and AttachLoadedFloors then puts that list in place of the map's layers.
 * FindLayer looks at the read list first while there is one, so rows read in between can find
 * their floor. A deleted floor is not freed at once but moved to a second list, from which
 * SaveFloors builds the server deletes. Pasting restores plots, links and markers in that order,
 * because links are matched by the plots' stored ids.
 */
#include "models/evacuation/eteit/kv_eteitmap.h"

#include <QBuffer>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/kv_cache.h"
#include "graphics/engine/kv_gupdate.h"
#include "platform/sysutils.h"
#include "core/kv_log.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "graphics/objects/kv_legend.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitlegend.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "core/kv_streamio.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

const char* const KvEteItMapWithoutCalc = "Карта должна быть связана с расчётом.";

const QString T_kv_EteIt_Map::ClipboardFormat = QStringLiteral("RUDODED_C_ETEIT_MAP");
const QString T_kv_EteIt_Map::SettingsKeySuffix = QStringLiteral("ETEIT_MAPSET");

namespace {

// The SELECT has no condition of its own: the calculation id is passed through the session setting
// var.id_calc, so the SET has to run first and in the same session.
const QString SqlFloorsSelect =
    QStringLiteral("SET var.id_calc='$CALC_ID$'; SELECT * FROM sh_computing_ete_it.vw_kv_floors_c;");
const QString SqlFloorUpsert = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_floors_iu($VALUES$);");
const QString SqlFloorDelete = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_floors_d('$ITEM_ID$');");

}  // namespace

// ---------------------------------------------------------------- TkvEteItLayer

TkvEteItLayer::TkvEteItLayer(T_kv_EteIt_Map* map) : T_kv_PlotsLayer(map) {}

// The list is emptied before the images are told. An image that answers RemoveDrawLayer by calling
// RemoveImage then finds nothing to erase, and the loop walks a copy that cannot change under it.
TkvEteItLayer::~TkvEteItLayer() {
  std::vector<T_kv_EteItImage*> images;
  images.swap(FImages);
  for (T_kv_EteItImage* image : images) image->RemoveDrawLayer(this);
}

void TkvEteItLayer::AddImage(T_kv_EteItImage* image) {
  if (!image || std::find(FImages.begin(), FImages.end(), image) != FImages.end()) return;
  // Listed before the image is told, so that a call back into AddImage from AddDrawLayer would
  // stop at the duplicate check above. RemoveImage keeps the same order, erasing first and telling
  // afterwards, so that neither pair can recurse without end.
  FImages.push_back(image);
  image->AddDrawLayer(this);
  Invalidate();
}

void TkvEteItLayer::RemoveImage(T_kv_EteItImage* image) {
  const auto it = std::find(FImages.begin(), FImages.end(), image);
  if (it == FImages.end()) return;
  FImages.erase(it);
  image->RemoveDrawLayer(this);
  Invalidate();
}

T_kv_EteIt_Map* TkvEteItLayer::GetEteItMap() const { return dynamic_cast<T_kv_EteIt_Map*>(GetPlotsMap()); }

// Goes through the map's image table on every call and does not use FImages, which is why the
// order is the table's. A picture counts when it lies on a floor, reports that it is drawn on this
// one and has a graphic. Without a map or an image table the result is empty.
std::vector<T_kv_EteItImage*> TkvEteItLayer::ForeignImages() const {
  std::vector<T_kv_EteItImage*> images;
  T_kv_EteIt_Map* map = GetEteItMap();
  TkvEteItImageTable* table = map ? map->GetImages() : nullptr;
  for (int i = 0; table && i < table->GetCount(); ++i) {
    T_kv_EteItImage* image = table->GetImage(i);
    if (image->GetLayer() && image->IsDrawnOn(const_cast<TkvEteItLayer*>(this)) && image->GetImage())
      images.push_back(image);
  }
  return images;
}

void TkvEteItLayer::DoDraw(TkvScene* scene) {
  T_kv_PlotsLayer::DoDraw(scene);
  for (T_kv_EteItImage* image : ForeignImages()) image->GetImage()->Draw(scene);
}

QByteArray TkvEteItLayer::DrawingData() {
  T_kv_PlotsLayerGroup* drawings = GetDrawingsGroup();
  // The unread bytes stand in only while the group has no children; once something is drawn, the
  // group's own stream is returned instead. With neither children nor unread bytes the result is
  // empty, which WriteFloorFields stores as NULL.
  if (!drawings || drawings->GetChildCount() == 0) return FUnreadDrawing;
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  drawings->SaveToStream(&buffer);
  return buffer.data();
}

bool TkvEteItLayer::ReadDrawing(const QByteArray& data) {
  // Cleared first, or a good read would leave the bytes of an earlier failure behind and
  // DrawingData would return them as soon as the group became empty.
  FUnreadDrawing.clear();
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  try {
    GetDrawingsGroup()->LoadFromStream(&buffer);
    return true;
  } catch (const std::exception& error) {
    // kept as it was stored: the next save writes the same bytes back
    GetDrawingsGroup()->Clear();
    FUnreadDrawing = data;
    KvLog()->WriteFmt(QStringLiteral("TkvEteItLayer.ReadDrawing: рисунок этажа %s не прочитан: %s"),
                      {GetIdentifier(), QString::fromUtf8(error.what())});
  }
  return false;
}

// ---------------------------------------------------------------- T_kv_EteIt_Map

T_kv_EteIt_Map::T_kv_EteIt_Map(TkvScene* scene)
    : TkvPlotsMap(scene),
      FMarkers(std::make_unique<T_kv_EteItMarkerTable>(this)),
      FImages(std::make_unique<TkvEteItImageTable>(this)) {
  // Called by hand because make_unique runs only the constructors of the two tables.
  FMarkers->AfterConstruction();
  FImages->AfterConstruction();
}

T_kv_EteIt_Map::~T_kv_EteIt_Map() { ReleaseOwnData(); }

void T_kv_EteIt_Map::BeforeDestruction() {
  // Runs while virtual calls still reach this class. If the base teardown then passes floors
  // through LayerDeleting, they land in FDeletedFloors again, and the second ReleaseOwnData in the
  // destructor frees them. The function may run twice because each step leaves its pointer or list
  // empty.
  ReleaseOwnData();
  TkvPlotsMap::BeforeDestruction();
}

void T_kv_EteIt_Map::ReleaseOwnData() {
  // the markers and pictures first: their graphics lie on the floors
  FMarkers.reset();
  FImages.reset();
  DropReadFloors();
  FreeDeletedFloors();
}

TkvEteItModel* T_kv_EteIt_Map::NeedCalculation() const {
  if (!FCalculation) throw Exception(QString::fromUtf8(KvEteItMapWithoutCalc));
  return FCalculation;
}

TkvEteItLayer* T_kv_EteIt_Map::GetEteItFloor(int index) const {
  // The unchecked cast relies on CreateLayer, which makes the map's new layers TkvEteItLayer
  // objects. ReadFloors relies on it in the same way for the result of AddLayer.
  return static_cast<TkvEteItLayer*>(GetFloor(index));
}

void T_kv_EteIt_Map::ResetIDs() {
  for (int i = 0; i < GetFloorCount(); ++i)
    GetFloor(i)->SetIdentifier(QString());
  if (FMarkers) FMarkers->ClearIDs(true);
  if (FImages) FImages->ClearIDs(true);
}

TkvLayer* T_kv_EteIt_Map::CreateLayer() { return KvNewGraphic<TkvEteItLayer>(this); }

void T_kv_EteIt_Map::Clear() {
  // floors of a read that failed go with the rest, not twice
  if (!HasState(gsDestroying)) {
    FreeDeletedFloors();
    DropReadFloors();
  }
  TkvPlotsMap::Clear();
}

void T_kv_EteIt_Map::LayerDeleting(TkvLayer*& layer) {
  TkvPlotsMap::LayerDeleting(layer);
  auto* floor = dynamic_cast<TkvEteItLayer*>(layer);
  if (!floor) return;
  // What refers to the floor is dealt with before the floor leaves the map: first the pictures and
  // markers lying on it, then the pictures of other floors drawn on it. Each RemoveImage shortens
  // the list, which ends the loop below. The tables are tested because ReleaseOwnData resets them
  // before the base is torn down.
  if (FImages) FImages->DeleteLayerImages(floor);
  if (FMarkers) FMarkers->DeleteLayerMarkers(floor);
  while (!floor->GetImages().empty()) floor->RemoveImage(floor->GetImages().back());
  // kept, with an id, until the next save deletes it on the server
  floor->GetIdentifier();
  // From here the map owns the floor, until FreeDeletedFloors. The caller's reference is set to
  // null so that the caller no longer holds a floor that is not its to free.
  FDeletedFloors.push_back(floor);
  layer = nullptr;
}

void T_kv_EteIt_Map::FreeDeletedFloors() {
  std::vector<TkvEteItLayer*> floors;
  // Swapped out before anything is freed, so that code set off by Free sees an empty list and no
  // floor can be freed twice. DropReadFloors works the same way.
  floors.swap(FDeletedFloors);
  for (TkvEteItLayer* floor : floors) Free(floor);
}

void T_kv_EteIt_Map::DropReadFloors() {
  std::vector<TkvEteItLayer*> floors;
  floors.swap(FReadFloors);
  for (TkvEteItLayer* floor : floors) Free(floor);
}

// While a read is under way the number and the id are tried together first, then the id alone. For
// number 2 with id A, a read floor must have both; failing that, any read floor with id A will do,
// and last a present layer of the map with that id. A null number means the id alone decides, and
// number 2 with an empty id takes the first read floor numbered 2.
T_kv_PlotsLayer* T_kv_EteIt_Map::FindLayer(const kvInt& number, const QString& identifier) const {
  if (FReadFloors.empty()) return TkvPlotsMap::FindLayer(number, identifier);
  for (TkvEteItLayer* floor : FReadFloors) {
    const bool sameId = floor->GetIdentifier().compare(identifier, Qt::CaseInsensitive) == 0;
    if (number.IsNull() ? sameId : floor->GetNumber() == number.Value() && (identifier.isEmpty() || sameId))
      return floor;
  }
  // With no id to go by, the search ends here and does not turn to the map's present layers: one
  // of them may bear the same number, but AttachLoadedFloors is going to replace them.
  if (identifier.isEmpty()) return nullptr;
  for (TkvEteItLayer* floor : FReadFloors)
    if (floor->GetIdentifier().compare(identifier, Qt::CaseInsensitive) == 0) return floor;
  return TkvPlotsMap::FindLayer(kvInt(), identifier);
}

TkvEteItLayer* T_kv_EteIt_Map::FindFloor(const kvInt& number, const QString& identifier) const {
  return dynamic_cast<TkvEteItLayer*>(FindLayer(number, identifier));
}

// ---- floor rows

void T_kv_EteIt_Map::WriteFloorFields(TkvEteItLayer* floor, TkvDBFields* fields, bool withGraphics) {
  fields->SetUUID(QStringLiteral("id"), floor->GetIdentifier());
  fields->SetText(QStringLiteral("name"), floor->GetCaption());
  fields->SetDouble(QStringLiteral("z_floor"), kvDouble(floor->GetZ()));
  fields->SetSmallInt(QStringLiteral("i_id"), kvInt(floor->GetNumber()));
  auto* legend = dynamic_cast<TkvLegend*>(floor->GetLegend());
  fields->SetBoolean(QStringLiteral("contains_legend"), legend != nullptr);
  const TPoint3 corner = legend ? legend->GetPosition()->GetPoint() : TPoint3();
  fields->SetDouble(QStringLiteral("legend_x"), legend ? kvDouble(corner.X) : kvDouble());
  fields->SetDouble(QStringLiteral("legend_y"), legend ? kvDouble(corner.Y) : kvDouble());
  fields->SetDouble(QStringLiteral("legend_width"), legend ? kvDouble(legend->GetWidth()) : kvDouble());
  fields->SetDouble(QStringLiteral("legend_row_height"), legend ? kvDouble(legend->GetRowHeight()) : kvDouble());
  if (!withGraphics) return;
  // The field is added for an empty drawing too, only without a value, so the set of fields does
  // not depend on whether anything is drawn.
  const QByteArray drawing = floor->DrawingData();
  if (drawing.isEmpty())
    fields->AddTyped(QStringLiteral("graphic_data"), kvftBytea);
  else
    fields->SetBytes(QStringLiteral("graphic_data"), drawing);
}

// Everything goes out as one batch with the deletes ahead of the upserts: two deleted and three
// present floors give two deletes followed by three upserts.
bool T_kv_EteIt_Map::SaveFloors(TkvQuery* query) {
  query->SQL().clear();
  for (TkvEteItLayer* floor : FDeletedFloors)
    query->SQL().append(ReplaceSQLID(SqlFloorDelete, sqlvItemID, floor->GetIdentifier()));
  for (int i = 0; i < GetFloorCount(); ++i) {
    TkvDBFields fields;
    WriteFloorFields(GetEteItFloor(i), &fields, true);
    query->SQL().append(BuildInsertSQL(QString(), SqlFloorUpsert, &fields));
  }
  if (query->SQL().isEmpty()) return false;
  // The statements are SELECTs that call server functions, so the batch is opened as a query
  // although it writes.
  query->Open();
  return true;
}

void T_kv_EteIt_Map::LoadFloors(TkvQuery* query) {
  // NeedCalculation raises here before anything is sent when the map has no calculation.
  query->ExecSQL(ReplaceSQLID(SqlFloorsSelect, sqlvCalcID, NeedCalculation()->ID()));
  ReadFloors(query, true);
}

void T_kv_EteIt_Map::ReadFloors(TkvDataSet* dataSet, bool withGraphics) {
  DropReadFloors();
  try {
    while (!dataSet->Eof()) {
      auto* floor = static_cast<TkvEteItLayer*>(AddLayer(QString(), QString(), false, false));
      // Listed before any field is read, so that an exception in the lines below finds the floor
      // in the list and DropReadFloors frees it. From the first row on, FindLayer also searches
      // this list first.
      FReadFloors.push_back(floor);
      floor->SetIdentifier(dataSet->GetString(QStringLiteral("id")));
      floor->SetCaption(dataSet->GetStringDef(QStringLiteral("name"), QString()));
      floor->SetZ(dataSet->GetDoubleDef(QStringLiteral("z_floor"), kvDouble(0.0)).Value());
      floor->SetNumber(dataSet->GetIntDef(QStringLiteral("i_id"), kvInt(0)).Value());
      if (dataSet->GetBoolDef(QStringLiteral("contains_legend"), kvBool(false)).Value()) {
        auto* legend = KvNewGraphic<TkvEteItLegend>(this, this);
        legend->GetPosition()->SetPoint(TPoint3(dataSet->GetDoubleDef(QStringLiteral("legend_x"), kvDouble(0.0)).Value(),
                                                dataSet->GetDoubleDef(QStringLiteral("legend_y"), kvDouble(0.0)).Value(), 0));
        // A NULL width or row height leaves the value the legend was created with, whereas a NULL
        // corner coordinate becomes 0.
        if (const kvDouble width = dataSet->GetDouble(QStringLiteral("legend_width")); !width.IsNull())
          legend->SetWidth(width.Value());
        if (const kvDouble row = dataSet->GetDouble(QStringLiteral("legend_row_height")); !row.IsNull())
          legend->SetRowHeight(row.Value());
        floor->SetLegend(legend);
      }
      if (withGraphics && !dataSet->IsNull(QStringLiteral("graphic_data"))) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        dataSet->GetBinary(QStringLiteral("graphic_data"), &buffer);
        // The result is not needed: after a failure the floor itself holds the stored bytes, and
        // reading goes on with the next row.
        floor->ReadDrawing(buffer.data());
      }
      dataSet->Next();
    }
  } catch (...) {
    // A list left half filled would keep IsReadingFloors true, and FindLayer would go on searching
    // it.
    DropReadFloors();
    throw;
  }
}

void T_kv_EteIt_Map::AttachLoadedFloors() {
  if (FReadFloors.empty()) return;
  std::vector<TkvEteItLayer*> floors;
  // Emptying the list ends the reading state, so FindLayer works on the map's own layers again
  // while these are cleared and replaced. When the read gave no rows, the return above leaves the
  // present layers as they are.
  floors.swap(FReadFloors);
  KvInUpdate(*this, [&] {
    ClearLayers();
    for (TkvEteItLayer* floor : floors) floor->AttachTo(this);
    // Sorted before the work layer is chosen, since the order decides which floor is layer 0.
    SortLayers();
    if (GetLayerCount() > 0) SetWorkLayer(GetLayer(0));
  });
  ApplySettings();
}

// ---- clipboard

namespace {

const char* const KErrPasteCounts = "Повреждённые данные буфера обмена.";

bool IsSelected(TEteDBItem* item) { return item->GetGraphic() && item->GetGraphic()->GetSelected(); }

}  // namespace

void T_kv_EteIt_Map::SaveSelectionToStream(QIODevice* stream, bool cut) {
  T_kv_PlotTable* table = GetPlotTable();
  std::vector<T_kv_Plot*> plots;
  std::vector<TkvPlotLink*> links;
  std::vector<T_kv_EteItMarker*> markers;
  std::unordered_set<T_kv_Plot*> plotSet;
  std::unordered_set<TkvPlotLink*> linkSet;
  auto addLink = [&](TkvPlotLink* link) {
    if (linkSet.insert(link).second) links.push_back(link);
  };
  for (int i = 0; table && i < table->GetCount(); ++i) {
    T_kv_Plot* plot = table->GetPlot(i);
    // A selected opening is not taken here; openings come in only through the links of plots
    // already in the list.
    if (!plot->IsDoorway() && IsSelected(plot) && plotSet.insert(plot).second) plots.push_back(plot);
  }
  // openings join the walk; the loop sees what it appends
  for (size_t i = 0; i < plots.size(); ++i) {
    // Say plots A and B are selected and an opening D joins them by the links A to D and D to B. A
    // brings in D and the first link, and the second follows because B is in the set, which makes
    // three plots and two links. With A alone selected, D and the first link are still written,
    // but D to B is left out. The link set keeps a link reached twice from being written twice.
    for (TkvPlotLink* link : plots[i]->OutputLinks()) {
      T_kv_Plot* target = link->GetToPlot();
      if (!target) continue;
      if (target->IsDoorway()) {
        if (plotSet.insert(target).second) plots.push_back(target);
        addLink(link);
        TkvPlotLink* onward = target->GetFirstOutputLink();
        if (onward && plotSet.count(onward->GetToPlot())) addLink(onward);
      } else if (plotSet.count(target)) {
        addLink(link);
      }
    }
  }
  for (int i = 0; FMarkers && i < FMarkers->GetCount(); ++i)
    if (IsSelected(FMarkers->GetMarker(i))) markers.push_back(FMarkers->GetMarker(i));
  if (plots.empty() && markers.empty()) return;

  TkvStreamIO io(stream);
  // The counts go first because LoadObjectsFromStream checks them against the bytes that remain
  // before it creates anything.
  io.WriteInt32(int32_t(plots.size()));
  io.WriteInt32(int32_t(links.size()));
  io.WriteInt32(int32_t(markers.size()));
  for (T_kv_Plot* plot : plots) plot->SaveToStream(stream);
  for (TkvPlotLink* link : links) link->SaveToStream(stream);
  for (T_kv_EteItMarker* marker : markers) marker->SaveToStream(stream);
  // Deleting starts only after the last write, so an exception while writing leaves the map as it
  // was.
  if (!cut) return;
  for (T_kv_Plot* plot : plots)
    if (!plot->IsDoorway()) table->DeleteItem(plot, false);
  for (T_kv_EteItMarker* marker : markers) FMarkers->DeleteItem(marker, false);
}

bool T_kv_EteIt_Map::LoadObjectsFromStream(QIODevice* stream, std::vector<TkvGraphicObject*>* list) {
  auto* floor = dynamic_cast<TkvEteItLayer*>(GetWorkLayer());
  auto* table = dynamic_cast<T_kv_EteItPlotTable*>(GetPlotTable());
  if (!floor || !table) return false;
  auto* linkTable = dynamic_cast<T_kv_EteItLinkTable*>(table->LinkTable);
  TkvStreamIO io(stream);
  const int32_t plotCount = io.ReadInt32();
  const int32_t linkCount = io.ReadInt32();
  const int32_t markerCount = io.ReadInt32();
  // Worked out in 64 bits, since a large 32-bit count times a row size would overflow:
  // 1,000,000,000 rows of 8 bytes are already past the 32-bit range. The sum is a lower bound, so
  // real data needs at least this much.
  const qint64 needed = qint64(plotCount) * T_kv_EteItPlot::MinStreamBytes +
                        qint64(linkCount) * T_kv_EteItPlotLink::MinStreamBytes +
                        qint64(markerCount) * T_kv_EteItMarker::MinStreamBytes;
  if (plotCount < 0 || linkCount < 0 || markerCount < 0 || needed > stream->bytesAvailable() ||
      (linkCount > 0 && !linkTable) || (markerCount > 0 && !FMarkers))
    throw Exception(QString::fromUtf8(KErrPasteCounts));

  // Taken before the first plot is added, so that the numbers stored in the stream cannot raise
  // it. If the highest number in use is 12, the pasted plots are numbered from 13.
  const int highest = table->GetMaxNumber();
  std::vector<T_kv_Plot*> pasted;
  table->BeginStreamPeople();
  BeginLoad();
  try {
    std::unordered_map<QString, T_kv_Plot*> byId;
    for (int32_t i = 0; i < plotCount; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(table->AddItem());
      pasted.push_back(plot);
      plot->SetLayer(floor);
      plot->LoadFromStream(stream);
      plot->SetState(TkvDBItem::isNew, true);
      // Keyed by the id from the stream, in lower case so that letter case does not matter. The
      // links below look up their ends here, so the plots must keep these ids until the link loop
      // has finished.
      byId.emplace(plot->GetID().toLower(), plot);
      if (list && !plot->IsDoorway() && plot->GetGraphic()) list->push_back(plot->GetGraphic());
    }
    for (int32_t i = 0; i < linkCount; ++i) {
      auto* link = static_cast<T_kv_EteItPlotLink*>(linkTable->AddItem());
      link->LoadFromStream(stream);
      link->SetState(TkvDBItem::isNew, true);
      link->ClearID();
      const auto from = byId.find(link->id_plot_from.toLower());
      const auto to = byId.find(link->id_plot_to.toLower());
      if (from != byId.end() && to != byId.end()) {
        link->SetEnds(from->second, to->second, to->second->IsDoorway());
        // The stored ids name the plots that were copied, not the pasted ones, so they are wiped
        // once the link holds its two ends directly.
        link->id_plot_from.clear();
        link->id_plot_to.clear();
      }
      if (!link->HasBothPlots()) linkTable->DeleteItem(link, false);
    }
    for (T_kv_Plot* plot : pasted) {
      // Only now can the old ids go, as no link needs them any more. The people of a plot get the
      // same treatment, so that they are saved as new rows and not over those of the copied plot.
      plot->ClearID();
      auto* own = static_cast<T_kv_EteItPlot*>(plot);
      for (int j = 0; own->GetPeople() && j < own->GetPeople()->GetCount(); ++j) {
        TkvDBItem* person = own->GetPeople()->GetItem(j);
        person->ClearID();
        person->SetState(TkvDBItem::isNew, true);
      }
    }
    table->RenumberPlots(highest + 1, pasted, nullptr);
    for (int32_t i = 0; i < markerCount; ++i) {
      auto* marker = static_cast<T_kv_EteItMarker*>(FMarkers->AddItem());
      marker->LoadFromStream(stream);
      marker->ClearID();
      // Set after the load because LoadFromStream ends by switching isNew off. The floor also has
      // to be set here, since the marker skips the floor id in its stream.
      marker->SetState(TkvDBItem::isNew, true);
      marker->SetFloor(floor);
      if (list && marker->GetGraphic()) list->push_back(marker->GetGraphic());
    }
  } catch (...) {
    EndLoad();
    throw;
  }
  EndLoad();
  return true;
}

// ---- settings cache

QString T_kv_EteIt_Map::SettingsKey() const {
  // The suffix follows the id with no separator, so calculation X has the key XETEIT_MAPSET.
  return FCalculation ? FCalculation->ID() + SettingsKeySuffix : QString();
}

void T_kv_EteIt_Map::SaveSettingsToCache() {
  T_kv_Cache* cache = FCalculation ? FCalculation->GetCache() : nullptr;
  TPlotsMapSettings* settings = GetPlotsSettings();
  if (!cache || !settings) return;
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  settings->WriteToStream(&buffer);
  cache->WriteBuffer(SettingsKey(), QString(), buffer.size(), buffer.data().constData());
}

void T_kv_EteIt_Map::LoadSettingsFromCache() {
  T_kv_Cache* cache = FCalculation ? FCalculation->GetCache() : nullptr;
  TPlotsMapSettings* settings = GetPlotsSettings();
  if (!cache || !settings) return;
  std::unique_ptr<QIODevice> stream;
  QString stamp;
  // Without an entry the current settings stay as they are and Apply is not called.
  if (!cache->OpenEntry(SettingsKey(), stream, stamp)) return;
  try {
    settings->ReadFromStream(stream.get());
  } catch (const std::exception& error) {
    // A read that broke off may have filled some of the settings, so all go back to their defaults
    // before Apply runs below.
    settings->ResetDefaults();
    KvLog()->WriteFmt(QStringLiteral("T_kv_EteIt_Map.LoadSettingsFromCache: %s"), {QString::fromUtf8(error.what())});
  }
  settings->Apply();
}
