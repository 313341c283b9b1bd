/*
 * Keeps the pictures laid under a field-model plan: their rows, their bytes, their place and the
 * floors that show them. A row is written in one of two shapes, for the database with vertex ids
 * or for a calculation file with plain coordinates, and is read back from either. Before a
 * database write, CollectVertexLinks must have turned each picture's position and rotation points
 * into vertices, since the row stores just their ids. Floors and images list each other, and both
 * lists are changed through the floor. The graphic uses those links to decide whether a picture is
 * drawn.
 */
#include "models/field/drawing/kv_polimages.h"

#include "core/kv_cache.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "ui/data/kv_dynvalue.h"

#include <QIODevice>

#include <algorithm>

namespace {

const QString FieldID = QStringLiteral("id");
const QString FieldName = QStringLiteral("name");
const QString FieldHeight = QStringLiteral("height");
const QString FieldWidth = QStringLiteral("width");
const QString FieldAlwaysDraw = QStringLiteral("always_draw");
const QString FieldDrawLayers = QStringLiteral("draw_layers");
const QString FieldPositionVertex = QStringLiteral("id_position_vertex");
const QString FieldRotationVertex = QStringLiteral("id_rotation_vertex");
const QString FieldBin = QStringLiteral("bin");
const QString FieldExt = QStringLiteral("ext");
const QString FieldPictureID = QStringLiteral("id_bin");
const QString PositionPrefix = QStringLiteral("position_");
const QString RotationPrefix = QStringLiteral("rotation_");

const char* const SqlSelect = "SELECT * FROM $SCHEME_NAME$.vw_kv_calc_imgs_without_bin;";
const char* const SqlInsert = "SELECT $SCHEME_NAME$.fn_kv_calc_imgs_i($VALUES$);";
const char* const SqlUpdate = "SELECT $SCHEME_NAME$.fn_kv_calc_imgs_u($VALUES$);";
// The id goes in as a session setting that precedes the query in the same text, so the two
// statements must be sent together.
const char* const SqlPicture = "SET var.id = '$ITEM_ID$';SELECT * FROM $SCHEME_NAME$.vw_kv_calc_imgs_with_bin;";
// The test is for a different date, not a later one: a row is returned whenever the server's date
// is not the given timestamp.
const char* const SqlPictureIfNewer =
    "SET var.id = '$ITEM_ID$';SELECT * FROM $SCHEME_NAME$.vw_kv_calc_imgs_with_bin WHERE oper_date != '$TIMESTAMP$';";

// Fills in the schema name alone; the placeholders for values, item id and timestamp stay in the
// text for whoever runs it.
QString WithSchema(const char* sql, const QString& schema) {
  return ReplaceSQLVariable(QString::fromUtf8(sql), sqlvSchemeName, schema);
}

TkvPolImageTable* ImageTableOf(const TkvDBItem* item) { return dynamic_cast<TkvPolImageTable*>(item->GetTable()); }

// Reads from the start wherever the stream stood and rewinds it afterwards, so the next reader
// also gets the whole picture.
QByteArray WholeStream(QIODevice* stream) {
  stream->seek(0);
  QByteArray bytes = stream->readAll();
  stream->seek(0);
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------- TkvPolImage

TkvPolImage::TkvPolImage(TCollection* collection) : TkvDBImageItem(collection) {
  SetState(isAutoID, true);
  // a replaced picture makes a new row of its own
  SetNewRecordOnReload(true);
}

// Floors hold plain pointers to their images, so the links must be cut before the object goes.
TkvPolImage::~TkvPolImage() { LeaveFloors(); }

void TkvPolImage::SetAlwaysDraw(bool value) {
  if (value == FAlwaysDraw) return;
  FAlwaysDraw = value;
  Changed();
  // The flag takes part in the decision whether to draw, so a change needs a repaint.
  if (TkvDBImage* image = GetImage()) image->Invalidate();
}

void TkvPolImage::AddFloor(TkvPolLayer* floor) {
  // A floor already listed is ignored, so the link stays single and no change is reported.
  if (!floor || HasFloor(floor)) return;
  // the floor lists both sides
  floor->AddImage(this);
  Changed();
}

void TkvPolImage::RemoveFloor(TkvPolLayer* floor) {
  if (!floor || !HasFloor(floor)) return;
  floor->RemoveImage(this);
  Changed();
}

bool TkvPolImage::HasFloor(const TkvPolLayer* floor) const {
  return std::find(FFloors.begin(), FFloors.end(), floor) != FFloors.end();
}

QString TkvPolImage::DrawLayersText() const {
  if (FFloors.empty()) return QString();
  TkvDynArray layers;
  for (TkvPolLayer* floor : FFloors) layers.AddValue(floor->GetID());
  return layers.WriteText();
}

TkvPolMap* TkvPolImage::GetPolMap() const {
  auto* table = dynamic_cast<TkvPolMapTable*>(GetTable());
  return table ? table->GetPolMap() : nullptr;
}

// Each pass relies on RemoveImage taking this image out of FFloors as well; if it did not, the
// loop would never end. Working from the back avoids iterating over a list that shrinks meanwhile.
void TkvPolImage::LeaveFloors() {
  while (!FFloors.empty()) FFloors.back()->RemoveImage(this);
}

void TkvPolImage::DoDeleting() {
  TkvDBImageItem::DoDeleting();
  // A deleted row leaves its floors at once, without waiting for its destructor, where the same
  // call then finds an empty list.
  LeaveFloors();
}

TkvGraphicObject* TkvPolImage::CreateGraphic() { return KvNewGraphic<TkvPolImageGraphic>(nullptr); }

void TkvPolImage::WriteFields(TkvDBFields* fields) {
  TkvPolImageTable* table = ImageTableOf(this);
  if (table && table->HasState(TkvTable::tsWritingXML)) {
    WriteCalcFileFields(fields);
    return;
  }
  CheckImage(false);
  fields->SetUUID(FieldID, GetID());
  // These ids are the ones CollectVertexLinks assigned or the last read left; the points
  // themselves are not written in this shape.
  fields->SetUUID(FieldPositionVertex, FPositionVertexID);
  fields->SetUUID(FieldRotationVertex, FRotationVertexID);
  fields->SetText(FieldName, GetName());
  fields->SetDouble(FieldHeight, kvDouble(GetSizeY()));
  fields->SetDouble(FieldWidth, kvDouble(GetSizeX()));
  fields->SetBoolean(FieldAlwaysDraw, FAlwaysDraw);
  fields->SetText(FieldDrawLayers, DrawLayersText());
  // a stored row keeps its picture on the server unless it was replaced
  if ((HasState(isNew) || GetImageChanged()) && CheckImageData(false)) {
    fields->SetBytes(FieldBin, WholeStream(GetImage()->GetDataStream()));
    fields->SetText(FieldExt, GetImage()->GetExt());
  } else {
    // The two fields are added without a value, so the record has the same fields in the same
    // order whether or not the picture is sent.
    fields->Add(FieldBin);
    fields->Add(FieldExt);
  }
}

// The calculation file shape carries the coordinates of both points in place of vertex ids, plus
// the picture's own id, which can differ from the row's.
void TkvPolImage::WriteCalcFileFields(TkvDBFields* fields) {
  CheckImageData(true);
  fields->SetUUID(FieldID, GetID());
  fields->SetText(FieldName, GetName());
  fields->SetDouble(FieldHeight, kvDouble(GetSizeY()));
  fields->SetDouble(FieldWidth, kvDouble(GetSizeX()));
  fields->SetUUID(FieldPictureID, GetPictureId());
  fields->SetBoolean(FieldAlwaysDraw, FAlwaysDraw);
  fields->SetText(FieldDrawLayers, DrawLayersText());
  TkvPolImageTable* table = ImageTableOf(this);
  WriteToCalcFile(fields, table ? table->CalcFile : nullptr);
  // Kept as locals because the array below holds references to them.
  const TPoint3 position = GetPosition()->GetPoint();
  const TPoint3 rotation = GetRotation()->GetPoint();
  const struct {
    const QString& Prefix;
    const TPoint3& Point;
  } points[] = {{PositionPrefix, position}, {RotationPrefix, rotation}};
  for (const auto& point : points) {
    // Prefix and axis letter make the field name, for example position_x or rotation_z; ReadPoint
    // builds the same names.
    fields->SetDouble(point.Prefix + u'x', kvDouble(point.Point.X));
    fields->SetDouble(point.Prefix + u'y', kvDouble(point.Point.Y));
    fields->SetDouble(point.Prefix + u'z', kvDouble(point.Point.Z));
  }
}

// A missing or empty coordinate counts as 0, so a record with just x and y gives a point at z 0.
void TkvPolImage::ReadPoint(TkvDataSet* dataSet, const QString& prefix, TkvTransformationPoint* point) {
  auto coordinate = [&](char16_t axis) {
    const QString name = prefix + axis;
    return dataSet->FieldExists(name) ? double(dataSet->GetDoubleDef(name, kvDouble(0.0))) : 0.0;
  };
  point->SetPoint(TPoint3(coordinate(u'x'), coordinate(u'y'), coordinate(u'z')));
}

void TkvPolImage::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetStringDef(FieldID, QString()));
  SetName(dataSet->GetStringDef(FieldName, QString()));
  SetImageSizeX(dataSet->GetDoubleDef(FieldWidth, kvDouble(0.0)));
  SetImageSizeY(dataSet->GetDoubleDef(FieldHeight, kvDouble(0.0)));
  // Set directly and not through SetAlwaysDraw, so that loading a row does not count as a change
  // to it here.
  FAlwaysDraw = dataSet->GetBoolDef(FieldAlwaysDraw, kvBool(false)).Value();

  TkvPolMap* map = GetPolMap();
  // Tells whether the point was taken from a vertex of the map. The id is kept even when no such
  // vertex is found, while a missing field leaves the earlier id in place. The map's vertices must
  // therefore be loaded before its images.
  auto readVertex = [&](const QString& field, QString& id, TkvTransformationPoint* point) {
    if (!dataSet->FieldExists(field)) return false;
    id = dataSet->GetString(field);
    TkvPolDBVertex* vertex = map ? map->FindVertexByID(id) : nullptr;
    if (vertex) point->SetPoint(vertex->GetPoint());
    return vertex != nullptr;
  };
  const bool positionFound = readVertex(FieldPositionVertex, FPositionVertexID, GetPosition());
  const bool rotationFound = readVertex(FieldRotationVertex, FRotationVertexID, GetRotation());

  TkvPolImageTable* table = ImageTableOf(this);
  if (table && table->HasState(TkvTable::tsReadingXML)) {
    ReadFromCalcFile(dataSet, table->CalcFile);
    // Coordinates from the file are a fallback: a vertex found in the map takes precedence, for
    // each point separately.
    if (!positionFound) ReadPoint(dataSet, PositionPrefix, GetPosition());
    if (!rotationFound) ReadPoint(dataSet, RotationPrefix, GetRotation());
  } else {
    // From the database the row's own id also serves as the picture id.
    LoadImage(GetID());
  }

  // the floors let go too: none keeps a row that no longer lists it
  LeaveFloors();
  TkvDynArray layers;
  layers.FromText(dataSet->GetStringDef(FieldDrawLayers, QString()));
  TkvTable* floors = map ? map->GetFloors() : nullptr;
  // Ids that match no floor of the map are skipped and repeats are dropped by AddFloor: a list of
  // A, A, B with B unknown links floor A once. Floors must be loaded before images for the links
  // to be found.
  for (int i = 0; floors && i < layers.Count(); ++i) {
    const QString id = layers.GetItem(i)->Value();
    if (id.isEmpty()) continue;
    if (auto* floor = dynamic_cast<TkvPolLayer*>(floors->FindByID(id))) AddFloor(floor);
  }
}

bool TkvPolImage::LoadImage(const QString& id) {
  if (id.isEmpty()) return false;
  CheckImage(false);
  SetPictureId(id);
  TkvPolImageTable* table = ImageTableOf(this);
  TkvConnection* connection = table ? table->GetConnection() : nullptr;
  TkvDBImage* image = GetImage();
  // The image receives both queries, the one conditional on the date first and the unconditional
  // one second. Without a table the connection is null and both texts are empty.
  const bool loaded = image->LoadFromDB(connection, id, table ? table->PictureSQL(true) : QString(),
                                        table ? table->PictureSQL(false) : QString(),
                                        TkvDBImage::TFormatRule::DetectEmptyExt);
  // A false result alone is not enough to clear the picture; only a failed download is.
  if (!loaded && image->GetDownloadFailed()) {
    // nothing half-read stays: neither the picture nor its cache entry
    image->ClearData();
    if (T_kv_Cache* cache = connection ? connection->Cache() : nullptr) cache->RemoveEntry(id);
  }
  return loaded;
}

// ---------------------------------------------------------------- TkvPolImageGraphic

void TkvPolImageGraphic::DoCanDraw(TkvScene* scene, bool& allow) {
  auto* row = dynamic_cast<TkvPolImage*>(GetDBImageItem());
  TkvPolMap* map = row ? row->GetPolMap() : nullptr;
  // Three things let a picture through to the base check: its always-draw flag, its graphic lying
  // on the current floor, or the current floor listing it. With no current floor, a picture that
  // meets neither of the first two is hidden. A picture outside a map skips this test.
  if (map && !row->GetAlwaysDraw() && !map->IsOnCurrentFloor(this)) {
    TkvPolLayer* floor = map->GetCurrentFloor();
    if (!floor || !floor->HasImage(row)) {
      allow = false;
      return;
    }
  }
  TkvDBImage::DoCanDraw(scene, allow);
}

// ---------------------------------------------------------------- TkvPolImageTable

TkvPolImageTable::TkvPolImageTable(IkvPolMapHost* map, const QString& schema)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolImage>), FSchemaName(schema) {
  TTableSQL* sql = GetSQL();
  sql->SetSelect(WithSchema(SqlSelect, schema));
  sql->SetInsert(WithSchema(SqlInsert, schema));
  sql->SetUpdate(WithSchema(SqlUpdate, schema));
}

QString TkvPolImageTable::PictureSQL(bool ifNewer) const {
  return WithSchema(ifNewer ? SqlPictureIfNewer : SqlPicture, FSchemaName);
}

// Gives every image two new vertices and stores their ids in the row, replacing earlier ones. It
// returns the number of images, not of vertices: three images add six vertices and return 3. An
// empty table or a null collector returns 0 before the vertex table is asked for.
int TkvPolImageTable::CollectVertexLinks(TkvPolDataCollector* collector) {
  if (GetCount() == 0 || !collector) return 0;
  TkvPolVertexTable* vertices = collector->GetVertexTable();
  if (!vertices) throw Exception(QStringLiteral("TkvPolDataCollector: Не указана таблица вершин."));
  // vertices of their own, never merged with the outlines': the points move with the picture
  for (int i = 0; i < GetCount(); ++i) {
    auto* row = CheckObjectClass<TkvPolImage>(GetItem(i));
    row->FPositionVertexID = vertices->AddVertex(row->GetPosition()->GetPoint(), false)->GetIDText();
    row->FRotationVertexID = vertices->AddVertex(row->GetRotation()->GetPoint(), false)->GetIDText();
  }
  return GetCount();
}
