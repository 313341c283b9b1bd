/*
 * Keeps the underlay pictures of a map's floors and moves them between memory, the server and the
 * calculation file. A picture lies on one own floor and may list further ones; those floors list
 * it in return, so both sides change together. Reading resolves floor ids through the map, so the
 * floors must be there before the pictures. SaveToDB copies picture rows first and their floor
 * links second, with a flag that tells WriteFields to leave the link text out meanwhile.
 */
#include "models/evacuation/eteit/kv_eteitimages.h"

#include <algorithm>
#include <memory>

#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_postgrebincopydata.h"
#include "db/kv_sqltemplate.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "platform/sysutils.h"

namespace {

const QString SqlSelect = QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_calc_floors_imgs_c;");
const QString SqlWrite = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_floors_imgs_iu($VALUES$);");
const QString SqlDelete = QStringLiteral("SELECT sh_computing_ete_it.fn_kv_floors_imgs_d('$ITEM_ID$');");
const QString SqlPicture =
    QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_calc_floors_imgs_c_bin WHERE id = '$ITEM_ID$';");
// Gives no row while oper_date equals the timestamp put in, so an unchanged picture need not be
// sent again.
const QString SqlPictureIfNewer = QStringLiteral(
    "SELECT * FROM sh_computing_ete_it.vw_calc_floors_imgs_c_bin WHERE id = '$ITEM_ID$' AND oper_date != '$TIMESTAMP$';");
const QString ImagesTableName = QStringLiteral("sh_computing_ete_it.tbl_calc_floors_imgs_c");
const QString LinksTableName = QStringLiteral("sh_computing_ete_it.tbl_calc_imgs_floors_links_c");

// The stream may stand anywhere, so it is rewound before reading, and again afterwards so that the
// next reader starts at the beginning.
QByteArray WholeStream(QIODevice* stream) {
  stream->seek(0);
  QByteArray bytes = stream->readAll();
  stream->seek(0);
  return bytes;
}

// The prefix "pos" fills pos_x, pos_y and pos_z; ReadPoint builds the same names and takes 0 for a
// missing value.
void WritePoint(TkvDBFields* fields, const QString& prefix, const TPoint3& point) {
  fields->SetDouble(prefix + QStringLiteral("_x"), kvDouble(point.X));
  fields->SetDouble(prefix + QStringLiteral("_y"), kvDouble(point.Y));
  fields->SetDouble(prefix + QStringLiteral("_z"), kvDouble(point.Z));
}

TPoint3 ReadPoint(TkvDataSet* dataSet, const QString& prefix) {
  auto value = [&](const char* axis) {
    return dataSet->GetDoubleDef(prefix + QLatin1String(axis), kvDouble(0.0)).Value();
  };
  return TPoint3(value("_x"), value("_y"), value("_z"));
}

}  // namespace

// ---------------------------------------------------------------- draw_floors text

QString KvEteItFloorListText(const QStringList& ids) {
  // The ids A and B'C give {'A','B''C'}, which KvEteItParseFloorList turns back into the same two.
  if (ids.isEmpty()) return QString();
  QStringList quoted;
  quoted.reserve(ids.size());
  for (const QString& id : ids) {
    QString inner = id;
    quoted.append(u'\'' + inner.replace(u'\'', QStringLiteral("''")) + u'\'');
  }
  return u'{' + quoted.join(u',') + u'}';
}

QStringList KvEteItParseFloorList(const QString& text) {
  QStringList ids;
  QStringView body = QStringView(text).trimmed();
  // Each brace is removed on its own, so a text with only one of them, or none, is read as well.
  if (body.startsWith(u'{')) body = body.mid(1);
  if (body.endsWith(u'}')) body = body.chopped(1);
  QString entry;
  bool quoted = false;
  auto flush = [&] {
    // Empty entries are dropped here, so "A,,B" gives two ids. Blanks at either end of an entry go
    // too, even inside quotes.
    const QString id = entry.trimmed();
    if (!id.isEmpty()) ids.append(id);
    entry.clear();
  };
  for (qsizetype i = 0; i < body.size(); ++i) {
    const QChar c = body[i];
    if (c == u'\'') {
      // Inside quotes a doubled quote stands for one: B''C adds a single quote, and the extra step
      // of i skips its twin, which would otherwise end the quoted part.
      if (quoted && i + 1 < body.size() && body[i + 1] == u'\'') {
        entry += c;
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == u',' && !quoted) {
      // Only a comma outside quotes parts two entries; one inside quotes falls through and becomes
      // part of the id.
      flush();
    } else {
      entry += c;
    }
  }
  // No comma follows the last entry, so it is added here.
  flush();
  return ids;
}

// ---------------------------------------------------------------- T_kv_EteItImage

T_kv_EteItImage::T_kv_EteItImage(TCollection* collection) : TkvDBImageItem(collection) {}

// The further floors hold plain pointers to this image, which must be gone before the object is.
T_kv_EteItImage::~T_kv_EteItImage() { LeaveDrawLayers(); }

void T_kv_EteItImage::AfterConstruction() {
  TkvDBImageItem::AfterConstruction();
  SetState(isAutoID, true);
}

TkvEteItImageTable* T_kv_EteItImage::GetImageTable() const { return dynamic_cast<TkvEteItImageTable*>(GetTable()); }

T_kv_EteIt_Map* T_kv_EteItImage::GetMap() const {
  TkvEteItImageTable* table = GetImageTable();
  return table ? table->GetMap() : nullptr;
}

QString T_kv_EteItImage::GetCalcID() const {
  T_kv_EteIt_Map* map = GetMap();
  return map && map->GetCalculation() ? map->GetCalculation()->ID() : QString();
}

void T_kv_EteItImage::SetLayer(TkvEteItLayer* floor) {
  if (floor == FLayer) return;
  CheckImage(false);
  // the own floor is never a further one
  if (floor && HasDrawLayer(floor)) RemoveDrawLayer(floor);
  FLayer = floor;
  GetImage()->SetParent(floor ? floor->GetUnderlayGroup() : nullptr);
}

// No floor, the own floor or one already listed is ignored and does not mark the row modified.
void T_kv_EteItImage::AddDrawLayer(TkvEteItLayer* floor) {
  if (!floor || floor == FLayer || HasDrawLayer(floor)) return;
  FDrawLayers.push_back(floor);
  floor->AddImage(this);
  MarkModified();
}

void T_kv_EteItImage::RemoveDrawLayer(TkvEteItLayer* floor) {
  const auto it = std::find(FDrawLayers.begin(), FDrawLayers.end(), floor);
  if (it == FDrawLayers.end()) return;
  // The entry goes before the floor is told, so a call back into this image would find it already
  // removed.
  FDrawLayers.erase(it);
  floor->RemoveImage(this);
  MarkModified();
}

// The list is emptied by the swap before any floor is called, so the loop runs over a copy that
// nothing else can change. Unlike RemoveDrawLayer it does not mark the row modified, as it serves
// deletion and rereading.
void T_kv_EteItImage::LeaveDrawLayers() {
  std::vector<TkvEteItLayer*> floors;
  floors.swap(FDrawLayers);
  for (TkvEteItLayer* floor : floors) floor->RemoveImage(this);
}

bool T_kv_EteItImage::HasDrawLayer(TkvEteItLayer* floor) const {
  return std::find(FDrawLayers.begin(), FDrawLayers.end(), floor) != FDrawLayers.end();
}

bool T_kv_EteItImage::IsDrawnOn(TkvEteItLayer* floor) const {
  // The own floor answers false even with FAlwaysDraw, since the picture already hangs in that
  // floor's underlay group.
  if (!floor || floor == FLayer) return false;
  return FAlwaysDraw || HasDrawLayer(floor);
}

QString T_kv_EteItImage::GetDrawFloorsText() const {
  QStringList ids;
  for (TkvEteItLayer* floor : FDrawLayers) ids.append(floor->GetIdentifier());
  return KvEteItFloorListText(ids);
}

void T_kv_EteItImage::SetDrawFloorsText(const QString& text) {
  // The text replaces the list, so floors it does not name are left first. Without a map the ids
  // cannot be resolved and the list stays empty.
  LeaveDrawLayers();
  T_kv_EteIt_Map* map = GetMap();
  if (!map) return;
  for (const QString& id : KvEteItParseFloorList(text))
    if (TkvEteItLayer* floor = map->FindFloor(kvInt(), id)) AddDrawLayer(floor);
}

// A picture whose floor id was not found on the map has no floor and is not saved.
bool T_kv_EteItImage::CanSave() const { return FLayer && TkvDBImageItem::CanSave(); }

void T_kv_EteItImage::DoDeleting() {
  // The table keeps deleted rows, so the destructor may run much later; the floors must drop the
  // picture now. The destructor's second call then finds an empty list.
  LeaveDrawLayers();
  TkvDBImageItem::DoDeleting();
}

void T_kv_EteItImage::WriteFields(TkvDBFields* fields) {
  CheckImage(false);
  TkvEteItImageTable* table = GetImageTable();
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetUUID(QStringLiteral("id_calc"), GetCalcID());
  fields->SetUUID(QStringLiteral("id_floor"), FLayer ? FLayer->GetIdentifier() : QString());
  WritePoint(fields, QStringLiteral("pos"), GetPosition()->GetPoint());
  fields->SetDouble(QStringLiteral("size_x"), kvDouble(GetSizeX()));
  fields->SetDouble(QStringLiteral("size_y"), kvDouble(GetSizeY()));
  WritePoint(fields, QStringLiteral("angle"), GetRotation()->GetPoint());
  fields->SetText(QStringLiteral("name"), GetName());
  fields->SetBoolean(QStringLiteral("always_draw"), FAlwaysDraw);
  // During SaveToDB's COPY the links go to their own table, so the column is left out; in other
  // writes it carries the whole list as text.
  if (!table || !table->GetCopyingFloorLinks()) fields->SetText(QStringLiteral("draw_floors"), GetDrawFloorsText());
  // For the calculation file the picture is handed to the file's own writer, and the server's bin
  // and ext columns are skipped.
  if (table && table->HasState(TkvTable::tsWritingXML)) {
    WriteToCalcFile(fields, table->CalcFile);
    return;
  }
  // a stored row keeps its picture on the server unless it was replaced
  if ((HasState(isNew) || GetImageChanged()) && CheckImageData(false)) {
    fields->SetBytes(QStringLiteral("bin"), WholeStream(GetImage()->GetDataStream()));
    fields->SetText(QStringLiteral("ext"), GetImage()->GetExt());
  } else {
    // Both columns stay in the list with a type but no value, so the set of fields is the same for
    // rows with and without a new picture.
    fields->AddTyped(QStringLiteral("bin"), kvftBytea);
    fields->AddTyped(QStringLiteral("ext"), kvftText);
  }
}

void T_kv_EteItImage::ReadFields(TkvDataSet* dataSet) {
  // The id comes first because the picture is fetched by it further down.
  SetID(dataSet->GetString(QStringLiteral("id")));
  GetPosition()->SetPoint(ReadPoint(dataSet, QStringLiteral("pos")));
  SetImageSizeX(dataSet->GetDoubleDef(QStringLiteral("size_x"), kvDouble(0.0)).Value());
  SetImageSizeY(dataSet->GetDoubleDef(QStringLiteral("size_y"), kvDouble(0.0)).Value());
  GetRotation()->SetPoint(ReadPoint(dataSet, QStringLiteral("angle")));
  SetName(dataSet->GetStringDef(QStringLiteral("name"), QString()));
  FAlwaysDraw = dataSet->GetBoolDef(QStringLiteral("always_draw"), kvBool(false)).Value();
  TkvEteItImageTable* table = GetImageTable();
  if (table && table->HasState(TkvTable::tsReadingXML)) {
    ReadFromCalcFile(dataSet, table->CalcFile);
  } else if (table) {
    SetPictureId(GetID());
    // Both queries are handed over: one that skips a picture with the same timestamp, and one that
    // fetches it outright.
    GetImage()->LoadFromDB(table->GetConnection(), GetID(), SqlPictureIfNewer, SqlPicture);
  }
  T_kv_EteIt_Map* map = GetMap();
  // The own floor is set before the further ones, because AddDrawLayer compares against it to keep
  // it off the list.
  SetLayer(map ? map->FindFloor(kvInt(), dataSet->GetStringDef(QStringLiteral("id_floor"), QString())) : nullptr);
  SetDrawFloorsText(dataSet->GetStringDef(QStringLiteral("draw_floors"), QString()));
}

// ---------------------------------------------------------------- TkvEteItImageTable

TkvEteItImageTable::TkvEteItImageTable(T_kv_EteIt_Map* map)
    : TkvTable(nullptr, DefaultOptions | (1u << toVirtual) | (1u << toKeepDeleted), &kvMakeDBItem<T_kv_EteItImage>),
      FMap(map) {
  SetTableName(ImagesTableName);
  TTableSQL* sql = GetSQL();
  sql->SetSelect(SqlSelect);
  // Insert and update share one statement, so both send the fields that WriteFields fills.
  sql->SetInsert(SqlWrite);
  sql->SetUpdate(SqlWrite);
  sql->SetDelete(SqlDelete);
}

T_kv_EteItImage* TkvEteItImageTable::GetImage(int index) const { return static_cast<T_kv_EteItImage*>(GetItem(index)); }

// Without a map or a calculation the choice falls back to the base table's connection.
TkvConnection* TkvEteItImageTable::GetConnection() const {
  TkvEteItModel* calc = FMap ? FMap->GetCalculation() : nullptr;
  return calc ? calc->Connection() : TkvTable::GetConnection();
}

void TkvEteItImageTable::DeleteLayerImages(TkvEteItLayer* floor) {
  BeginUpdate();
  try {
    // Backwards, because a deletion moves later rows down: going forwards, removing row 1 would
    // put row 2 in its place and the loop would step over it. A null floor matches the pictures
    // that lie on none.
    for (int i = GetCount() - 1; i >= 0; --i)
      if (GetImage(i)->GetLayer() == floor) DeleteItem(GetImage(i), false);
  } catch (...) {
    // BeginUpdate must be paired on the failing path as well, or the table would stay in its
    // update state.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TkvEteItImageTable::SaveToDB(bool all) {
  if (GetCount() == 0) return 0;
  // Raised before the upload, since that is what calls WriteFields for the copied rows.
  FCopyingFloorLinks = true;
  int count = 0;
  try {
    std::vector<TkvDBItem*> copied;
    count = UploadByCopy(!all, true, &copied);
    std::unique_ptr<TkvPostgreBinCopyData> links;
    const QString user = GetConnection()->SessionUser();
    for (TkvDBItem* item : copied) {
      auto* image = static_cast<T_kv_EteItImage*>(item);
      for (TkvEteItLayer* floor : image->GetDrawLayers()) {
        // The second COPY is opened at the first link found, so pictures without further floors
        // cause none. Three pictures with 2, 0 and 1 further floors make one COPY of 3 rows, which
        // do not add to the returned count.
        const bool first = !links;
        if (first) links = std::make_unique<TkvPostgreBinCopyData>(nullptr, GetConnection());
        TkvDBFields* fields = links->Fields();
        // One field set serves all link rows, so the values of the previous row are cleared first.
        fields->ResetValues();
        fields->SetUUID(QStringLiteral("oper_id_user"), user);
        fields->SetUUID(QStringLiteral("id_calc"), image->GetCalcID());
        fields->SetUUID(QStringLiteral("id_imgs"), image->GetID());
        fields->SetUUID(QStringLiteral("id_floor"), floor->GetIdentifier());
        // Begun only after the fields are filled for the first row, because no column list is
        // passed and the names must already be there.
        if (first && !links->BeginCopyFields(LinksTableName)) throw Exception(QStringLiteral("Ошибка записи"));
        if (!links->WriteRow()) throw Exception(QStringLiteral("Ошибка записи"));
      }
    }
    if (links) links->Finish();
  } catch (...) {
    // Lowered on failure too; otherwise later writes would go on leaving draw_floors out.
    FCopyingFloorLinks = false;
    throw;
  }
  // Must be down before WriteItems: updated rows are not in the link COPY, so their further floors
  // travel only in the draw_floors text.
  FCopyingFloorLinks = false;
  if (!all) {
    count += WriteItems(false, false);
    count += ApplyDeletes();
  }
  return count;
}
