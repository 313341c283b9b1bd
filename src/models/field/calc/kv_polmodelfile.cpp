/*
 * Stores a field-model calculation as named entries of a file and reads it back in either of two
 * layouts, chosen by the file's version. Writing takes the floors, then each object table as XML
 * with binary outline and label entries beside it, then the fire plane, the underlays and the free
 * graphics. Reading keeps the drawing's load lock from the floors to the free graphics, and labels
 * are marked for renewal only once it is released. The parameters have to be in place before the
 * drawing's entries, because the old outlines' scale and the fire plane's vertex and room ids come
 * from them. Work on graphics goes to the main thread.
 */
#include "models/field/calc/kv_polmodelfile.h"

#include <QBuffer>
#include <QHash>

#include <memory>
#include <mutex>
#include <vector>

#include "core/kv_mainthread.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "db/kv_xmldataset.h"
#include "db/kv_xmldbwriter.h"
#include "db/kv_xmlfields.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "models/field/calc/kv_polfiletables.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/drawing/kv_polobstacles.h"

const QString TkvPolModelFile::LayersEntry = QStringLiteral("Layers.xml");
const QString TkvPolModelFile::ClosedEmbrEntry = QStringLiteral("ClosedEmbr.bin");
const QString TkvPolModelFile::FirePlaneEntry = QStringLiteral("FirePlane.bin");
const QString TkvPolModelFile::GraphicEntry = QStringLiteral("Graphic.kvg");
const QString TkvPolModelFile::OldVerticesEntry = QStringLiteral("Vertices.xml");
const QString TkvPolModelFile::OldFirePlaneEntry = QStringLiteral("FirePlaneVertices.xml");
const QString TkvPolModelFile::TableRootElement = QStringLiteral("RudodedTable");
const QString TkvPolModelFile::TableItemsElement = QStringLiteral("Items");
const QString TkvPolModelFile::OldOutlinesElement = QStringLiteral("Vertices2D");

namespace kv_polmodelfile_impl {

// Stems of the entry names: "Rooms" gives "Rooms.xml", "Rooms.Vertices2D.bin" and
// "Rooms.Labels.bin". Both layouts look tables up by them, and a table whose entry is not found is
// passed over without an error, so a changed stem would silently lose that table from existing
// files.
const QString sRooms = QStringLiteral("Rooms");
const QString sEmbrasures = QStringLiteral("Embrasures");
const QString sRemovedVolumes = QStringLiteral("RemovedVolumes");
const QString sPlots = QStringLiteral("Plots");
const QString sVentilations = QStringLiteral("Ventilations");
const QString sWalls = QStringLiteral("Walls");
const QString sSensors = QStringLiteral("Sensors");
const QString sImages = QStringLiteral("Images");

// The drawing's load lock for the whole read, released however it ends.
class TFileReadLock {
public:
  explicit TFileReadLock(TkvPolMap* map) : FMap(map) { FMap->BeginLoadLock(); }
  ~TFileReadLock() { FMap->EndLoadLock(); }
  TFileReadLock(const TFileReadLock&) = delete;
  TFileReadLock& operator=(const TFileReadLock&) = delete;

private:
  TkvPolMap* FMap;
};

// The image table knows the file while its rows write or read their pictures.
class TImagesBinding {
public:
  // Bindings must not nest on one table: the destructor sets null and does not put an earlier file
  // back.
  TImagesBinding(TkvPolImageTable* images, TkvCalcFile* file) : FImages(images) { FImages->CalcFile = file; }
  ~TImagesBinding() { FImages->CalcFile = nullptr; }
  TImagesBinding(const TImagesBinding&) = delete;
  TImagesBinding& operator=(const TImagesBinding&) = delete;

private:
  TkvPolImageTable* FImages;
};

}  // namespace kv_polmodelfile_impl

QString TkvPolModelFile::TableEntry(const QString& name) { return name + QStringLiteral(".xml"); }
QString TkvPolModelFile::OutlinesEntry(const QString& name) { return name + QStringLiteral(".Vertices2D.bin"); }
QString TkvPolModelFile::LabelsEntry(const QString& name) { return name + QStringLiteral(".Labels.bin"); }

// 1.1 lies just above the limit in IsOldVersion, so what is written here is later read by
// ReadNewData.
TkvPolModelFile::TkvPolModelFile(TkvPolModel* model) : TkvCalcFile(model), FModel(model) { Version().Set(1, 1); }

void TkvPolModel::CreateCalcFile(TkvCalcFile*& file) { file = new TkvPolModelFile(this); }

void TkvPolModel::EndReadFile(TkvCalcFile* /*file*/, bool success) {
  // the file holds no 3D model
  if (success) FMap->Invalidate3D(true);
}

// Reads outline links that refer to the drawing's vertex list, so ReadOldData fills that list
// first. The body captures by reference and therefore relies on RunInMainThread returning only
// when it has finished.
void TkvPolModel::LoadFirePlaneFromFile(TkvXMLDocument* document) {
  RunInMainThread([&] {
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    FMap->CreateObject(desc);
    // The new plane is fetched from the drawing, which holds it after CreateObject; without one
    // there is nothing to shape.
    TkvPolFirePlane* plane = FMap->GetFirePlane();
    if (!plane) return;
    try {
      plane->GetVertexLinks()->LoadFromXMLDocument(document);
      ShapeLoadedFirePlane(plane);
    } catch (...) {
      // no plane without its outline
      delete plane;
      // Thrown on, so that a broken outline is not taken for a calculation that has no fire plane.
      throw;
    }
  });
}

void TkvPolModelFile::WriteParams(TkvXMLNode* params) {
  TkvXMLFields fields;
  FModel->GetParams()->WriteFields(&fields, false);
  fields.WriteToNode(params);
}

// Has to run before ReadData: ReadFirePlane takes the fire vertex and room ids from these
// parameters, and ReadOldData the outline scale.
void TkvPolModelFile::ReadParams(TkvXMLNode* params) {
  TkvXMLDataSet dataSet;
  dataSet.OpenNode(params);
  FModel->GetParams()->ReadFields(&dataSet, false);
}

void TkvPolModelFile::AddBytes(const QByteArray& bytes, const QString& name) {
  // QBuffer wants a pointer to a non-const array. The copy shares its bytes with the original, and
  // since it is local, AddStream has to be done with the buffer when it returns.
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  AddStream(&buffer, name);
}

bool TkvPolModelFile::ReadBytes(const QString& name, QByteArray& bytes) {
  QBuffer buffer(&bytes);
  // ReadWrite does not empty the array first, so callers pass an empty one.
  buffer.open(QIODevice::ReadWrite);
  return ReadStream(name, &buffer);
}

bool TkvPolModelFile::ReadBinary(const QString& name, const std::function<void(QIODevice*)>& read) {
  return LoadEntry(name, Limits().StreamEntryBytes, read);
}

// ---- writing ---------------------------------------------------------------------------

void TkvPolModelFile::WriteTable(const QString& name, TkvPolMapTable* table, bool outlines, bool labels) {
  // A table without rows leaves no entry, and ReadTable then returns without touching the table's
  // rows. The target table therefore has to be empty before a read.
  if (!table || table->GetCount() == 0) return;
  {
    QByteArray xml;
    QBuffer buffer(&xml);
    buffer.open(QIODevice::WriteOnly);
    TkvXMLDBWriter writer;
    writer.BeginDocument(&buffer);
    writer.StartElement(TableRootElement);
    // The rows sit one level below the root because ReadTableXML looks for this element there; in
    // the old layout the outlines are its sibling.
    writer.StartElement(TableItemsElement);
    table->SaveToXML(&writer);
    writer.EndElement();
    writer.EndElement();
    writer.EndDocument();
    buffer.close();
    AddBytes(xml, TableEntry(name));
  }
  // Written whenever asked for, while the label entry is left out if it would be empty; the reader
  // accepts a missing label entry.
  if (outlines) AddBytes(TkvPolFileTableVertices::Write(table), OutlinesEntry(name));
  if (labels)
    if (const QByteArray entry = TkvPolFileTableLabels::Write(table); !entry.isEmpty())
      AddBytes(entry, LabelsEntry(name));
}

void TkvPolModelFile::WriteImages() {
  TkvPolImageTable* images = FModel->GetMap()->GetImages();
  const kv_polmodelfile_impl::TImagesBinding binding(images, this);
  WriteTable(kv_polmodelfile_impl::sImages, images, false, false);
}

void TkvPolModelFile::WriteData() {
  using namespace kv_polmodelfile_impl;
  TkvPolMap* map = FModel->GetMap();
  AddTable(map->GetFloors(), LayersEntry);
  WriteTable(sRooms, map->GetRooms(), true, true);
  WriteTable(sEmbrasures, map->GetOpenings(), true, true);
  // Door symbols have an entry of their own beside the openings' rows, and none when there is
  // nothing to store.
  if (const QByteArray doors = TkvPolClosedEmbrFile::Write(map->GetOpenings()); !doors.isEmpty())
    AddBytes(doors, ClosedEmbrEntry);
  WriteTable(sRemovedVolumes, map->GetRemovedVolumes(), true, true);
  WriteTable(sPlots, map->GetPlots(), true, true);
  WriteTable(sVentilations, map->GetVentilation(), true, true);
  WriteTable(sWalls, map->GetWalls(), true, true);
  // a detector's place is only in its outline: the table form keeps it nowhere else
  WriteTable(sSensors, map->GetSensors(), true, true);
  WriteImages();
  if (TkvPolFirePlane* plane = map->GetFirePlane()) AddBytes(TkvPolFirePlaneFile::Write(plane), FirePlaneEntry);
  TkvGraphicObject* layer = map->GetUserLayer();
  // An empty layer gets no entry; ReadGraphic then leaves the layer as it is.
  if (layer && layer->GetChildCount() > 0) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    layer->SaveToStream(&buffer);
    buffer.close();
    AddBytes(data, GraphicEntry);
  }
}

// ---- reading ---------------------------------------------------------------------------

bool TkvPolModelFile::ReadTableXML(const QString& name, TkvPolMapTable* table, bool oldOutlines) {
  std::unique_ptr<TkvXMLDocument> document = ReadXML(TableEntry(name));
  if (!document) return false;
  TkvXMLNode* root = document->Root();
  // A root without this element still counts as read: the result is true, and ReadTable goes on to
  // the binary entries.
  if (TkvXMLNode* items = root->FindChild(TableItemsElement, false)) table->LoadFromXMLNode(items);
  if (oldOutlines && table->GetVertexLinks())
    if (TkvXMLNode* outlines = root->FindChild(OldOutlinesElement, false)) table->LoadOutlinesFromXML(outlines);
  return true;
}

void TkvPolModelFile::ReadTable(const QString& name, TkvPolMapTable* table, bool outlines, bool labels) {
  // the rows' stored levels and the outlines are the drawing's own in this form
  table->SetReadLevels(false);
  // Set before the rows load, and on each read, because ReadOldData leaves the same tables with
  // stored levels on and another scale.
  table->SetOutlineScale(1.0);
  if (!ReadTableXML(name, table, false)) return;
  // The rows come first, since the reader gets the table to put the outlines on.
  if (outlines)
    ReadBinary(OutlinesEntry(name),
               [&](QIODevice* entry) { TkvPolFileTableVertices::Read(table, entry, OutlinesEntry(name)); });
  if (labels)
    ReadBinary(LabelsEntry(name), [&](QIODevice* entry) {
      // labels are graphics of the drawing's thread (a read may run on a worker)
      int placed = 0;
      RunInMainThread([&] { placed = TkvPolFileTableLabels::Read(table, entry, LabelsEntry(name)); });
      // Added after the main thread's part is over, so the counter is touched on the reading
      // thread alone.
      if (placed > 0) FLabelsRead += placed;
    });
}

void TkvPolModelFile::ReadImages() {
  TkvPolImageTable* images = FModel->GetMap()->GetImages();
  const kv_polmodelfile_impl::TImagesBinding binding(images, this);
  // The old form goes straight to the XML reader, which leaves the table's level and scale
  // settings alone.
  if (IsOldVersion())
    ReadTableXML(kv_polmodelfile_impl::sImages, images, false);
  else
    ReadTable(kv_polmodelfile_impl::sImages, images, false, false);
}

void TkvPolModelFile::ReadFirePlane() {
  TkvPolModelParams* params = FModel->GetParams();
  TkvPolMap* map = FModel->GetMap();
  if (IsOldVersion()) {
    // In the old layout the stored vertex id tells whether there is a plane: with an empty id the
    // entry is not even looked for. In the new layout the entry's presence decides.
    if (params->id_fire_vertex.isEmpty()) return;
    if (std::unique_ptr<TkvXMLDocument> document = ReadXML(OldFirePlaneEntry))
      FModel->LoadFirePlaneFromFile(document.get());
    return;
  }
  ReadBinary(FirePlaneEntry, [&](QIODevice* entry) {
    RunInMainThread([&] {
      TkvPolFirePlaneFile::Read(map, entry, FirePlaneEntry, params->id_fire_vertex, params->id_fire_rooms);
    });
  });
}

// Entries are found by name, so this order need not match WriteData's. What matters is that the
// door symbols follow the openings they are read onto, and the fire plane follows the rooms, one
// of which it is bound to by id.
void TkvPolModelFile::ReadNewData() {
  using namespace kv_polmodelfile_impl;
  TkvPolMap* map = FModel->GetMap();
  ReadTable(sRooms, map->GetRooms(), true, true);
  ReadTable(sEmbrasures, map->GetOpenings(), true, true);
  ReadBinary(ClosedEmbrEntry,
             [&](QIODevice* entry) { TkvPolClosedEmbrFile::Read(map->GetOpenings(), entry, ClosedEmbrEntry); });
  ReadTable(sRemovedVolumes, map->GetRemovedVolumes(), true, true);
  ReadTable(sPlots, map->GetPlots(), true, true);
  ReadTable(sVentilations, map->GetVentilation(), true, true);
  ReadTable(sSensors, map->GetSensors(), true, true);
  ReadTable(sWalls, map->GetWalls(), true, true);
  ReadFirePlane();
  ReadImages();
}

void TkvPolModelFile::ReadOldData() {
  using namespace kv_polmodelfile_impl;
  TkvPolMap* map = FModel->GetMap();
  // The vertices go first because the outlines in this layout are links to them. The 3D-data lock
  // is held only while their list is filled.
  if (std::unique_ptr<TkvXMLDocument> vertices = ReadXML(OldVerticesEntry)) {
    TkvXMLNode* root = vertices->Root();
    TkvXMLNode* items = root->FindChild(TableItemsElement, false);
    const std::lock_guard<std::mutex> lock(map->Get3DDataLock());
    // Without an "Items" element the root itself is taken as the list of rows.
    map->GetVertexTable()->LoadFromXML(items ? items : root);
  }
  // the rows of the old form carry their levels and the drawing's scale
  for (TkvPolMapTable* table : {static_cast<TkvPolMapTable*>(map->GetRooms()),
                                static_cast<TkvPolMapTable*>(map->GetOpenings()),
                                static_cast<TkvPolMapTable*>(map->GetRemovedVolumes()),
                                static_cast<TkvPolMapTable*>(map->GetPlots()),
                                static_cast<TkvPolMapTable*>(map->GetVentilation()),
                                static_cast<TkvPolMapTable*>(map->GetSensors())}) {
    table->SetReadLevels(true);
    // The scale is 1 / drawing_scale: a drawing_scale of 50 gives 0.02, and null or 0 gives 1. It
    // has to be set before the tables below load.
    table->SetOutlineScale(FModel->GetOutlineScale());
  }
  // Walls are not looked for in this layout.
  ReadTableXML(sRooms, map->GetRooms(), true);
  ReadTableXML(sEmbrasures, map->GetOpenings(), true);
  ReadTableXML(sRemovedVolumes, map->GetRemovedVolumes(), true);
  ReadTableXML(sPlots, map->GetPlots(), true);
  ReadTableXML(sVentilations, map->GetVentilation(), true);
  ReadTableXML(sSensors, map->GetSensors(), true);
  ReadFirePlane();
  ReadImages();
}

void TkvPolModelFile::ReadGraphic() {
  TkvGraphicObject* layer = FModel->GetMap()->GetUserLayer();
  if (!layer) return;
  // the free graphics never stop the calculation from opening; a read cut short keeps
  // nothing of them (the layer was emptied with the drawing)
  try {
    QByteArray data;
    // A file without free graphics is normal and ends the read here.
    if (!ReadBytes(GraphicEntry, data)) return;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // the layer is a graphic of the drawing: read on the drawing's thread
    RunInMainThread([&] { layer->LoadFromStream(&buffer); });
  } catch (...) {
    // Clearing may fail as well; that failure is swallowed too, so it cannot stop ReadData.
    try {
      RunInMainThread([layer] { layer->Clear(); });
    } catch (...) {
    }
  }
}

void TkvPolModelFile::ReadData() {
  TkvPolMap* map = FModel->GetMap();
  FLabelsRead = 0;
  {
    const kv_polmodelfile_impl::TFileReadLock lock(map);
    // The class name is needed: this class has a ReadTable of its own, which hides the
    // framework's. The floors are stored in the framework's table form, the same in both layouts.
    TkvCalcFile::ReadTable(map->GetFloors(), LayersEntry);
    if (IsOldVersion())
      ReadOldData();
    else
      ReadNewData();
    ReadGraphic();
  }
  // Reached only if the read did not throw, and placed after the block so that the load lock is
  // already released.
  if (FLabelsRead > 0) map->MarkLabelsDirty();
}
