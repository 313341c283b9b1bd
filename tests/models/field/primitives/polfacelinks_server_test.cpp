// Links of drawing objects to the 3D model through the stand-in server: rooms' face links
// come back resolved to the loaded faces and hand every room its faces, a face link loaded
// before its face table is linked fails, the fire plane's vertex links travel without an
// object column, and the bytes the server sends read alike from memory (the field fuzz
// targets' seeds are stored from them when KV_FIELD_FUZZ_CORPUS names the corpus folder).

#include "models/field/primitives/kv_pollinks.h"

#include "db/kv_connection.h"
#include "db/kv_dbitem.h"
#include "db/kv_pqbinaryreader.h"
#include "db/kv_query.h"
#include "db/kv_table.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace polfacelinks_server_test {

using kvtest::ErrorOf;

// The schema whose tables the models below load and save; TearDown clears the same tables by
// calculation id.
const QString kSchema = QStringLiteral("sh_computing_field");

// A random id without braces, ready to stand between quotes in SQL. Each test gets its own user
// and calculations, so rows left by another run don't mix with its own.
std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Fixed ids: vertices 1..5, triangles 11..13, faces 21..22, rooms 31..32 (the fuzz
// targets' model has the same).
QString Id(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// The primitives of a drawing and the links of its rooms and fire plane, named and linked
// as the drawing does it.
struct TModel {
  TkvPolVertexTable Vertices;
  TkvPolTriangleTable Triangles;
  TkvPolFaceTable Faces{kSchema};
  TkvPolVertexLinkTable RoomVertices, FireVertices;
  TkvPolTriangleLinkTable RoomTriangles;
  TkvPolFaceLinkTable RoomFaces;

  // The connection may be null for a model that is filled only through the row readers and never
  // loads or saves.
  explicit TModel(TkvConnection* connection) {
    for (TkvPolDBList* list : Lists()) list->Connection = connection;
    Vertices.TableName = KvPolVertexTableName(kSchema);
    Vertices.SelectText = KvPolVertexSelect(kSchema);
    Triangles.TableName = KvPolTriangleTableName(kSchema);
    Triangles.SelectText = KvPolTriangleSelect(kSchema);
    Triangles.VertexTable = Faces.VertexTable = &Vertices;
    const TkvPolKindLinkNames* rooms = KvPolKindLinkNames(QStringLiteral("rooms"));
    KvPolApplyLinkNames(&RoomVertices, rooms->Vertices, kSchema);
    KvPolApplyLinkNames(&RoomTriangles, rooms->Triangles, kSchema);
    KvPolApplyLinkNames(&RoomFaces, rooms->Faces, kSchema);
    // The fire plane's names must also switch the object column off: nothing here sets
    // HasObjectColumn, yet its rows are expected without an object id.
    KvPolApplyLinkNames(&FireVertices, KvPolKindLinkNames(QStringLiteral("fire"))->Vertices, kSchema);
    // RoomFaces gets no face table here. A test that reads face links has to set it first, and one
    // test loads without it to see the error.
    RoomTriangles.TriangleTable = &Triangles;
  }
  ~TModel() { Faces.Clear(); }
  // The order is relied on: loading and saving walk it, so primitives come before the links that
  // refer to them, and the places 3 to 6 hold the link tables. The pointers are to members and
  // last as long as the model.
  std::vector<TkvPolDBList*> Lists() {
    return {&Vertices, &Triangles, &Faces, &RoomVertices, &RoomTriangles, &RoomFaces, &FireVertices};
  }
  // Opens no transaction of its own; SaveIn wraps the seven saves in one.
  void Save() {
    for (TkvPolDBList* list : Lists()) list->Save();
  }
  // A box's floor and one wall; room 31 holds both faces, room 32 the wall; the fire plane
  // is the floor's outline.
  void Build(TkvDBItem* first, TkvDBItem* second) {
    // A floor of 4 by 3 and a fifth point 2.5 above its first corner.
    const double points[5][3] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 0, 2.5}};
    for (int i = 0; i < 5; ++i)
      Vertices.AddVertex({points[i][0], points[i][1], points[i][2]}, false)->SetGUID(TextToGUID(Id(i + 1)));
    // The first two triangles split the floor along the diagonal from vertex 0 to vertex 2, the
    // third is the wall. Their types come from 1 + i / 2 in whole numbers: 1, 1 and 2.
    const int corners[3][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 4}};
    for (int i = 0; i < 3; ++i)
      Triangles.AddTriangle(Vertices[corners[i][0]], Vertices[corners[i][1]], Vertices[corners[i][2]], 1 + i / 2)
          ->SetIDText(Id(11 + i));
    auto* floor = new TkvPolFace();
    floor->SetIDText(Id(21));
    floor->AddTriangle(Triangles[0]);
    floor->AddTriangle(Triangles[1]);
    // The outline goes round the floor's border, so the diagonal shared by its triangles is not
    // part of it.
    for (int i : {0, 1, 2, 3}) floor->Outline.Add(Vertices[i]);
    Faces.AddFace(floor);
    auto* wall = new TkvPolFace();
    wall->SetIDText(Id(22));
    wall->AddTriangle(Triangles[2]);
    for (int i : {0, 1, 4}) wall->Outline.Add(Vertices[i]);
    Faces.AddFace(wall);
    // The face id is a column of the triangle's own row, so it has to be the same text as the id
    // given to the face above.
    Triangles[0]->FaceID = Triangles[1]->FaceID = Id(21);
    Triangles[2]->FaceID = Id(22);
    // the room's outline stored out of order: 0, 1, 3, 2
    for (int ordinal : {0, 1, 3, 2}) RoomVertices.AddVertexLink(first, Vertices[ordinal], ordinal);
    RoomTriangles.AddTriangleLink(first, Triangles[0]);
    RoomTriangles.AddTriangleLink(second, Triangles[2]);
    // The wall belongs to both rooms, which makes three links over two faces.
    RoomFaces.AddFaceLink(first, floor);
    RoomFaces.AddFaceLink(first, wall);
    RoomFaces.AddFaceLink(second, wall);
    // The fire plane's rows have no object column, so there is no object to pass.
    for (int i : {0, 1, 2}) FireVertices.AddVertexLink(nullptr, Vertices[i], i);
  }
};

// Gives each test one user with two calculations: FCalc takes the model built by hand, FCopy the
// one saved again after loading. All models of a test share one connection, so the calculation
// bound last counts for every one of them.
class PolFaceLinksServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // After a skip or a failure in the base there may be no server to talk to; FUser and
    // FConnection then stay empty, which TearDown checks for.
    if (IsSkipped() || HasFatalFailure()) return;
    FUser = NewId();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-polfacelinks-%1").arg(getpid()));
    FConnection->SetSessionUser(QString::fromStdString(FUser), QString::fromStdString(kvtest::RecordSessionKey(FUser)));
    // Each calculation is registered on the server under its new id before any model rows are
    // saved for it.
    for (std::string* calc : {&FCalc, &FCopy}) {
      *calc = NewId();
      TkvQuery q(nullptr, FConnection.get());
      ASSERT_TRUE(q.ExecSQL(QString::fromStdString("SELECT sh_computing.fn_kv_calc_file_save('" + FUser +
                                                   "', '127.0.0.1', '" + *calc + "', NULL, 'Поле', 3);")));
    }
    // Two items that stand for the rooms: GetItem(0) is room 31 and GetItem(1) is room 32.
    FRooms = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual), nullptr);
    for (int i : {31, 32}) FRooms->AddItem()->SetID(Id(i));
  }
  void TearDown() override {
    // Dropped first, so that nothing still open on it can hold up the deletes below.
    FConnection.reset();
    // An empty user means SetUp stopped early and there are no rows to remove.
    if (FConn && !FUser.empty()) {
      for (const char* table : {"tbl_vertex_c", "tbl_triangle_c", "tbl_faces_c", "tbl_faces_vertices_c",
                                "tbl_rooms_vertices_2d_c", "tbl_rooms_triangles_c", "tbl_rooms_faces_c",
                                "tbl_fire_vertices_2d_c"})
        Scalar(std::string("DELETE FROM sh_computing_field.") + table + " WHERE id_calc IN ('" + FCalc + "', '" +
               FCopy + "')");
      // The file records go last, after the rows stored under their calculation ids.
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    }
    // The base goes last because the deletes above still need its connection.
    kvtest::DbTest::TearDown();
  }

  // Makes calc the current calculation by setting var.id_calc on the shared connection. The false
  // argument keeps the values for the whole session and not just one transaction, so they hold
  // until the next call, also for models created earlier.
  TkvConnection* Bound(const std::string& calc) {
    TkvQuery q(nullptr, FConnection.get());
    EXPECT_TRUE(q.ExecSQL(QString::fromStdString("SELECT set_config('var.id_calc', '" + calc +
                                                 "', false), set_config('var.tid', '', false), "
                                                 "set_config('var.oper_ip', '127.0.0.1', false);")));
    return FConnection.get();
  }
  // Binds the calculation again, since another model may have bound a different one, and saves all
  // lists in one transaction. On an error the partial upload is rolled back and the exception goes
  // on to the test.
  void SaveIn(TModel& model, const std::string& calc) {
    TkvConnection* connection = Bound(calc);
    TkvQuery q(nullptr, connection);
    q.ExecSQL(QStringLiteral("BEGIN;"));
    try {
      model.Save();
      q.ExecSQL(QStringLiteral("COMMIT;"));
    } catch (...) {
      q.ExecSQL(QStringLiteral("ROLLBACK;"));
      throw;
    }
  }
  // The bytes of a select's binary COPY as the server sends them.
  QByteArray CopyBytes(const QString& select) {
    TkvHandleGuard guard(FConnection.get());
    // The select is placed inside the parentheses of COPY, so its text must not end with a
    // semicolon.
    PGresult* result = PQexec(guard.Conn(), ("COPY (" + select + ") TO STDOUT BINARY").toUtf8().constData());
    EXPECT_EQ(PQresultStatus(result), PGRES_COPY_OUT);
    PQclear(result);
    QByteArray bytes;
    char* buffer = nullptr;
    int n;
    // In blocking mode the call returns the length of the next piece, -1 at the end of the data
    // and -2 on an error, so any value that is not positive ends the loop. libpq allocates a
    // buffer for each piece, which is freed here once its bytes are appended.
    while ((n = PQgetCopyData(guard.Conn(), &buffer, 0)) > 0) {
      bytes.append(buffer, n);
      PQfreemem(buffer);
    }
    while ((result = PQgetResult(guard.Conn()))) PQclear(result);
    // The loop above has to go on until PQgetResult answers null; before that libpq accepts no new
    // command on this connection.
    return bytes;
  }
  // The links' rows of the calculation in upload order.
  std::string Links(const std::string& calc) {
    // Ids and ordinals are joined without id_calc, so two calculations with the same links give
    // equal strings. Rows are ordered by ord and not by ordinal_number, which keeps an outline
    // stored as 0, 1, 3, 2 visible in that order.
    return Scalar("SELECT concat_ws(' | ',"
                  " (SELECT string_agg(concat_ws(',', id_room, id_vertex, ordinal_number), ';' ORDER BY ord) FROM sh_computing_field.tbl_rooms_vertices_2d_c WHERE id_calc = '" + calc + "'),"
                  " (SELECT string_agg(concat_ws(',', id_room, id_triangle), ';' ORDER BY ord) FROM sh_computing_field.tbl_rooms_triangles_c WHERE id_calc = '" + calc + "'),"
                  " (SELECT string_agg(concat_ws(',', id_room, id_face), ';' ORDER BY ord) FROM sh_computing_field.tbl_rooms_faces_c WHERE id_calc = '" + calc + "'),"
                  " (SELECT string_agg(concat_ws(',', id_vertex, ordinal_number), ';' ORDER BY ord) FROM sh_computing_field.tbl_fire_vertices_2d_c WHERE id_calc = '" + calc + "'))");
  }

  std::string FUser, FCalc, FCopy;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvTable> FRooms;
};

TEST_F(PolFaceLinksServer, RoomsFaceLinksComeBackResolvedAndGiveEachRoomItsFaces) {
  TModel model(Bound(FCalc));
  model.Build(FRooms->GetItem(0), FRooms->GetItem(1));
  {
    // The log lives only in this block, so it covers the save and not the loads that follow.
    kvtest::StatementLog log;
    SaveIn(model, FCalc);
    // A room's face link sends two columns and no ordinal; the order of a room's faces comes from
    // the order of the rows.
    EXPECT_TRUE(log.Sql.contains(
        "SET client_encoding = 'UTF8'; COPY sh_computing_field.tbl_rooms_faces_c (id_room,id_face) FROM STDIN BINARY;"));
    EXPECT_TRUE(log.Sql.contains(
        "SET client_encoding = 'UTF8'; COPY sh_computing_field.tbl_fire_vertices_2d_c (id_vertex,ordinal_number) FROM STDIN BINARY;"))
        << log.Sql.join('\n').toStdString();
  }
  // Kept for the end of the test, where the loaded model is saved under the other calculation.
  const std::string stored = Links(FCalc);

  TModel loaded(Bound(FCalc));
  for (TkvPolDBList* list : {(TkvPolDBList*)&loaded.Vertices, (TkvPolDBList*)&loaded.Triangles, (TkvPolDBList*)&loaded.Faces})
    list->Load();
  // a face link loaded before its face table is linked fails on its first row
  EXPECT_EQ(ErrorOf([&] { loaded.RoomFaces.Load(); }), "Таблица ссылок на грани не связана с таблицей граней.");
  // The first row had already become an item when resolving its face failed, so one link remains
  // in the list.
  EXPECT_EQ(loaded.RoomFaces.Count(), 1);
  loaded.RoomFaces.FaceTable = &loaded.Faces;
  for (TkvPolDBList* list : {(TkvPolDBList*)&loaded.RoomVertices, (TkvPolDBList*)&loaded.RoomTriangles,
                             (TkvPolDBList*)&loaded.RoomFaces, (TkvPolDBList*)&loaded.FireVertices})
    list->Load();
  // Three and not four: the second load drops the item left by the failed one.
  ASSERT_EQ(loaded.RoomFaces.Count(), 3);
  // The face number expected in each link: the floor and the wall for room 31, then the wall again
  // for room 32.
  const int faceOf[3] = {0, 1, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loaded.RoomFaces[i]->ObjectID, Id(i < 2 ? 31 : 32));
    EXPECT_EQ(loaded.RoomFaces[i]->PrimitiveIndex, faceOf[i]);
    EXPECT_EQ(static_cast<TkvPolFaceLink*>(loaded.RoomFaces[i])->GetFace(), loaded.Faces[faceOf[i]]);
  }
  std::map<TkvDBItem*, std::vector<TkvPolFace*>> faces;
  // The callback supplies the list to fill for a room. std::map doesn't move its entries when
  // others are added, so an address handed out earlier stays valid.
  loaded.RoomFaces.DistributeFaces(FRooms.get(), [&](TkvDBItem* room) { return &faces[room]; });
  EXPECT_EQ(faces[FRooms->GetItem(0)], (std::vector<TkvPolFace*>{loaded.Faces[0], loaded.Faces[1]}));
  EXPECT_EQ(faces[FRooms->GetItem(1)], (std::vector<TkvPolFace*>{loaded.Faces[1]}));

  // the room's outline in ordinal order, its vertices resolved
  std::vector<TkvPolDBLink*> outline;
  // The links were uploaded with ordinals 0, 1, 3, 2, so the vertices come out as 0, 1, 2, 3 below
  // only if the links are put in ordinal order.
  loaded.RoomVertices.GetObjectLinks(Id(31), outline);
  std::vector<TkvPolDBVertex*> vertices;
  loaded.Vertices.CollectLinkedVertices(&loaded.RoomVertices, outline, vertices);
  EXPECT_EQ(vertices, (std::vector<TkvPolDBVertex*>{loaded.Vertices[0], loaded.Vertices[1], loaded.Vertices[2],
                                                     loaded.Vertices[3]}));
  std::vector<TkvPolDBTriangle*> triangles;
  // Room 32 was linked to the wall's triangle alone.
  loaded.Triangles.CollectLinkedTriangles(Id(32), &loaded.RoomTriangles, triangles);
  EXPECT_EQ(triangles, (std::vector<TkvPolDBTriangle*>{loaded.Triangles[2]}));
  // the fire plane's rows carry the vertex alone
  ASSERT_EQ(loaded.FireVertices.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.FireVertices[i]->ObjectID, QString());
    EXPECT_EQ(loaded.FireVertices[i]->PrimitiveID, Id(i + 1));
    // The number is resolved against the vertices loaded before: id 1 is number 0, and so on.
    EXPECT_EQ(loaded.FireVertices[i]->PrimitiveIndex, i);
    EXPECT_EQ(loaded.FireVertices[i]->Ordinal, i);
  }

  // sent again, the loaded links store the same rows
  SaveIn(loaded, FCopy);
  // Equal strings mean the same ids and ordinals in the same upload order, with the outline still
  // out of order.
  EXPECT_EQ(Links(FCopy), stored);
}

TEST_F(PolFaceLinksServer, TheServersBytesReadAlikeFromMemory) {
  TModel model(Bound(FCalc));
  model.Build(FRooms->GetItem(0), FRooms->GetItem(1));
  SaveIn(model, FCalc);
  Bound(FCalc);

  // Has no connection, so everything in it comes from the row readers.
  TModel fromMemory(nullptr);
  // Needed before the face links are read, or their first row raises.
  fromMemory.RoomFaces.FaceTable = &fromMemory.Faces;
  std::map<QString, QByteArray> seeds;
  // Fetches the bytes of one select, keeps them under the seed's name and feeds the same bytes to
  // rows, which picks the reader: ReadRows for a list, ReadOutlineRows for the outlines.
  auto read = [&](const QString& select, const QString& seed, const std::function<void(TpqBinaryReader&)>& rows) {
    const QByteArray bytes = CopyBytes(select);
    seeds[seed] = bytes;
    TpqBinaryReader reader;
    reader.StartBuffer(bytes.constData(), bytes.size());
    rows(reader);
  };
  // The inner lambda refers to the list itself and not to the parameter, so it may be used after
  // rowsOf has returned.
  auto rowsOf = [](TkvPolDBList& list) { return [&list](TpqBinaryReader& r) { list.ReadRows(r); }; };
  // Read in the order a load needs: vertices, triangles, faces and their outlines, then the links
  // that point to them.
  read(model.Vertices.SelectText, "field_vertex_copy/model", rowsOf(fromMemory.Vertices));
  read(model.Triangles.SelectText, "field_triangle_copy/model", rowsOf(fromMemory.Triangles));
  read(model.Faces.SelectText, "faces", rowsOf(fromMemory.Faces));
  read(model.Faces.FaceVertexSelectText, "outlines",
       [&](TpqBinaryReader& r) { fromMemory.Faces.ReadOutlineRows(r); });
  read(model.RoomVertices.SelectText, "field_link_copy/room_vertices", rowsOf(fromMemory.RoomVertices));
  read(model.FireVertices.SelectText, "field_link_copy/fire_vertices", rowsOf(fromMemory.FireVertices));
  read(model.RoomTriangles.SelectText, "field_link_copy/room_triangles", rowsOf(fromMemory.RoomTriangles));
  read(model.RoomFaces.SelectText, "field_link_copy/room_faces", rowsOf(fromMemory.RoomFaces));

  // The same calculation loaded straight from the server, to compare with the model read from
  // memory.
  TModel loaded(Bound(FCalc));
  loaded.RoomFaces.FaceTable = &loaded.Faces;
  for (TkvPolDBList* list : loaded.Lists()) list->Load();
  ASSERT_EQ(fromMemory.Vertices.Count(), 5);
  ASSERT_EQ(fromMemory.Triangles.Count(), 3);
  ASSERT_EQ(fromMemory.Faces.Count(), 2);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fromMemory.Vertices[i]->GetPoint(), loaded.Vertices[i]->GetPoint());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fromMemory.Triangles[i]->FaceID, loaded.Triangles[i]->FaceID);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(fromMemory.Faces[i]->Outline.Count(), loaded.Faces[i]->Outline.Count());
  // Places 3 to 6 of Lists() are the link tables; the casts below are valid for these alone, as
  // places 0 to 2 hold primitives.
  for (int k = 3; k < 7; ++k) {
    TkvPolDBList* a = fromMemory.Lists()[size_t(k)];
    TkvPolDBList* b = loaded.Lists()[size_t(k)];
    ASSERT_EQ(a->Count(), b->Count());
    auto* la = static_cast<TkvPolDBLinkTable*>(a);
    auto* lb = static_cast<TkvPolDBLinkTable*>(b);
    for (int i = 0; i < a->Count(); ++i) {
      EXPECT_EQ(la->Get(i)->ObjectID, lb->Get(i)->ObjectID);
      EXPECT_EQ(la->Get(i)->PrimitiveID, lb->Get(i)->PrimitiveID);
      EXPECT_EQ(la->Get(i)->PrimitiveIndex, lb->Get(i)->PrimitiveIndex);
      EXPECT_EQ(la->Get(i)->Ordinal, lb->Get(i)->Ordinal);
    }
  }

  const QString corpus = qEnvironmentVariable("KV_FIELD_FUZZ_CORPUS");
  // Without the variable the test ends here, with all comparisons made and no file written.
  if (corpus.isEmpty()) return;
  // the fuzz targets' layouts: a kind byte before link rows, the face rows' length before
  // the outline rows
  const QByteArray faces = seeds["faces"];
  // The length takes two bytes, high one first: 300 would be stored as 01 2C. It tells where the
  // face rows stop and the outline rows begin, and it holds lengths up to 65535.
  seeds["field_face_copy/model"] = QByteArray(1, char(faces.size() >> 8)) + char(faces.size() & 0xFF) + faces + seeds["outlines"];
  // The kind byte tells the link tables apart: 0 for vertices with an object, 1 for triangles, 2
  // for faces, 3 for the fire plane's vertices without one.
  const std::pair<const char*, char> kinds[] = {{"field_link_copy/room_vertices", 0},
                                                {"field_link_copy/fire_vertices", 3},
                                                {"field_link_copy/room_triangles", 1},
                                                {"field_link_copy/room_faces", 2}};
  // Changes the stored seeds only; the readers above are done with their bytes by now.
  for (const auto& [name, kind] : kinds) seeds[name].prepend(kind);
  for (const auto& [name, bytes] : seeds) {
    // The names without a slash, faces and outlines, are parts of the joined face seed and get no
    // file of their own.
    if (!name.contains('/')) continue;
    QFile file(corpus + '/' + name);
    // Opening a file for writing doesn't create its folder, so on an empty corpus the open below
    // would fail without this.
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
}

}  // namespace polfacelinks_server_test
