/*
 * Saves and loads an evacuation model as named entries of one calculation file: XML tables for
 * floors, plots, links, people, markers and images, then the rescue model's data and a stream for
 * each floor drawing. Writing and reading go through the entries in the same order, because people
 * are found by plot and drawings by floor. Once the floors are read, the rest of the load runs
 * between the map's BeginLoad and EndLoad, and EndLoad is called on failure too. A bad id in the
 * tables read here stops the load with an exception, while a drawing that fails is passed over.
 */
#include "models/evacuation/eteit/kv_eteitfile.h"

#include <QBuffer>

#include <memory>

#include "core/kv_guid.h"
#include "core/kv_mainthread.h"
#include "core/kv_tempfilestream.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "db/kv_xmldataset.h"
#include "db/kv_xmldbwriter.h"
#include "db/kv_xmlfields.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "platform/sysutils.h"

const QString TkvEteItModelFile::LayersEntry = QStringLiteral("Layers.xml");
const QString TkvEteItModelFile::PlotsEntry = QStringLiteral("Plots.xml");
const QString TkvEteItModelFile::LinksEntry = QStringLiteral("Links.xml");
const QString TkvEteItModelFile::PeoplesEntry = QStringLiteral("Peoples.xml");
const QString TkvEteItModelFile::MarkersEntry = QStringLiteral("Markers.xml");
const QString TkvEteItModelFile::ImagesEntry = QStringLiteral("Images.xml");

namespace kv_eteitfile_impl {

const QString sPlotPrefix = QStringLiteral("Plot-");
const QString sItem = QStringLiteral("Item");

// Takes a null document, so the result of ReadXML can be passed in unchecked. A null document and
// a foreign root name look the same to the callers: there is no data.
bool IsTableRoot(const TkvXMLDocument* document) {
  return document && document->Root() &&
         document->Root()->Name().compare(TkvTable::CacheRootElement, Qt::CaseInsensitive) == 0;
}

// Runs `body` with the flag set, and clears it however the body ends.
template <class F>
void WithFlag(bool& flag, F body) {
  // The flag ends up false whatever it was before, so calls on the same flag must not be nested.
  flag = true;
  try {
    body();
  } catch (...) {
    flag = false;
    throw;
  }
  flag = false;
}

}  // namespace kv_eteitfile_impl

QString TkvEteItModelFile::DrawingEntry(const QString& floorID) {
  return QStringLiteral("\\Graphic\\") + floorID + QStringLiteral(".kvg");
}

TkvEteItModelFile::TkvEteItModelFile(TkvEteItModel* model) : TkvCalcFile(model), FModel(model) {}

void TkvEteItModel::CreateCalcFile(TkvCalcFile*& file) { file = new TkvEteItModelFile(this); }

void TkvEteItModelFile::WriteParams(TkvXMLNode* params) {
  TkvXMLFields fields;
  FModel->WriteFields(&fields, true);
  fields.WriteToNode(params);
}

void TkvEteItModelFile::ReadParams(TkvXMLNode* params) {
  TkvXMLDataSet dataSet;
  dataSet.OpenNode(params);
  FModel->ReadFields(&dataSet, true);
  // The id is known only after ReadFields, so the model already holds the read values when this
  // throws. An empty id is accepted.
  if (!FModel->ID().isEmpty() && !IsGUIDText(FModel->ID()))
    throw Exception(Format(sBadEntry, {MainEntry}));
}

// ---- writing ---------------------------------------------------------------------------

void TkvEteItModelFile::WriteData() {
  using namespace kv_eteitfile_impl;
  T_kv_EteIt_Map* map = FModel->Map;
  {
    // The floors document lives only in this block and is released before the tables are written.
    TkvXMLDocument layers;
    TkvXMLNode* root = layers.CreateRoot(TkvTable::CacheRootElement);
    for (int i = 0; i < map->GetFloorCount(); ++i) {
      TkvXMLFields fields;
      map->WriteFloorFields(map->GetEteItFloor(i), &fields, false);
      fields.WriteToNode(root->AddChild(sItem));
    }
    AddXML(&layers, LayersEntry);
  }
  // FileForm is up only for the length of each call. The people entry raises the flag of the plots
  // table, as it has none of its own.
  WithFlag(FModel->Plots->FileForm, [&] { AddTable(FModel->Plots, PlotsEntry); });
  WithFlag(FModel->Links->FileForm, [&] { AddTable(FModel->Links, LinksEntry); });
  WithFlag(FModel->Plots->FileForm, [&] { WritePeoples(); });
  AddTable(map->GetMarkers(), MarkersEntry);
  TkvEteItImageTable* images = map->GetImages();
  // The images table borrows this file object while it is written. The pointer is taken back on
  // both paths, or the table could go on pointing to a file that no longer exists.
  images->CalcFile = this;
  try {
    AddTable(images, ImagesEntry);
  } catch (...) {
    images->CalcFile = nullptr;
    throw;
  }
  images->CalcFile = nullptr;
  FModel->Rescue->SaveToCalcFile(this);
  // a drawing this build could not read goes back as it came
  for (int i = 0; i < map->GetFloorCount(); ++i) {
    TkvEteItLayer* floor = map->GetEteItFloor(i);
    // QBuffer works on this array without owning it, so the array has to be declared first and
    // outlive the buffer.
    QByteArray drawing = floor->DrawingData();
    if (drawing.isEmpty())
      continue;
    QBuffer buffer(&drawing);
    buffer.open(QIODevice::ReadOnly);
    AddStream(&buffer, DrawingEntry(floor->GetIdentifier()));
  }
}

// Writes one element per plot with manually set people, named by the prefix and the plot id, with
// one record per person inside. A manual plot with nobody in it still gets its empty element;
// other plots get none.
void TkvEteItModelFile::WritePeoples() {
  using namespace kv_eteitfile_impl;
  TkvTempFileStream stream;
  TkvXMLDBWriter writer;
  writer.BeginDocument(&stream);
  writer.StartElement(TkvTable::CacheRootElement);
  for (int i = 0; i < FModel->Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = FModel->Plots->GetEteItPlot(i);
    if (!plot->set_peoples_manually)
      continue;
    writer.StartElement(sPlotPrefix + plot->GetID());
    T_kv_PeopleTable* people = plot->GetPeople();
    for (int k = 0; k < people->GetCount(); ++k) {
      // The writer's field set is reused for each person; without clearing it, values of the
      // previous one could remain.
      writer.Fields()->Clear();
      people->GetItem(k)->WriteFields(writer.Fields());
      writer.WriteRecord(sItem, false, false);
    }
    writer.EndElement();
  }
  writer.EndElement();
  writer.EndDocument();
  // Writing left the position at the end, so the stream is rewound before it is handed over.
  stream.seek(0);
  AddStream(&stream, PeoplesEntry);
}

// ---- reading ---------------------------------------------------------------------------

void TkvEteItModelFile::CheckIDs(TkvTable* table, const QString& entry) {
  // Looks at rows that are already loaded, so they stay in the table when this throws. The message
  // names the entry, not the row.
  for (int i = 0; i < table->GetCount(); ++i) {
    const QString id = table->GetItem(i)->GetID();
    if (!IsGUIDText(id))
      throw Exception(Format(sBadEntry, {entry}));
  }
}

void TkvEteItModelFile::ReadData() {
  using namespace kv_eteitfile_impl;
  T_kv_EteIt_Map* map = FModel->Map;
  // The document must live as long as the data set opened on its root. With no document or another
  // root name the floors are skipped without an error.
  if (std::unique_ptr<TkvXMLDocument> layers = ReadXML(LayersEntry); IsTableRoot(layers.get())) {
    TkvXMLDataSet dataSet;
    dataSet.OpenNode(layers->Root());
    // the floors are layers of the drawing, made where it lives (a read may run on a worker)
    RunInMainThread([&] { map->ReadFloors(&dataSet, false); });
    // These ids also become part of the drawing entry names. The check comes before BeginLoad, so
    // throwing here needs no EndLoad.
    for (int i = 0; i < map->GetReadFloorCount(); ++i)
      if (!IsGUIDText(map->GetReadFloor(i)->GetIdentifier()))
        throw Exception(Format(sBadEntry, {LayersEntry}));
  }
  RunInMainThread([map] { map->BeginLoad(); });
  try {
    WithFlag(FModel->Plots->FileForm, [&] { ReadTable(FModel->Plots, PlotsEntry); });
    CheckIDs(FModel->Plots, PlotsEntry);
    WithFlag(FModel->Links->FileForm, [&] { ReadTable(FModel->Links, LinksEntry); });
    CheckIDs(FModel->Links, LinksEntry);
    // Needs the plots in place: it walks them, tests their manual flag and builds element names
    // from ids that have just been checked.
    WithFlag(FModel->Plots->FileForm, [&] { ReadPeoples(); });
    ReadTable(map->GetMarkers(), MarkersEntry);
    CheckIDs(map->GetMarkers(), MarkersEntry);
    TkvEteItImageTable* images = map->GetImages();
    images->CalcFile = this;
    try {
      ReadTable(images, ImagesEntry);
    } catch (...) {
      images->CalcFile = nullptr;
      throw;
    }
    // Cleared before the id check, which can throw as well and stands outside the inner try.
    images->CalcFile = nullptr;
    CheckIDs(images, ImagesEntry);
    FModel->Rescue->LoadFromCalcFile(this);
    ReadDrawings();
  } catch (...) {
    RunInMainThread([map] { map->EndLoad(); });
    throw;
  }
  RunInMainThread([map] { map->EndLoad(); });
}

void TkvEteItModelFile::ReadPeoples() {
  using namespace kv_eteitfile_impl;
  std::unique_ptr<TkvXMLDocument> document = ReadXML(PeoplesEntry);
  // Without a usable document the loop still runs, so that each manual plot has its list emptied
  // and keeps no people from earlier.
  TkvXMLNode* root = IsTableRoot(document.get()) ? document->Root() : nullptr;
  for (int i = 0; i < FModel->Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = FModel->Plots->GetEteItPlot(i);
    if (!plot->set_peoples_manually)
      continue;
    T_kv_PeopleTable* people = plot->GetPeople();
    TkvXMLNode* node = root ? root->FindChild(sPlotPrefix + plot->GetID(), false) : nullptr;
    if (!node) {
      people->Clear();
      continue;
    }
    people->LoadFromXMLNode(node);
    CheckIDs(people, PeoplesEntry);
  }
}

void TkvEteItModelFile::ReadDrawings() {
  T_kv_EteIt_Map* map = FModel->Map;
  for (int i = 0; i < map->GetReadFloorCount(); ++i) {
    TkvEteItLayer* floor = map->GetReadFloor(i);
    // one damaged drawing does not stop the others
    try {
      // A new buffer for each floor keeps one drawing's bytes out of the next. The main-thread
      // call borrows it by reference, so that call must finish before the buffer goes away.
      QBuffer buffer;
      buffer.open(QIODevice::ReadWrite);
      if (ReadStream(DrawingEntry(floor->GetIdentifier()), &buffer))
        RunInMainThread([&] { floor->ReadDrawing(buffer.data()); });
    } catch (const std::exception&) {
    }
  }
}
