// The 3D model's lists through the stand-in server by binary COPY, as the client role acting
// for the calculation's owner: a hand-built model round-trips and uploads again alike, stored
// NULLs read as the reader's defaults, a cut stream fails the load, outline positions are
// checked (or repaired when asked), and a user who may not write the calculation stores
// nothing. Fixtures go through the schema's owner.

#include "models/field/primitives/kv_polprims.h"

#include "db/kv_connection.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <memory>
#include <string>
#include <unistd.h>

namespace polprims_server_test {

using kvtest::ErrorOf;

// The SQL written out in the fixture and the tests spells the same schema name as plain text, so a
// change here has to be made there too.
const QString kSchema = QStringLiteral("sh_computing_field");

// Random, so the users and calculations of separate runs do not collide. The braces are left off
// because the text goes straight into quoted SQL values.
std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// The three lists of a drawing, linked as the drawing links them.
struct TModel {
  TkvPolVertexTable Vertices;
  TkvPolTriangleTable Triangles;
  // The face list builds its server names from the schema it is given here; the other two lists
  // get theirs in the constructor below.
  TkvPolFaceTable Faces{kSchema};

  explicit TModel(TkvConnection* connection) {
    Vertices.Connection = Triangles.Connection = Faces.Connection = connection;
    Vertices.TableName = KvPolVertexTableName(kSchema);
    Vertices.SelectText = KvPolVertexSelect(kSchema);
    Triangles.TableName = KvPolTriangleTableName(kSchema);
    Triangles.SelectText = KvPolTriangleSelect(kSchema);
    // Triangles and faces turn stored vertex references into pointers through this one list, so it
    // has to be filled before either of them is loaded.
    Triangles.VertexTable = Faces.VertexTable = &Vertices;
  }
  // Faces go first because a triangle list refuses to be cleared while a face still holds one of
  // its triangles.
  ~TModel() { Faces.Clear(); }
  // Saves in the order of reference: triangle rows name vertices, and the face outlines name
  // vertices as well.
  void Save() {
    Vertices.Save();
    Triangles.Save();
    Faces.Save();
  }
  // Can be called again on a filled model. The faces are dropped first so that the triangles they
  // hold are released before the triangle list is refilled, and the vertices come before the two
  // lists that look them up.
  void Load() {
    Faces.Clear();
    Vertices.Load();
    Triangles.Load();
    Faces.Load();
  }
  // A box's floor and one wall: five vertices, three triangles (one without a face id),
  // two faces with their outlines.
  void Build() {
    auto* a = Vertices.AddVertex({0, 0, 0}, true);
    auto* b = Vertices.AddVertex({4, 0, 0}, true);
    auto* c = Vertices.AddVertex({4, 3, 0}, true);
    auto* d = Vertices.AddVertex({0, 3, 0}, true);
    auto* e = Vertices.AddVertex({0, 0, 2.5}, true);
    // Both floor triangles are wound the same way: for a, c, b the cross product of the edges (4,
    // 3, 0) and (4, 0, 0) is (0, 0, -12), and a, d, c gives the same, so their normals agree.
    auto* floor1 = Triangles.AddTriangle(a, c, b, 1);
    auto* floor2 = Triangles.AddTriangle(a, d, c, 1);
    auto* wall = Triangles.AddTriangle(a, b, e, 2);
    auto* floor = new TkvPolFace();
    floor->AddTriangle(floor1);
    floor->AddTriangle(floor2);
    // The position in the outline becomes the stored ordinal: a, b, c, d get 0 to 3. The repair
    // test relies on d being at 3.
    for (auto* v : {a, b, c, d}) floor->Outline.Add(v);
    Faces.AddFace(floor);
    auto* side = new TkvPolFace();
    side->AddTriangle(wall);
    for (auto* v : {a, b, e}) side->Outline.Add(v);
    Faces.AddFace(side);
    // The wall triangle belongs to the second face but gets no FaceID, so the model also covers a
    // triangle stored with the nil id, which must come back as an empty text.
    floor1->FaceID = floor2->FaceID = floor->GetIDText();
  }
};

class PolPrimsServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so this one has
    // to stop itself before it uses a server that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    FCounter = 0;
    // Ids are the run's prefix followed by a counter, so they are predictable within a test. The
    // counter restarts in each test while the prefix stays, so the same ids come round again and
    // TearDown must leave no rows behind. The lambda holds this fixture, hence the reset in
    // TearDown.
    SetNewGUIDTextSource([this] {
      return QStringLiteral("%1-0000-4000-8000-%2").arg(FRun).arg(++FCounter, 12, 10, QLatin1Char('0'));
    });
    // The two users get separate ids, connections and session keys, so a test picks who is acting
    // by picking the user it passes to Bound.
    for (TUser* user : {&FOwner, &FStranger}) {
      user->Id = NewId();
      user->Connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-polprims-%1").arg(getpid()));
      user->Connection->SetSessionUser(QString::fromStdString(user->Id),
                                       QString::fromStdString(kvtest::RecordSessionKey(user->Id)));
    }
    // Both calculations belong to FOwner. FCopy receives the second upload, and also serves as
    // another calculation that the session is not bound to.
    for (std::string* calc : {&FCalc, &FCopy}) {
      *calc = NewId();
      TkvQuery q(nullptr, FOwner.Connection.get());
      ASSERT_TRUE(q.ExecSQL(QString::fromStdString("SELECT sh_computing.fn_kv_calc_file_save('" + FOwner.Id +
                                                   "', '127.0.0.1', '" + *calc + "', NULL, 'Поле', 3);")));
    }
  }
  void TearDown() override {
    // The source captures the fixture, so it must be gone before the fixture is destroyed.
    SetNewGUIDTextSource(nullptr);
    for (TUser* user : {&FOwner, &FStranger}) user->Connection.reset();
    // After a skipped or broken SetUp there may be no connection or no owner id, and then there is
    // nothing to delete.
    if (FConn && !FOwner.Id.empty()) {
      for (const char* table : {"tbl_vertex_c", "tbl_triangle_c", "tbl_faces_c", "tbl_faces_vertices_c"})
        Scalar(std::string("DELETE FROM sh_computing_field.") + table + " WHERE id_calc IN ('" + FCalc + "', '" +
               FCopy + "')");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner.Id + "'");
    }
    kvtest::DbTest::TearDown();
  }

  struct TUser {
    std::string Id;
    std::unique_ptr<TkvConnection> Connection;
  };

  // The user's connection working on the calculation, as a load or save finds it.
  TkvConnection* Bound(TUser& user, const std::string& calc) {
    // The third argument false makes each setting last for the session and not just the current
    // transaction, so it still holds in the BEGIN and COMMIT that follow. Calling this again for
    // the same user moves the same connection to another calculation, which the round-trip test
    // uses to write its copy.
    TkvQuery q(nullptr, user.Connection.get());
    EXPECT_TRUE(q.ExecSQL(QString::fromStdString("SELECT set_config('var.id_calc', '" + calc +
                                                 "', false), set_config('var.tid', '', false), "
                                                 "set_config('var.oper_ip', '127.0.0.1', false);")));
    return user.Connection.get();
  }
  // An exception from the work rolls everything back and is thrown on, so ErrorOf still sees the
  // original error and no part of a model stays stored. COMMIT is inside the try, so an error it
  // raises takes the same path.
  void InTransaction(TkvConnection* connection, const std::function<void()>& work) {
    TkvQuery q(nullptr, connection);
    q.ExecSQL(QStringLiteral("BEGIN;"));
    try {
      work();
      q.ExecSQL(QStringLiteral("COMMIT;"));
    } catch (...) {
      q.ExecSQL(QStringLiteral("ROLLBACK;"));
      throw;
    }
  }
  // Every stored row of the calculation as text, ids and positions included.
  std::string Dump(const std::string& calc) {
    // id_calc is left out of the text, so the dumps of two calculations can be compared directly.
    // Each list is sorted because string_agg promises no order by itself. concat_ws skips NULLs,
    // so a NULL column shortens its row instead of leaving an empty field.
    return Scalar(
        "SELECT concat_ws(' | ',"
        " (SELECT string_agg(concat_ws(',', id, i_id, x, y, z), ';' ORDER BY i_id) FROM sh_computing_field.tbl_vertex_c WHERE id_calc = '" + calc + "'),"
        " (SELECT string_agg(concat_ws(',', id, i_id, id_faces, id_vertex1, id_vertex2, id_vertex3, id_triangle_type), ';' ORDER BY i_id) FROM sh_computing_field.tbl_triangle_c WHERE id_calc = '" + calc + "'),"
        " (SELECT string_agg(concat_ws(',', id, i_id, id_triangle_types, vertex_count), ';' ORDER BY i_id) FROM sh_computing_field.tbl_faces_c WHERE id_calc = '" + calc + "'),"
        " (SELECT string_agg(concat_ws(',', id_faces, id_vertex, ordinal_number), ';' ORDER BY id_faces, ordinal_number) FROM sh_computing_field.tbl_faces_vertices_c WHERE id_calc = '" + calc + "'))");
  }

  // The product wraps in 32 bits, which spreads neighbouring process ids far apart. The remainder
  // is printed as eight padded hex digits, the length of a GUID's first group.
  QString FRun = QStringLiteral("%1").arg(uint32_t(getpid()) * 2654435761u % 0xFFFFFFFFu, 8, 16, QLatin1Char('0'));
  int FCounter = 0;
  TUser FOwner, FStranger;
  std::string FCalc, FCopy;
};

TEST_F(PolPrimsServer, HandBuiltModelRoundTripsAndUploadsAgainAlike) {
  TModel model(Bound(FOwner, FCalc));
  model.Build();
  {
    kvtest::StatementLog log;
    InTransaction(model.Vertices.Connection, [&] { model.Save(); });
    ASSERT_GE(log.Sql.size(), 1);
    // id_calc is not among the columns sent. The rows still land under FCalc, which nothing but
    // Bound's session setting has named.
    EXPECT_EQ(log.Sql[1], "SET client_encoding = 'UTF8'; COPY sh_computing_field.tbl_vertex_c (id,x,y,z,i_id) FROM STDIN BINARY;");
  }
  const std::string stored = Dump(FCalc);
  // This is corner c: position 2 followed by its point (4, 3, 0), in the column order of Dump.
  EXPECT_NE(stored.find(",2,4,3,0"), std::string::npos) << stored;
  EXPECT_NE(stored.find("00000000-0000-0000-0000-000000000000"), std::string::npos) << "a triangle without face: nil id";

  // Uses the same connection, which is still bound to FCalc, so it reads back what was just
  // committed.
  TModel loaded(model.Vertices.Connection);
  loaded.Load();
  ASSERT_EQ(loaded.Vertices.Count(), 5);
  ASSERT_EQ(loaded.Triangles.Count(), 3);
  ASSERT_EQ(loaded.Faces.Count(), 2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(loaded.Vertices[i]->GetGUID(), model.Vertices[i]->GetGUID());
    EXPECT_EQ(loaded.Vertices[i]->GetPoint(), model.Vertices[i]->GetPoint());
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.Triangles[i]->IDText(), model.Triangles[i]->IDText());
    EXPECT_EQ(loaded.Triangles[i]->Type(), model.Triangles[i]->Type());
    // Pointers of two models cannot be compared, so the built corner's IID serves as the index
    // into the loaded list. This holds only if loading pointed the triangle at that list's own
    // vertex objects.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(loaded.Triangles[i]->Vertex(k), loaded.Vertices[static_cast<TkvPolDBVertex*>(model.Triangles[i]->Vertex(k))->IID]);
  }
  EXPECT_EQ(loaded.Triangles[2]->FaceID, QString());
  EXPECT_EQ(loaded.Faces[0]->Outline.Count(), 4);
  // The wall's outline is a, b, e, so its slot 2 must be the fifth vertex.
  EXPECT_EQ(loaded.Faces[1]->Outline[2], loaded.Vertices[4]);
  EXPECT_EQ(loaded.Faces[1]->TriangleType, 2);

  // the loaded model sent again (to another calculation) stores the same rows
  InTransaction(Bound(FOwner, FCopy), [&] { loaded.Save(); });
  // Equal dumps mean that loading kept the stored ids and positions: a newly made id would carry a
  // higher counter value and differ.
  EXPECT_EQ(Dump(FCopy), stored);
}

TEST_F(PolPrimsServer, StoredNullsReadAsTheReadersDefaults) {
  // This insert runs on the fixture's own connection, which Bound does not touch, so the
  // calculation, user and address are set on it here.
  Scalar("SELECT set_config('var.id_calc', '" + FCalc + "', false), set_config('var.oper_id_user', '" + FOwner.Id +
         "', false), set_config('var.oper_ip', '127.0.0.1', false)");
  Scalar("INSERT INTO sh_computing_field.tbl_vertex_c (id_calc, id, x, y, z, i_id) VALUES ('" + FCalc +
         "', '" + NewId() + "', NULL, 1, 2, NULL)");
  TModel model(Bound(FOwner, FCalc));
  model.Vertices.Load();
  ASSERT_EQ(model.Vertices.Count(), 1);
  // A NULL coordinate reads as a tiny marker and not as 0, so it can still be told from a real
  // zero. A NULL position reads as -1.
  EXPECT_EQ(model.Vertices[0]->GetPoint().X, 1e-300);
  EXPECT_EQ(model.Vertices[0]->IID, -1);
}

TEST_F(PolPrimsServer, ACutStreamFailsTheLoad) {
  TModel model(Bound(FOwner, FCalc));
  // rows arrive, then the server fails half-way
  model.Vertices.SelectText = QStringLiteral(
      "SELECT gen_random_uuid(), g, 1.0 / (3 - g)::float8, 0::float8, 0::float8 FROM generate_series(0, 5000) g");
  // The divisor 3 - g reaches 0 at g = 3, after 1/3, 1/2 and 1 were computed for the first three
  // rows. The server's error has to come out of Load, not pass for the end of the data.
  EXPECT_TRUE(ErrorOf([&] { model.Vertices.Load(); }).contains(QStringLiteral("division by zero")));
  // the connection stays usable
  TkvQuery q(nullptr, model.Vertices.Connection);
  // A COPY that was not read to its end would block the next statement on this connection, so a
  // plain SELECT shows that Load finished it off.
  EXPECT_TRUE(q.ExecSQL(QStringLiteral("SELECT 1;")));
}

TEST_F(PolPrimsServer, OutlinePositionsAreCheckedOrRepairedWhenAsked) {
  TModel model(Bound(FOwner, FCalc));
  model.Build();
  InTransaction(model.Vertices.Connection, [&] { model.Save(); });
  // Faces[0] is the floor, with four outline rows. After the first update their ordinals are 0, 1,
  // 2, 1.
  const std::string floor = model.Faces[0]->IDText().toStdString();
  // the floor's position 1 stored twice and its length announced as 6
  Scalar("UPDATE sh_computing_field.tbl_faces_vertices_c SET ordinal_number = 1 WHERE id_faces = '" + floor +
         "' AND ordinal_number = 3");
  Scalar("UPDATE sh_computing_field.tbl_faces_c SET vertex_count = 6 WHERE id = '" + floor + "'");
  TModel loaded(model.Vertices.Connection);
  // Without RepairOrdinals a repeated position is an error. Just the start of the message is
  // compared, since the face's id follows it.
  EXPECT_TRUE(ErrorOf([&] { loaded.Load(); }).startsWith(QStringLiteral("Ошибочный порядковый номер 1 вершины грани (id: ")));
  loaded.Faces.RepairOrdinals = true;
  loaded.Load();
  // Ordinals 0, 1 and 2 fill their own slots and the second 1 moves to slot 3. The count is 4
  // although 6 was announced, so it follows the stored rows and not vertex_count.
  ASSERT_EQ(loaded.Faces[0]->Outline.Count(), 4) << "the repeat took the first free slot";
  // a damaged length reserves nothing, a negative one fails
  Scalar("UPDATE sh_computing_field.tbl_faces_c SET vertex_count = 2000000000 WHERE id = '" + floor + "'");
  loaded.Load();
  EXPECT_EQ(loaded.Faces[0]->Outline.Count(), 4);
  Scalar("UPDATE sh_computing_field.tbl_faces_c SET vertex_count = -1 WHERE id = '" + floor + "'");
  // RepairOrdinals is still on here, so repairing covers positions but does not excuse a negative
  // length.
  EXPECT_EQ(ErrorOf([&] { loaded.Load(); }), QString::fromStdString("Ошибочное число вершин грани -1 (id: " + floor + ")"));
}

TEST_F(PolPrimsServer, NoOneElseWritesTheCalculationsModel) {
  // The stranger has a valid session and names the owner's calculation, so a refusal can come only
  // from the check of who may write it.
  TModel model(Bound(FStranger, FCalc));
  model.Build();
  // ErrorOf returns this fixed text when nothing was thrown, so the test asks for some error
  // without tying itself to its wording.
  EXPECT_NE(ErrorOf([&] { InTransaction(model.Vertices.Connection, [&] { model.Save(); }); }), "<no error>");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_field.tbl_vertex_c WHERE id_calc = '" + FCalc + "'"), "0");
  // the owner cannot name another calculation in the rows, nor read the tables themselves
  TkvQuery q(nullptr, Bound(FOwner, FCalc));
  // With a handler that does nothing, the expected failures show only in ExecSQL's result.
  q.OnError = [](QObject*, const QString&) {};
  // FCopy belongs to the same owner, so this is refused even though the user may work on both: the
  // session is bound to FCalc.
  EXPECT_FALSE(q.ExecSQL(QString::fromStdString("INSERT INTO sh_computing_field.tbl_vertex_c (id_calc, id) VALUES ('" +
                                                FCopy + "', gen_random_uuid());")));
  EXPECT_FALSE(q.ExecSQL(QStringLiteral("SELECT * FROM sh_computing_field.tbl_vertex_c;")));
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_field.tbl_vertex_c WHERE id_calc = '" + FCopy + "'"), "0");
}

}  // namespace polprims_server_test
