/*
 * Ties drawing objects to the vertices, triangles and faces they are made of, and moves those ties
 * to and from the server by binary COPY. Loading turns each downloaded row into a link through
 * ReadLink, and saving sends each link through WriteLink. A link holds a primitive's id and
 * number, not a pointer, so the primitive table must be filled before a link is resolved. The
 * names and selects for each kind of drawing object stand at the end; KvPolApplyLinkNames puts
 * them into a table before it is loaded or saved.
 */
#include "models/field/primitives/kv_pollinks.h"

#include "db/kv_dbitem.h"
#include "db/kv_pqbinaryreader.h"
#include "db/kv_pqbinarywriter.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_table.h"
#include "db/kv_xmldataset.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "platform/sysutils.h"

#include <algorithm>

// ---------------------------------------------------------------- links

TkvPolDBTriangle* TkvPolTriangleLink::GetTriangle() {
  // The pointer found is kept for the life of the link, so the triangle table must keep its items
  // for as long as the link is used. FindTriangle raises when no triangle has the id, so a missing
  // one does not come back as null.
  if (!FTriangle) {
    // The cast holds because TkvPolTriangleLinkTable::CreateLink passes itself to the links it
    // makes. A triangle link must not be built on another kind of table.
    auto* table = static_cast<TkvPolTriangleLinkTable*>(LinkTable);
    if (!table || !table->TriangleTable)
      throw Exception(QStringLiteral("Таблица ссылок на треугольники не связана с таблицей треугольников."));
    FTriangle = table->TriangleTable->FindTriangle(PrimitiveIndex, PrimitiveID);
  }
  return FTriangle;
}

// Resolves and keeps the face as GetTriangle does its triangle. TkvPolFaceLinkTable::ReadLink
// calls this for each row, so FaceTable must be set and filled before face links are loaded.
TkvPolFace* TkvPolFaceLink::GetFace() {
  if (!FFace) {
    auto* table = static_cast<TkvPolFaceLinkTable*>(LinkTable);
    if (!table || !table->FaceTable)
      throw Exception(QStringLiteral("Таблица ссылок на грани не связана с таблицей граней."));
    FFace = table->FaceTable->FindFace(PrimitiveIndex, PrimitiveID);
  }
  return FFace;
}

// ---------------------------------------------------------------- link table

TkvPolDBLink* TkvPolDBLinkTable::NewLink() {
  TkvPolDBLink* link = CreateLink();
  Append(link);
  return link;
}

// The link is filled in and told its object before it joins the list. With a null object, or with
// the object column off, ObjectID keeps what it had, but AssignObject is still called.
TkvPolDBLink* TkvPolDBLinkTable::AddLink(TkvDBItem* object, const QString& primitiveID, int32_t ordinal,
                                         int32_t primitiveIndex, TkvPolDBLink* made) {
  TkvPolDBLink* link = made ? made : CreateLink();
  if (HasObjectColumn && object) {
    link->ObjectID = object->GetID();
    link->ObjectIndex = object->GetIntValue();
  }
  link->PrimitiveID = primitiveID;
  link->PrimitiveIndex = primitiveIndex;
  link->Ordinal = ordinal;
  link->AssignObject(object);
  Append(link);
  return link;
}

void TkvPolDBLinkTable::WriteID(TpqBinaryWriter& writer, const QString& id) {
  const TGUID guid = id.isEmpty() ? TGUID() : TextToGUID(id);
  writer.WriteGUIDField(&guid);
}

// When the field yields no GUID the id is empty. SameText matches an empty id to nothing, so
// GetTriangle and GetFace raise for such a link even if its number is right.
QString TkvPolDBLinkTable::ReadID(const TpqField& field) {
  TGUID guid;
  return field.AsGUID(guid) ? GUIDToText(guid) : QString();
}

// A binary COPY row begins with its field count, which Upload takes from the column list.
// WriteLink must therefore write as many fields as GetColumnNames names, in the same order.
void TkvPolDBLinkTable::WriteRows(TpqBinaryWriter& writer) {
  for (TkvPolDBLink* link : FItems) {
    writer.WriteFieldCount();
    WriteLink(link, writer);
  }
}

void TkvPolDBLinkTable::Load() {
  Clear();
  CheckConnection();
  if (SelectText.isEmpty()) throw Exception(ClassName() + QStringLiteral(": Не указан SQL открытия таблицы."));
  TkvQuery query(nullptr, Connection);
  // The hook runs before Download starts the COPY. Once the COPY is running, the connection can
  // take no other statement until the stream has been read.
  BeforeReadRows(&query);
  Download(query, SelectText, [this](TpqBinaryReader& reader) { ReadRows(reader); });
}

void TkvPolDBLinkTable::ReadRows(TpqBinaryReader& reader) {
  // NewLink puts the link in the table before ReadLink fills it, so a link whose reading raises
  // still has an owner.
  ForEachRow(reader, RowFieldCount(), [this](const TpqFieldSet& fields) { ReadLink(NewLink(), fields); });
}

// ---------------------------------------------------------------- vertex links

TkvPolVertexLinkTable::TkvPolVertexLinkTable() {
  ObjectColumn = QStringLiteral("id_object");
  PrimitiveColumn = QStringLiteral("id_vertex");
}

TkvPolDBLink* TkvPolVertexLinkTable::AddVertexLink(TkvDBItem* object, TkvPolDBVertex* vertex, int32_t ordinal) {
  if (!vertex) return nullptr;
  return AddLink(object, vertex->GetIDText(), ordinal, vertex->IID);
}

namespace {

// Appends in order while ordinals run on by one, otherwise inserts before the first greater
// ordinal: sorted by ordinal, equal ordinals in table order.
void AddByOrdinal(std::vector<TkvPolDBLink*>& into, TkvPolDBLink* link, int32_t& last) {
  if (last < 0 || link->Ordinal == last + 1) {
    into.push_back(link);
  } else {
    // If ordinals arrive as 0, 1, 3, 2, then 3 is not 1 + 1 and has no greater ordinal in the
    // list, so it goes to the end; 2 is then put before 3.
    auto at = std::find_if(into.begin(), into.end(), [&](TkvPolDBLink* other) { return other->Ordinal > link->Ordinal; });
    into.insert(at, link);
  }
  // This is the ordinal at the end of the list, not that of the link just added. After 2 has gone
  // in before 3 it is still 3, so a following 4 is appended without a search.
  last = into.back()->Ordinal;
}

}  // namespace

void TkvPolVertexLinkTable::GetObjectLinks(const QString& objectID, std::vector<TkvPolDBLink*>& into) const {
  into.clear();
  int32_t last = -1;
  for (TkvPolDBLink* link : FItems) {
    if (HasObjectColumn && link->ObjectID.compare(objectID, Qt::CaseInsensitive) != 0) continue;
    AddByOrdinal(into, link, last);
  }
}

QHash<QString, std::vector<TkvPolDBLink*>> TkvPolVertexLinkTable::GroupObjectLinks() const {
  QHash<QString, std::vector<TkvPolDBLink*>> groups;
  QHash<QString, int32_t> lasts;
  for (TkvPolDBLink* link : FItems) {
    // Lower case puts ids that differ only in case into one group, as the comparison in
    // GetObjectLinks does. A caller must lower-case the id it looks up in the result.
    const QString key = HasObjectColumn ? link->ObjectID.toLower() : QString();
    auto last = lasts.find(key);
    // Each group has its own running ordinal, so rows of two objects that alternate do not disturb
    // each other's order.
    if (last == lasts.end()) last = lasts.insert(key, -1);
    AddByOrdinal(groups[key], link, *last);
  }
  return groups;
}

void TkvPolVertexLinkTable::LoadFromXMLDocument(TkvXMLDocument* document) {
  TkvXMLNode* root = document ? document->Root() : nullptr;
  if (!root || root->Name() != QStringLiteral("RudodedTable")) return;
  if (TkvXMLNode* items = root->FindChild(QStringLiteral("Items"), true)) LoadFromXMLNode(items);
}

void TkvPolVertexLinkTable::LoadFromXMLNode(TkvXMLNode* node) {
  Clear();
  TkvXMLDataSet dataSet;
  dataSet.OpenNode(node);
  while (!dataSet.Eof()) {
    TkvPolDBLink* link = NewLink();
    // XML records carry the object under this fixed name, even when ObjectColumn has been set to a
    // kind's own column such as id_room.
    if (HasObjectColumn) link->ObjectID = dataSet.GetString(QStringLiteral("id_object"));
    link->PrimitiveID = dataSet.GetString(PrimitiveColumn);
    const kvInt index = dataSet.GetInt(QStringLiteral("i_id_vertex"));
    // A missing number becomes -1, which CollectLinkedVertices refuses. A missing ordinal also
    // becomes -1 and sorts ahead of 0.
    link->PrimitiveIndex = index.IsNull() ? -1 : index.Value();
    const kvInt ordinal = dataSet.GetInt(QStringLiteral("ordinal_number"));
    link->Ordinal = ordinal.IsNull() ? -1 : ordinal.Value();
    dataSet.Next();
  }
}

// The vertex number is not uploaded; it comes back through the select as i_id_vertex. With an
// object column, three fields go out and four come in.
void TkvPolVertexLinkTable::GetColumnNames(QStringList& names, bool) {
  names.clear();
  if (HasObjectColumn) names << ObjectColumn;
  names << PrimitiveColumn << QStringLiteral("ordinal_number");
}

// The order is that of the select. With an object column the fields are object, vertex, number,
// ordinal at 0 to 3; without one the vertex moves to 0 and the ordinal to 2.
void TkvPolVertexLinkTable::ReadLink(TkvPolDBLink* link, const TpqFieldSet& f) {
  int i = 0;
  if (HasObjectColumn) link->ObjectID = ReadID(f[i++]);
  link->PrimitiveID = ReadID(f[i++]);
  link->PrimitiveIndex = f[i++].AsInteger();
  link->Ordinal = f[i].AsInteger();
}

void TkvPolVertexLinkTable::WriteLink(TkvPolDBLink* link, TpqBinaryWriter& writer) {
  if (HasObjectColumn) WriteID(writer, link->ObjectID);
  WriteID(writer, link->PrimitiveID);
  writer.WriteInt32Field(link->Ordinal);
}

// Resolves by number alone, with no fallback to PrimitiveID: the vertex at position n must carry
// IID n. In a table of five, the numbers -1 and 5 both raise. Vertices are appended in the order
// of the links, so the links must already be sorted by ordinal, and into is not emptied first.
void TkvPolVertexTable::CollectLinkedVertices(const TkvPolVertexLinkTable* table,
                                              const std::vector<TkvPolDBLink*>& links,
                                              std::vector<TkvPolDBVertex*>& into) const {
  for (TkvPolDBLink* link : links) {
    TkvPolDBVertex* vertex = link->PrimitiveIndex >= 0 && link->PrimitiveIndex < Count() ? Get(link->PrimitiveIndex) : nullptr;
    if (!vertex || vertex->IID != link->PrimitiveIndex)
      throw Exception(QStringLiteral("Таблица %1\r\nОшибочный индекс вершины.\r\nVertex Id=%2\r\nVertex Index=%3\r\nLink Index=%4")
                          .arg(table ? table->TableName : QString(), vertex ? vertex->GetIDText() : QString())
                          .arg(vertex ? vertex->IID : -1)
                          .arg(link->PrimitiveIndex));
    into.push_back(vertex);
  }
}

// ---------------------------------------------------------------- triangle links

TkvPolTriangleLinkTable::TkvPolTriangleLinkTable() {
  ObjectColumn = QStringLiteral("id_object");
  PrimitiveColumn = QStringLiteral("id_triangle");
}

TkvPolDBLink* TkvPolTriangleLinkTable::AddTriangleLink(TkvDBItem* object, TkvPolDBTriangle* triangle,
                                                       TkvPolDBLink* made) {
  // A null triangle returns before AddLink takes over made, so made then still belongs to the
  // caller.
  if (!triangle) return nullptr;
  return AddLink(object, triangle->GetIDText(), -1, triangle->IID, made);
}

void TkvPolTriangleLinkTable::GetColumnNames(QStringList& names, bool) {
  names.clear();
  if (HasObjectColumn) names << ObjectColumn;
  names << PrimitiveColumn;
}

void TkvPolTriangleLinkTable::ReadLink(TkvPolDBLink* link, const TpqFieldSet& f) {
  int i = 0;
  if (HasObjectColumn) link->ObjectID = ReadID(f[i++]);
  link->PrimitiveID = ReadID(f[i++]);
  link->PrimitiveIndex = f[i].AsInteger();
}

void TkvPolTriangleLinkTable::WriteLink(TkvPolDBLink* link, TpqBinaryWriter& writer) {
  if (HasObjectColumn) WriteID(writer, link->ObjectID);
  WriteID(writer, link->PrimitiveID);
}

// As strict about numbers as CollectLinkedVertices, and it too appends without emptying into.
// Triangles come out in table order, since their links have no ordinal.
void TkvPolTriangleTable::CollectLinkedTriangles(const QString& objectID, const TkvPolTriangleLinkTable* links,
                                                 std::vector<TkvPolDBTriangle*>& into) const {
  if (!links) return;
  for (TkvPolDBLink* link : links->Items()) {
    if (links->HasObjectColumn && link->ObjectID.compare(objectID, Qt::CaseInsensitive) != 0) continue;
    TkvPolDBTriangle* triangle =
        link->PrimitiveIndex >= 0 && link->PrimitiveIndex < Count() ? Get(link->PrimitiveIndex) : nullptr;
    if (!triangle || triangle->IID != link->PrimitiveIndex)
      throw Exception(QStringLiteral("Несоответствие индекса треугольника и ссылки на него."));
    into.push_back(triangle);
  }
}

// ---------------------------------------------------------------- face links

TkvPolFaceLinkTable::TkvPolFaceLinkTable() {
  ObjectColumn = QStringLiteral("id_object");
  PrimitiveColumn = QStringLiteral("id_face");
}

TkvPolDBLink* TkvPolFaceLinkTable::AddFaceLink(TkvDBItem* object, TkvPolFace* face) {
  if (!face) return nullptr;
  return AddLink(object, face->GetIDText(), -1, face->IID);
}

void TkvPolFaceLinkTable::DistributeFaces(TkvTable* objects,
                                          const std::function<std::vector<TkvPolFace*>*(TkvDBItem*)>& faceListOf) {
  if (!objects) return;
  // The lists are emptied before any link is read, so an object that has lost all its links ends
  // with an empty list and not with its former faces.
  for (int i = 0; i < objects->GetCount(); ++i)
    if (std::vector<TkvPolFace*>* faces = faceListOf(objects->GetItem(i))) faces->clear();
  TkvDBItem* object = nullptr;
  for (TkvPolDBLink* item : FItems) {
    TkvPolFace* face = static_cast<TkvPolFaceLink*>(item)->GetFace();
    if (!face) continue;
    // Links of one object that follow each other share a single lookup. A changed id, or an object
    // not found for the link before, leads to a new FindByID.
    if (!object || object->GetID().compare(item->ObjectID, Qt::CaseInsensitive) != 0)
      object = objects->FindByID(item->ObjectID);
    // A link whose object is not in this table is passed over. Its face has been resolved by then,
    // so a wrong face reference raises all the same.
    if (!object) continue;
    if (std::vector<TkvPolFace*>* faces = faceListOf(object)) faces->push_back(face);
  }
}

void TkvPolFaceLinkTable::GetColumnNames(QStringList& names, bool) {
  // a face link always names its object
  names = {ObjectColumn, PrimitiveColumn};
}

void TkvPolFaceLinkTable::ReadLink(TkvPolDBLink* link, const TpqFieldSet& f) {
  link->ObjectID = ReadID(f[0]);
  link->ObjectIndex = f[1].AsInteger();
  link->PrimitiveID = ReadID(f[2]);
  link->PrimitiveIndex = f[3].AsInteger();
  static_cast<TkvPolFaceLink*>(link)->GetFace();
}

void TkvPolFaceLinkTable::WriteLink(TkvPolDBLink* link, TpqBinaryWriter& writer) {
  WriteID(writer, link->ObjectID);
  WriteID(writer, link->PrimitiveID);
}

// ---------------------------------------------------------------- server names

const TkvPolKindLinkNames* KvPolKindLinkNames(const QString& kind) {
  // The names are C string literals in a static table, so the pointer returned stays valid for the
  // life of the program and must not be freed.
  struct TEntry {
    const char* Kind;
    TkvPolKindLinkNames Names;
  };
  // Each entry gives the table to upload to, the object column for that upload, and a select on a
  // view for loading. The selects' column order must match ReadLink, and a null object column
  // needs a select without object id. The ventilation faces select has five columns, so its table
  // must be a descendant whose RowFieldCount returns 5.
  static const TEntry entries[] = {
      {"rooms",
       {{"$SCHEME_NAME$.tbl_rooms_vertices_2d_c", "id_room",
         "SELECT id_room, id_vertex, i_id_vertex, ordinal_number  FROM $SCHEME_NAME$.vw_kv_rooms_vertices_2d"},
        {"$SCHEME_NAME$.tbl_rooms_triangles_c", "id_room",
         "SELECT id_object, id_triangle, i_id_triangle FROM $SCHEME_NAME$.vw_kv_rooms_triangles"},
        {"$SCHEME_NAME$.tbl_rooms_faces_c", "id_room",
         "SELECT id_object, i_id_object, id_face, i_id_face FROM $SCHEME_NAME$.vw_kv_rooms_faces"}}},
      {"embrasures",
       {{"$SCHEME_NAME$.tbl_embrasures_vertices_2d_c", "id_embrasure",
         "SELECT id_embrasure, id_vertex, i_id_vertex, ordinal_number  FROM $SCHEME_NAME$.vw_kv_embrasures_vertices_2d"},
        {"$SCHEME_NAME$.tbl_embrasure_triangles_c", "id_embrasure",
         "SELECT id_object, id_triangle, i_id_triangle FROM $SCHEME_NAME$.vw_kv_embrasure_triangles"},
        {"$SCHEME_NAME$.tbl_embrasure_faces_c", "id_embrasure",
         "SELECT id_object, i_id_object, id_face, i_id_face FROM $SCHEME_NAME$.vw_kv_embrasure_faces"}}},
      {"removed_volume",
       {{"$SCHEME_NAME$.tbl_removed_volume_vertices_2d_c", "id_removed_volume",
         "SELECT id_removed_volume, id_vertex, i_id_vertex, ordinal_number FROM "
         "$SCHEME_NAME$.vw_kv_removed_volume_vertices_2d"},
        {},
        {}}},
      {"plots",
       {{"$SCHEME_NAME$.tbl_plot_vertices_2d_c", "id_plot",
         "SELECT id_plot, id_vertex, i_id_vertex, ordinal_number FROM $SCHEME_NAME$.vw_kv_plot_vertices_2d"},
        {"$SCHEME_NAME$.tbl_plots_triangles_c", "id_plot",
         "SELECT id_object, id_triangle, i_id_triangle FROM $SCHEME_NAME$.vw_kv_plots_triangles"},
        {"$SCHEME_NAME$.tbl_plots_faces_c", "id_plot",
         "SELECT id_object, i_id_object, id_face, i_id_face FROM $SCHEME_NAME$.vw_kv_plots_faces"}}},
      {"ventilation",
       {{"$SCHEME_NAME$.tbl_ventilation_vertices_2d_c", "id_ventilation",
         "SELECT id_ventilation, id_vertex, i_id_vertex, ordinal_number FROM $SCHEME_NAME$.vw_kv_ventilation_vertices_2d"},
        {"$SCHEME_NAME$.tbl_ventilation_triangles_c", "id_ventilation",
         "SELECT id_object, id_triangle, i_id_triangle FROM $SCHEME_NAME$.vw_kv_ventilation_triangles"},
        {"$SCHEME_NAME$.tbl_ventilation_faces_c", "id_ventilation",
         "SELECT id_object, i_id_object, id_face, i_id_face, id_half_space_point  FROM "
         "$SCHEME_NAME$.vw_kv_ventilation_faces"}}},
      {"obstacles",
       {{"$SCHEME_NAME$.tbl_obstacles_vertices_2d_c", "id_obstacle",
         "SELECT id_obstacle, id_vertex, i_id_vertex, ordinal_number FROM $SCHEME_NAME$.vw_kv_obstacles_vertices_2d"},
        {"$SCHEME_NAME$.tbl_obstacles_triangles_c", "id_obstacle",
         "SELECT id_object, id_triangle, i_id_triangle FROM $SCHEME_NAME$.vw_kv_obstacles_triangles"},
        {"$SCHEME_NAME$.tbl_obstacles_faces_c", "id_obstacle",
         "SELECT id_object, i_id_object, id_face, i_id_face  FROM $SCHEME_NAME$.vw_kv_obstacles_faces"}}},
      {"fire",
       {{"$SCHEME_NAME$.tbl_fire_vertices_2d_c", nullptr,
         "SELECT id_vertex, i_id_vertex, ordinal_number FROM $SCHEME_NAME$.vw_kv_fire_vertices_2d"},
        {"$SCHEME_NAME$.tbl_fire_triangles_c", nullptr,
         "SELECT id_triangle, i_id_triangle FROM $SCHEME_NAME$.vw_kv_fire_triangles"},
        {}}},
      {"free_volume",
       {{},
        {"$SCHEME_NAME$.tbl_free_volume_triangles_c", nullptr,
         "SELECT id_triangle, i_id_triangle FROM $SCHEME_NAME$.vw_kv_free_volume_triangles"},
        {}}},
  };
  // The key must match exactly, case included. An unknown kind gives null, while a known kind
  // without, say, faces gives an entry whose Faces.Table is null.
  for (const TEntry& entry : entries)
    if (kind == QLatin1String(entry.Kind)) return &entry.Names;
  return nullptr;
}

void KvPolApplyLinkNames(TkvPolDBLinkTable* table, const TkvPolLinkTableNames& names, const QString& schema) {
  // With a null Table, as for the triangles of removed_volume, the table keeps the names it had.
  if (!table || !names.Table) return;
  table->TableName = ReplaceSQLVariable(QString::fromUtf8(names.Table), sqlvSchemeName, schema);
  table->SelectText = ReplaceSQLVariable(QString::fromUtf8(names.Select), sqlvSchemeName, schema);
  // This flag decides both the uploaded columns and, for vertices and triangles, the expected row
  // width, so it is set together with the select it belongs to.
  table->HasObjectColumn = names.ObjectColumn != nullptr;
  if (names.ObjectColumn) table->ObjectColumn = QString::fromUtf8(names.ObjectColumn);
}
