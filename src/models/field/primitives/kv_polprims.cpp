/*
 * Holds the vertices, triangles and faces of a model and the lists that move them to and from the
 * server. Save goes through Upload and a list's WriteRows; the three tables load through Download,
 * ReadRows and ForEachRow. An item's IID should equal its position in its list, which lets
 * VerifiedLookup find it without a search. Triangles and face outlines point to vertices, so the
 * vertex table must be loaded first. Faces and triangles point to each other, and faces must
 * release their triangles before the triangle table frees them.
 */
#include "models/field/primitives/kv_polprims.h"

#include "core/kv_log.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_pqbinaryreader.h"
#include "db/kv_pqbinarywriter.h"
#include "db/kv_pqcopydataset.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_xmldataset.h"
#include "graphics/engine/kv_scene.h"
#include "models/field/primitives/kv_polconsts.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const QString kTriangleBound = QStringLiteral("Треугольник связан с гранью");

TGUID NewGUID() { return TextToGUID(NewGUIDText()); }

// The verified lookup: position n when both its number and identity agree; otherwise a
// log record (when something stands at n) and the identity searched. The item at n is
// never taken on its position alone: a link would then name the wrong primitive.
template <class T, class SameFn, class TextFn>
T* VerifiedLookup(const std::vector<T*>& items, int32_t index, const QString& idText, const QString& what,
                  const QString& notFound, SameFn same, TextFn itemText) {
  // In a list of four, index 2 is answered at once if the item there has IID 2 and the right
  // identity. Index -1 or 4 goes straight to the search, without a log record.
  if (index >= 0 && size_t(index) < items.size()) {
    T* item = items[size_t(index)];
    if (item->IID == index && same(item)) return item;
    KvLog()->WriteFmt4(QStringLiteral("Ошибочная ссылка на ") + what +
                           QStringLiteral(": Ожидается - Index: %s ID: '%s' Получено - Index: %s ID: '%s'"),
                       QString::number(index), idText, QString::number(item->IID), itemText(item));
  }
  // The search takes the first item with the identity, whatever its number, so a caller must not
  // assume that the IID of the result equals index.
  for (T* item : items)
    if (same(item)) return item;
  const QString message = notFound.arg(index).arg(idText);
  KvLog()->WriteFmt(message, {});
  throw Exception(message);
}

// Two empty ids do not count as equal. Otherwise a link without an id would match the first item
// that has none.
bool SameText(const QString& a, const QString& b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

QString Filled(const QString& text, const QString& schema) { return ReplaceSQLVariable(text, sqlvSchemeName, schema); }

}  // namespace

// ---------------------------------------------------------------- vertices

const TGUID& TkvPolDBVertex::GetGUID() {
  // The flag, not the value, tells whether a GUID exists. Asking for one creates it, so code that
  // only compares must test HasGUID first, as the vertex lookups do.
  if (!FHasGUID) SetGUID(NewGUID());
  return FGUID;
}

void TkvPolDBVertex::SetGUID(const TGUID& guid) {
  FGUID = guid;
  FHasGUID = true;
}

// ---------------------------------------------------------------- triangles

TkvPolTriangle::~TkvPolTriangle() {
  if (!FFace) return;
  // A dying triangle takes itself out of its face, so the face is not left with a dangling
  // pointer. The loop runs backwards because a deletion shifts the entries behind it.
  for (int i = FFace->Triangles.Count() - 1; i >= 0; --i)
    if (FFace->Triangles[i] == this) FFace->Triangles.Delete(i, false);
}

void TkvPolTriangle::CheckFree() const {
  // A triangle belongs to one face at most. Adding it to a second face, or freeing the triangle
  // table while it is bound, is stopped here.
  if (FFace) throw Exception(kTriangleBound);
}

void TkvPolDBTriangle::SetType(qint32 type) {
  if (type == Type()) return;
  // The cached info belongs to the old type; once it is dropped, GetTypeInfo fetches it anew on
  // the next call.
  FTypeInfo = nullptr;
  TkvPolTriangle::SetType(type);
}

const TkvPolTriangleTypeInfo* TkvPolDBTriangle::GetTypeInfo() {
  if (!FTypeInfo) FTypeInfo = GetTriangleTypeInfo(Type(), true);
  return FTypeInfo;
}

const QString& TkvPolDBTriangle::GetIDText() {
  // The new id is kept, so a link made from this triangle and the row written for it carry the
  // same id.
  if (FID.isEmpty()) FID = NewGUIDText();
  return FID;
}

// ---------------------------------------------------------------- faces

TkvPolFace::~TkvPolFace() { ReleaseTriangles(); }

void TkvPolFace::WriteFields(TkvDBFields* fields) {
  fields->SetText(QStringLiteral("id"), GetIDText());
  fields->SetInteger(QStringLiteral("vertex_count"), kvInt(Outline.Count()));
  fields->SetInteger(QStringLiteral("id_triangle_types"), kvInt(TriangleType));
  fields->SetInteger(QStringLiteral("i_id"), kvInt(IID));
}

void TkvPolFace::ReadFields(TkvDataSet* dataSet) {
  FID = dataSet->GetString(QStringLiteral("id"));
  const kvInt type = dataSet->GetInt(QStringLiteral("id_triangle_types"));
  TriangleType = type.IsNull() ? -1 : type.Value();
  const kvInt iid = dataSet->GetInt(QStringLiteral("i_id"));
  IID = iid.IsNull() ? -1 : iid.Value();
  const kvInt length = dataSet->GetInt(QStringLiteral("vertex_count"));
  // This is the length the server states, not that of Outline, which is not read here.
  // ReadOutlineRows later uses it as the upper bound for vertex positions.
  StoredLength = length.IsNull() ? 0 : length.Value();
  if (StoredLength < 0)
    throw Exception(QStringLiteral("Ошибочное число вершин грани %1 (id: %2)").arg(StoredLength).arg(FID));
}

const QString& TkvPolFace::GetIDText() {
  if (FID.isEmpty()) FID = NewGUIDText();
  return FID;
}

// Expects a normal of unit length, since the second bound compares with 1. The sign of Z does not
// matter: (0, 0, -1) is horizontal, (1, 0, 0) vertical and (0, 0.6, 0.8) inclined.
int32_t TkvPolFace::OrientationOf(const TPoint3& n) {
  const double d = std::fabs(n.Z);
  if (d <= 1e-6) return pfoVertical;
  if (d >= 1 - 1e-6) return pfoHorizontal;
  return pfoInclined;
}

void TkvPolFace::AddTriangle(TkvPolTriangle* triangle) {
  if (!triangle) return;
  // Checked before the list changes, so a refused triangle leaves the face as it was. It also
  // refuses a triangle this face already has, which keeps out duplicates.
  triangle->CheckFree();
  Triangles.Add(triangle);
  if (Triangles.Count() == 1) {
    // The first triangle alone sets type, normal and orientation. Normals of later triangles are
    // not compared, so the caller must add only triangles that lie in the same plane.
    TriangleType = triangle->Type();
    Normal = triangle->GetNormal();
    Orientation = OrientationOf(Normal);
  } else if (triangle->Type() != TriangleType) {
    // -1 stands for mixed types. Triangles of types 2, 2, 3 leave TriangleType at 2, 2 and then
    // -1, and a further 2 does not bring it back.
    TriangleType = -1;
  }
  triangle->FFace = this;
}

void TkvPolFace::ReplaceTriangle(int index, TkvPolTriangle* triangle) {
  // Putting back the triangle already at this index must return early, since CheckFree would raise
  // for it: it is bound to this very face.
  if (!triangle || Triangles.Get(index) == triangle) return;
  triangle->CheckFree();
  // The old triangle is unbound before it leaves the list; otherwise it would still count as bound
  // and CheckFree would refuse it elsewhere. The face's type and normal are not worked out again.
  if (auto* old = dynamic_cast<TkvPolTriangle*>(Triangles.Get(index))) old->FFace = nullptr;
  Triangles.Put(index, triangle);
  triangle->FFace = this;
}

void TkvPolFace::ReleaseTriangles() {
  // The back pointers are cleared before the list, as afterwards the triangles could no longer be
  // reached from here. The triangles themselves live on, and their destructors then leave this
  // face alone.
  for (TkvTriangle* item : Triangles.Items())
    if (auto* triangle = dynamic_cast<TkvPolTriangle*>(item)) triangle->FFace = nullptr;
  Triangles.Clear(false);
}

// Sets the face's own type and that of its triangles together, so that the two agree and a mixed
// face becomes uniform.
void TkvPolFace::SetTriangleType(int32_t type) {
  TriangleType = type;
  Triangles.SetTypes(type);
}

void TkvPolFace::DrawOutline(TkvScene* scene) {
  if (Outline.Count() == 0) return;
  scene->BeginPrimitive(2);
  for (TkvVertex* vertex : Outline.Items()) {
    const TPoint3 point = vertex->GetPoint();
    scene->Vertex3DV(&point);
  }
  scene->EndPrimitive();
}

int32_t TkvPolFace::GetDistanceRange(const std::vector<TkvPoint*>* points, double& minimum, double& maximum) const {
  // Both bounds stay at 1e30 when there is nothing to compare, so a caller can tell that case from
  // a real range. The orientation is returned either way.
  minimum = maximum = 1e30;
  if (IsEmpty() || !points || points->empty() || Outline.Count() == 0) return Orientation;
  double low = 1e30, high = -1e30;
  for (TkvVertex* vertex : Outline.Items()) {
    const TPoint3 a = vertex->GetPoint();
    for (TkvPoint* point : *points) {
      const TPoint3 b = point->GetPoint();
      // The distances are squared and run from outline vertices to points, not to the plane of the
      // face. For a vertex at the origin and points (3, 4, 0) and (0, 0, 2), the range is 4 to 25.
      const double d = (a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y) + (a.Z - b.Z) * (a.Z - b.Z);
      low = std::min(low, d);
      high = std::max(high, d);
    }
  }
  minimum = low;
  maximum = high;
  return Orientation;
}

// ---------------------------------------------------------------- the list frame

void TkvPolDBList::RaiseListIndex(int index) {
  throw Exception(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
}

// typeid on the object itself yields the concrete list class, so messages raised in this shared
// frame name the table that failed.
QString TkvPolDBList::ClassName() const { return ClassNameOfType(typeid(*this)); }

void TkvPolDBList::CheckConnection() const {
  if (!Connection) throw Exception(ClassName() + QStringLiteral(": Не установлен объект подключения."));
}

QString TkvPolDBList::GetColumnList(int* count) {
  QStringList names;
  GetColumnNames(names, true);
  if (count) *count = int(names.size());
  return names.join(QLatin1Char(','));
}

void TkvPolDBList::Load() {
  // Clearing comes first, so a load that fails afterwards does not leave the old rows looking like
  // the result.
  Clear();
  CheckConnection();
  if (SelectText.isEmpty()) throw Exception(ClassName() + QStringLiteral(": Не указан SQL открытия таблицы."));
  TkvQuery query(nullptr, Connection);
  query.ExecSQL(SelectText);
  // Here the hook sees the executed query. The link tables call it before their query is run, so a
  // descendant must not count on a result in both cases.
  BeforeReadRows(&query);
  LoadFromDataSet(&query);
}

void TkvPolDBList::Save() {
  // An empty list sends nothing, not even an empty COPY, and needs neither a connection nor a
  // table name. Rows already on the server are not removed here.
  if (Count() == 0) return;
  QStringList columns;
  GetColumnNames(columns, true);
  Upload(TableName, columns, [this](TpqBinaryWriter& writer) { WriteRows(writer); });
}

void TkvPolDBList::Upload(const QString& table, const QStringList& columns,
                          const std::function<void(TpqBinaryWriter&)>& rows) {
  CheckConnection();
  if (table.isEmpty()) throw Exception(ClassName() + QStringLiteral(": Не указано имя таблицы"));
  const QString sql = kv_pqcopy::CopyInStatement(QStringLiteral("SET client_encoding = 'UTF8'; "), table,
                                                 columns.join(QLatin1Char(',')), QStringLiteral("BINARY;"));
  // The guard and the query stay in scope to the end because the writer works on the connection
  // and the result they supply.
  TkvHandleGuard guard(Connection);
  TkvQuery query(nullptr, Connection);
  query.ExecSQL(sql);
  TpqBinaryWriter writer;
  // Write errors become exceptions at the field where they occur, so the row functions need not
  // check each call.
  writer.OnError = [](const QString& message) { throw Exception(message); };
  // WriteFieldCount puts this number at the head of each row, so it must equal the number of
  // fields the row function writes.
  writer.FieldCount = int32_t(columns.size());
  try {
    writer.Start(guard.Conn(), query.Result());
    rows(writer);
    writer.End(true);
  } catch (...) {
    // The server drops the COPY; the caller's transaction is then failed.
    if (writer.Active()) {
      // The handler is taken off so that ending the broken COPY cannot raise a second exception
      // and hide the first, which is rethrown below.
      writer.OnError = nullptr;
      writer.End(false);
    }
    throw;
  }
}

void TkvPolDBList::Download(TkvQuery& query, const QString& select,
                            const std::function<void(TpqBinaryReader&)>& read) {
  TkvHandleGuard guard(Connection);
  // The select is placed inside the parentheses of a COPY, so it must be a single query without a
  // closing semicolon.
  query.ExecSQL(QStringLiteral("COPY (") + select + QStringLiteral(") TO STDOUT BINARY;"));
  TpqBinaryReader reader;
  if (!reader.Start(guard.Conn(), query.Result())) throw Exception(reader.LastError());
  read(reader);
}

// Hands over rows one at a time, each checked for its width first. Rows before a failure have
// already been stored by the row function, so after an exception the list may be partly filled.
void TkvPolDBList::ForEachRow(TpqBinaryReader& reader, int fieldCount,
                              const std::function<void(const TpqFieldSet&)>& row) {
  while (reader.Next()) {
    // the row functions index the fields by the select's layout
    if (reader.Fields().Count() != fieldCount)
      throw Exception(ClassName() + QStringLiteral(": ") + Format(pqsBadFieldCount, {reader.Fields().Count()}));
    row(reader.Fields());
  }
  // A cut stream must not pass for a whole model: the next save would store the loss.
  if (reader.HasError()) throw Exception(ClassName() + QStringLiteral(": ") + reader.LastError());
}

// ---------------------------------------------------------------- vertex table

TkvPolDBVertex* TkvPolVertexTable::FindByPoint(const TPoint3& point) const {
  for (TkvPolDBVertex* vertex : FItems) {
    const TPoint3 p = vertex->GetPoint();
    // Each axis is compared on its own: a point 5e-7 away on all three axes matches, while 2e-6
    // away on one does not. The first match in list order wins.
    if (std::fabs(p.X - point.X) < 1e-6 && std::fabs(p.Y - point.Y) < 1e-6 && std::fabs(p.Z - point.Z) < 1e-6)
      return vertex;
  }
  return nullptr;
}

TkvPolDBVertex* TkvPolVertexTable::AddVertex(const TPoint3& point, bool merge, TkvPolDBVertex* made) {
  // Merging needs both the table's switch and the argument. When an existing vertex is returned,
  // made is not used and remains the caller's.
  if (Merge && merge)
    if (TkvPolDBVertex* found = FindByPoint(point)) return found;
  auto* vertex = made ? made : new TkvPolDBVertex();
  // Taken before Append, the count is the position the vertex will get: with three vertices in the
  // list the new one becomes number 3. The quick path of VerifiedLookup depends on this.
  vertex->IID = Count();
  vertex->SetPoint(point);
  Append(vertex);
  return vertex;
}

TkvPolDBVertex* TkvPolVertexTable::FindVertex(int32_t index, const TGUID& guid) const {
  return VerifiedLookup(
      FItems, index, GUIDToText(guid), QStringLiteral("вершину"),
      QStringLiteral("Не удалось найти вершину: (Index: %1 ID: '%2')"),
      [&](TkvPolDBVertex* v) { return v->HasGUID() && v->GetGUID() == guid; },
      [](TkvPolDBVertex* v) { return v->HasGUID() ? v->GetIDText() : QString(); });
}

TkvPolDBVertex* TkvPolVertexTable::FindVertexByText(int32_t index, const QString& id) const {
  return FindVertex(index, TextToGUID(id));
}

// For an optional reference: an empty or unknown id gives null, whereas FindVertex raises.
TkvPolDBVertex* TkvPolVertexTable::FindVertexByID(const QString& id) const {
  if (id.isEmpty()) return nullptr;
  const TGUID guid = TextToGUID(id);
  for (TkvPolDBVertex* vertex : FItems)
    if (vertex->HasGUID() && vertex->GetGUID() == guid) return vertex;
  return nullptr;
}

void TkvPolVertexTable::LoadFromXML(TkvXMLNode* node) {
  Clear();
  TkvXMLDataSet dataSet;
  dataSet.OpenNode(node);
  while (!dataSet.Eof()) {
    auto* vertex = new TkvPolDBVertex();
    // The vertex joins the list before its fields are read, so it has an owner if reading raises.
    Append(vertex);
    const QString id = dataSet.GetString(QStringLiteral("id"));
    if (!id.isEmpty()) vertex->SetGUID(TextToGUID(id));
    auto value = [&](const char* name) {
      const kvDouble v = dataSet.GetDouble(QLatin1String(name));
      return v.IsNull() ? 0.0 : v.Value();
    };
    vertex->SetPoint(TPoint3{value("x"), value("y"), value("z")});
    const kvInt iid = dataSet.GetInt(QStringLiteral("i_id"));
    // A vertex without a number gets -1, which fails the position check in VerifiedLookup, so it
    // can be found by its GUID only.
    vertex->IID = iid.IsNull() ? -1 : iid.Value();
    dataSet.Next();
  }
}

void TkvPolVertexTable::GetColumnNames(QStringList& names, bool) {
  // Upload order, with i_id last. The select used for loading has i_id second, so WriteRows
  // follows this list and ReadRows follows the select.
  names = {QStringLiteral("id"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("i_id")};
}

void TkvPolVertexTable::WriteRows(TpqBinaryWriter& writer) {
  for (TkvPolDBVertex* vertex : FItems) {
    const TPoint3 p = vertex->GetPoint();
    writer.WriteFieldCount();
    // GetGUID gives a vertex without a GUID a lasting one here. Triangles and outlines written
    // later refer to the same value.
    writer.WriteGUIDField(&vertex->GetGUID());
    writer.WriteDoubleField(p.X);
    writer.WriteDoubleField(p.Y);
    writer.WriteDoubleField(p.Z);
    writer.WriteInt32Field(vertex->IID);
  }
}

void TkvPolVertexTable::Load() {
  Clear();
  CheckConnection();
  if (SelectText.isEmpty()) throw Exception(ClassName() + QStringLiteral(": Не указан SQL открытия таблицы."));
  TkvQuery query(nullptr, Connection);
  Download(query, SelectText, [this](TpqBinaryReader& reader) { ReadRows(reader); });
}

void TkvPolVertexTable::ReadRows(TpqBinaryReader& reader) {
  ForEachRow(reader, 5, [this](const TpqFieldSet& f) {
    auto* vertex = new TkvPolDBVertex();
    Append(vertex);
    TGUID guid;
    if (f[0].AsGUID(guid)) vertex->SetGUID(guid);
    vertex->IID = f[1].AsInteger();
    vertex->SetPoint(TPoint3{f[2].AsDouble(), f[3].AsDouble(), f[4].AsDouble()});
  });
}

// ---------------------------------------------------------------- triangle table

TkvPolDBTriangle* TkvPolTriangleTable::AddTriangle(TkvVertex* first, TkvVertex* second, TkvVertex* third,
                                                   int32_t type, TkvPolDBTriangle* made) {
  // A missing corner returns null before made is taken over, so made then still belongs to the
  // caller.
  if (!first || !second || !third) return nullptr;
  auto* triangle = made ? made : new TkvPolDBTriangle();
  triangle->IID = Count();
  triangle->SetType(type);
  triangle->SetVertices(first, second, third);
  Append(triangle);
  return triangle;
}

TkvPolDBTriangle* TkvPolTriangleTable::FindTriangle(int32_t index, const QString& id) const {
  return VerifiedLookup(
      FItems, index, id, QStringLiteral("треугольник"), QStringLiteral("Не удалось найти треугольник: (Index: %1 ID:%2)"),
      [&](TkvPolDBTriangle* t) { return SameText(t->IDText(), id); }, [](TkvPolDBTriangle* t) { return t->IDText(); });
}

// Returns null for an unknown or empty id, while FindTriangle raises and writes to the log.
TkvPolDBTriangle* TkvPolTriangleTable::FindTriangleByID(const QString& id) const {
  for (TkvPolDBTriangle* triangle : FItems)
    if (SameText(triangle->IDText(), id)) return triangle;
  return nullptr;
}

void TkvPolTriangleTable::CollectByType(int32_t type, std::vector<TkvPolDBTriangle*>* into) const {
  if (!into) return;
  for (TkvPolDBTriangle* triangle : FItems)
    if (triangle->Type() == type) into->push_back(triangle);
}

void TkvPolTriangleTable::GetColumnNames(QStringList& names, bool) {
  names = {QStringLiteral("id"),         QStringLiteral("i_id"),       QStringLiteral("id_faces"),
           QStringLiteral("id_vertex1"), QStringLiteral("id_vertex2"), QStringLiteral("id_vertex3"),
           QStringLiteral("id_triangle_type")};
}

void TkvPolTriangleTable::WriteRows(TpqBinaryWriter& writer) {
  const TGUID nil;
  for (TkvPolDBTriangle* triangle : FItems) {
    writer.WriteFieldCount();
    const TGUID id = TextToGUID(triangle->GetIDText());
    writer.WriteGUIDField(&id);
    writer.WriteInt32Field(triangle->IID);
    // A triangle without a face is stored with the nil GUID, which ReadRows turns back into an
    // empty FaceID.
    const TGUID face = triangle->FaceID.isEmpty() ? nil : TextToGUID(triangle->FaceID);
    writer.WriteGUIDField(&face);
    for (int i = 0; i < 3; ++i) {
      // The row stores vertex GUIDs, which only a TkvPolDBVertex has. The cast gives null for an
      // unset corner as well as for another vertex class, and the exception ends the whole upload.
      auto* vertex = dynamic_cast<TkvPolDBVertex*>(triangle->Vertex(i));
      if (!vertex) throw Exception(QStringLiteral("Для грани не установлены все вершины"));
      writer.WriteGUIDField(&vertex->GetGUID());
    }
    writer.WriteInt32Field(triangle->Type());
  }
}

void TkvPolTriangleTable::Load() {
  Clear();
  CheckConnection();
  if (SelectText.isEmpty()) throw Exception(ClassName() + QStringLiteral(": Не указан SQL открытия таблицы."));
  if (!VertexTable) throw Exception(ClassName() + QStringLiteral(": Не указана таблица вершин."));
  TkvQuery query(nullptr, Connection);
  Download(query, SelectText, [this](TpqBinaryReader& reader) { ReadRows(reader); });
}

void TkvPolTriangleTable::ReadRows(TpqBinaryReader& reader) {
  if (!VertexTable) throw Exception(ClassName() + QStringLiteral(": Не указана таблица вершин."));
  ForEachRow(reader, 7, [this](const TpqFieldSet& f) {
    auto* triangle = new TkvPolDBTriangle();
    Append(triangle);
    TGUID guid;
    if (f[0].AsGUID(guid)) triangle->SetIDText(GUIDToText(guid));
    triangle->IID = f[1].AsInteger();
    triangle->SetType(f[2].AsInteger());
    // the nil id a triangle without face is stored with means none
    triangle->FaceID = f[3].AsGUID(guid) && !guid.IsNull() ? GUIDToText(guid) : QString();
    TkvPolDBVertex* vertices[3];
    for (int i = 0; i < 3; ++i) {
      const int32_t index = f[4 + i].AsInteger();
      // Corners are found by number alone, as the row carries no vertex ids. The vertex table must
      // therefore be loaded already and have number n at position n.
      vertices[i] = VertexTable->At(index);
      if (vertices[i]->IID != index)
        throw Exception(QStringLiteral("Для треугольника id=") + triangle->IDText() +
                        QStringLiteral(" нарушены индексы вершин"));
    }
    triangle->SetVertices(vertices[0], vertices[1], vertices[2]);
  });
}

void TkvPolTriangleTable::FreeItems() {
  // All triangles are checked before any is freed, so a single bound one leaves the table whole.
  // Call TkvPolFaceTable::ReleaseAllTriangles first.
  for (TkvPolDBTriangle* triangle : FItems) triangle->CheckFree();
  TkvPolDBListOf<TkvPolDBTriangle>::FreeItems();
}

// ---------------------------------------------------------------- face table

TkvPolFaceTable::TkvPolFaceTable(const QString& schema) {
  // Each pair has a table for uploading and a view for loading. The first pair carries the faces
  // themselves, the second their outlines, one row per vertex.
  TableName = Filled(QStringLiteral("$SCHEME_NAME$.tbl_faces_c"), schema);
  SelectText = Filled(QStringLiteral("SELECT id, i_id, id_triangle_types, vertex_count  FROM $SCHEME_NAME$.vw_kv_faces"), schema);
  FaceVertexTableName = Filled(QStringLiteral("$SCHEME_NAME$.tbl_faces_vertices_c"), schema);
  FaceVertexSelectText =
      Filled(QStringLiteral("SELECT id_faces, i_id_faces, id_vertex, i_id_vertex, ordinal_number FROM "
                            "$SCHEME_NAME$.vw_kv_faces_vertices"),
             schema);
}

void TkvPolFaceTable::AddFace(TkvPolFace* face) {
  // The number is the position the face is about to take, so AddFace must be used for new faces if
  // FindFace is to find them without a search.
  face->IID = Count();
  face->New = false;
  Append(face);
}

TkvPolFace* TkvPolFaceTable::FindFace(int32_t index, const QString& id) const {
  return VerifiedLookup(
      FItems, index, id, QStringLiteral("грань"), QStringLiteral("Не удалось найти грань: (Index: %1 ID:%2)"),
      [&](TkvPolFace* face) { return SameText(face->IDText(), id); }, [](TkvPolFace* face) { return face->IDText(); });
}

TkvPolFace* TkvPolFaceTable::FindFaceByID(const QString& id) const {
  for (TkvPolFace* face : FItems)
    if (SameText(face->IDText(), id)) return face;
  return nullptr;
}

void TkvPolFaceTable::ReleaseAllTriangles() {
  for (TkvPolFace* face : FItems) face->ReleaseTriangles();
}

void TkvPolFaceTable::GetColumnNames(QStringList& names, bool) {
  names = {QStringLiteral("id"), QStringLiteral("i_id"), QStringLiteral("id_triangle_types"), QStringLiteral("vertex_count")};
}

void TkvPolFaceTable::WriteRows(TpqBinaryWriter& writer) {
  for (TkvPolFace* face : FItems) {
    writer.WriteFieldCount();
    const TGUID id = TextToGUID(face->GetIDText());
    writer.WriteGUIDField(&id);
    writer.WriteInt32Field(face->IID);
    writer.WriteInt32Field(face->TriangleType);
    writer.WriteInt32Field(face->Outline.Count());
  }
}

void TkvPolFaceTable::Save() {
  if (Count() == 0) return;
  // The faces go first, in a COPY of their own, so that the outline rows name faces already sent.
  // The base method also checks the connection and the table name.
  TkvPolDBList::Save();
  if (FaceVertexTableName.isEmpty()) throw Exception(QStringLiteral("Для списка вершин граней не указано имя таблицы"));
  const QStringList columns{QStringLiteral("id_faces"), QStringLiteral("id_vertex"), QStringLiteral("ordinal_number")};
  Upload(FaceVertexTableName, columns, [this](TpqBinaryWriter& writer) {
    for (TkvPolFace* face : FItems) {
      const TGUID id = TextToGUID(face->GetIDText());
      for (int i = 0; i < face->Outline.Count(); ++i) {
        auto* vertex = dynamic_cast<TkvPolDBVertex*>(face->Outline[i]);
        if (!vertex) throw Exception(QStringLiteral("Для грани не установлены все вершины"));
        writer.WriteFieldCount();
        writer.WriteGUIDField(&id);
        writer.WriteGUIDField(&vertex->GetGUID());
        // Ordinals count from 0 in outline order, which is the range ReadOutlineRows accepts: 0 to
        // StoredLength - 1.
        writer.WriteInt32Field(i);
      }
    }
  });
}

void TkvPolFaceTable::Load() {
  Clear();
  CheckConnection();
  if (SelectText.isEmpty()) throw Exception(ClassName() + QStringLiteral(": Не указан SQL открытия таблицы."));
  TkvQuery query(nullptr, Connection);
  // The faces must be complete before the second download, because each outline row looks up its
  // face and checks its position against the stored length.
  Download(query, SelectText, [this](TpqBinaryReader& reader) { ReadRows(reader); });
  CheckVertexTable();
  if (FaceVertexSelectText.isEmpty())
    throw Exception(QStringLiteral("Для таблицы граней не указан SQL открытия таблицы вершин."));
  Download(query, FaceVertexSelectText, [this](TpqBinaryReader& reader) { ReadOutlineRows(reader); });
}

void TkvPolFaceTable::CheckVertexTable() const {
  if (!VertexTable) throw Exception(QStringLiteral("Таблица граней не связана с таблицей вершин."));
}

void TkvPolFaceTable::ReadRows(TpqBinaryReader& reader) {
  ForEachRow(reader, 4, [this](const TpqFieldSet& f) {
    auto* face = new TkvPolFace();
    Append(face);
    TGUID guid;
    if (f[0].AsGUID(guid)) face->SetIDText(GUIDToText(guid));
    face->IID = f[1].AsInteger();
    face->TriangleType = f[2].AsInteger();
    face->StoredLength = f[3].AsInteger();
    if (face->StoredLength < 0)
      throw Exception(QStringLiteral("Ошибочное число вершин грани %1 (id: %2)").arg(face->StoredLength).arg(face->IDText()));
  });
}

void TkvPolFaceTable::ReadOutlineRows(TpqBinaryReader& reader) {
  CheckVertexTable();
  // Slots by position, filled as rows come: a damaged stored length reserves nothing.
  std::vector<std::map<int32_t, TkvVertex*>> slots(FItems.size());
  TkvPolFace* face = nullptr;
  size_t facePos = 0;
  ForEachRow(reader, 5, [&](const TpqFieldSet& f) {
    TGUID guid;
    const QString faceID = f[0].AsGUID(guid) ? GUIDToText(guid) : QString();
    const int32_t faceIndex = f[1].AsInteger();
    // Neighbouring rows of one face share a lookup. A face found by id under another number fails
    // this test on each row and is looked up again, which costs time but gives the same face.
    if (!face || face->IID != faceIndex) {
      face = FindFace(faceIndex, faceID);
      // the face is at its number unless the lookup fell back to its id
      facePos = face->IID >= 0 && size_t(face->IID) < FItems.size() && FItems[size_t(face->IID)] == face
                    ? size_t(face->IID)
                    : size_t(std::find(FItems.begin(), FItems.end(), face) - FItems.begin());
    }
    TGUID vertexGUID;
    f[2].AsGUID(vertexGUID);
    TkvPolDBVertex* vertex = VertexTable->FindVertex(f[3].AsInteger(), vertexGUID);
    const int32_t position = f[4].AsInteger();
    std::map<int32_t, TkvVertex*>& outline = slots[facePos];
    // A position counts once: a negative one, one at or beyond the stored length, or one already
    // taken goes on to the repair below, or raises when RepairOrdinals is off.
    if (position >= 0 && position < face->StoredLength && !outline.contains(position)) {
      outline.emplace(position, vertex);
      return;
    }
    if (!RepairOrdinals)
      throw Exception(QString::fromUtf8("Ошибочный порядковый номер %1 вершины грани (id: %2)")
                          .arg(position)
                          .arg(GUIDToText(vertexGUID)));
    // The first free slot, only when no filled slot follows it.
    int32_t free = 0;
    // Counts up from 0 to the first gap. With slots 0 and 1 taken, free ends at 2; with 0 and 2
    // taken it stops at 1.
    for (const auto& [taken, unused] : outline) {
      if (taken != free) break;
      ++free;
    }
    // With a stored length of 4 and slots 0 and 1 taken, a vertex with position 9 goes to slot 2.
    // With 0 and 2 taken it is left out, since slot 1 has a filled one after it; it is also left
    // out when the face is full.
    if (free < face->StoredLength && (outline.empty() || outline.rbegin()->first < free)) outline.emplace(free, vertex);
  });
  // The outlines are replaced only after the whole stream has been read, so an error in any row
  // leaves them as they were.
  for (size_t i = 0; i < FItems.size(); ++i) {
    TkvVertexList& outline = FItems[i]->Outline;
    outline.Clear(false);
    outline.Reserve(int(slots[i].size()));
    // The map yields positions in ascending order, and gaps close up: slots 0, 1 and 3 give an
    // outline of three vertices. Saving then writes the outline's own count, not StoredLength.
    for (const auto& [position, vertex] : slots[i]) outline.Add(vertex);
  }
}

// ---------------------------------------------------------------- statements

QString KvPolVertexTableName(const QString& schema) { return Filled(QStringLiteral("$SCHEME_NAME$.tbl_vertex_c"), schema); }

QString KvPolVertexSelect(const QString& schema) {
  // ReadRows takes the fields by position, so the columns must stay in this order, and a change in
  // their number must be matched there too.
  return Filled(QStringLiteral("SELECT id, i_id, x, y, z FROM $SCHEME_NAME$.vw_kv_vertex"), schema);
}

QString KvPolTriangleTableName(const QString& schema) {
  return Filled(QStringLiteral("$SCHEME_NAME$.tbl_triangle_c"), schema);
}

QString KvPolTriangleSelect(const QString& schema) {
  // The corners come as numbers here, while the upload sends their GUIDs. ReadRows expects them in
  // fields 4 to 6, after id, number, type and face.
  return Filled(QStringLiteral("SELECT id, i_id, id_triangle_type, id_faces, i_id_vertex1, i_id_vertex2, "
                               "i_id_vertex3 FROM $SCHEME_NAME$.vw_kv_triangle"),
                schema);
}
