// The field model's 3D model moved by binary COPY at the size of a large building:
// 150,000 vertices, 300,000 triangles, 50,000 faces with four-vertex outlines, and the
// links of 5,000 rooms (20,000 outline vertices, every triangle, every face), uploaded
// and downloaded through the lists against raw libpq binary COPY of the same rows (goal:
// at most 1.3 times either way); and the outlines of 5,000 rooms built from their 20,000
// vertex links through the drawing (goal: under 200 ms, linear: half the rooms take about
// half the time). Needs the test server's KV_TEST_PG* variables for the transfers.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUuid>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_table.h"
#include "graphics/engine/kv_fonts.h"
#include "kv_bench_pg.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/primitives/kv_pollinks.h"

namespace bench_field_primitives {

// Times moving one drawing's rows to and from the server, through the drawing's lists and through
// bare libpq, and times outline building on a map with no server behind it. The first transfer
// benchmark to call Server() opens the connections, builds the model in memory, encodes the same
// rows for raw COPY and commits one stored copy. Which calculation a connection reads or writes is
// session state: uploads switch to Scratch and roll back, then switch back to Calc, the copy the
// downloads read. Both upload routes send rows with the same ids, and all four transfer benchmarks
// take their item count from Rows(), so their rates compare directly.
constexpr int Rooms = 5000;
constexpr int FacesPerRoom = 10;
// Triangles are counted through these constants: 5,000 rooms × 10 faces × 6 = 300,000, each in one
// face and linked to one room.
constexpr int TrianglesPerFace = 6;
// Keep this a multiple of Rooms: Build() divides the two as integers (150,000 / 5,000 = 30) and
// would drop a remainder. Each room needs at least four vertices for its outline.
constexpr int Vertices = 150000;
const QString Schema = QStringLiteral("sh_computing_field");

// Safe to call repeatedly: the static initialiser runs its body once. argc and argv are static
// because QCoreApplication keeps referring to them for as long as it lives, and the application
// object is never deleted here.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static const bool once = [] {
    new QCoreApplication(argc, argv);
    InstallAppFontManager(new TkvFontManager());
    return true;
  }();
  (void)once;
}

// The number is padded to twelve decimal digits, so room 42 ends in 000000000042. Ids are
// therefore valid UUID text, distinct per room and the same in every run.
QString RoomId(int room) { return QStringLiteral("00000000-0000-4000-9000-%1").arg(room, 12, 10, QLatin1Char('0')); }

// The lists of one drawing and its rooms' links, named as the drawing names them.
struct TModel {
  TkvPolVertexTable VertexTable;
  TkvPolTriangleTable Triangles;
  TkvPolFaceTable Faces{Schema};
  TkvPolVertexLinkTable RoomVertices;
  TkvPolTriangleLinkTable RoomTriangles;
  TkvPolFaceLinkTable RoomFaces;

  // Wires the lists together by address. The pointers aim at members of this same object, so a
  // copied or moved TModel would still point into its source.
  explicit TModel(TkvConnection* connection) {
    for (TkvPolDBList* list : Lists()) list->Connection = connection;
    VertexTable.TableName = KvPolVertexTableName(Schema);
    VertexTable.SelectText = KvPolVertexSelect(Schema);
    Triangles.TableName = KvPolTriangleTableName(Schema);
    Triangles.SelectText = KvPolTriangleSelect(Schema);
    Triangles.VertexTable = Faces.VertexTable = &VertexTable;
    const TkvPolKindLinkNames* rooms = KvPolKindLinkNames(QStringLiteral("rooms"));
    KvPolApplyLinkNames(&RoomVertices, rooms->Vertices, Schema);
    KvPolApplyLinkNames(&RoomTriangles, rooms->Triangles, Schema);
    KvPolApplyLinkNames(&RoomFaces, rooms->Faces, Schema);
    RoomTriangles.TriangleTable = &Triangles;
    RoomFaces.FaceTable = &Faces;
  }
  // Faces are emptied in the destructor body, while the triangle and vertex lists they refer to
  // still exist; members are destroyed only afterwards.
  ~TModel() { Faces.Clear(); }
  // The order matters to the Save and Load loops: vertices, triangles and faces come before the
  // links that name them. Face outlines have no entry here, because they belong to Faces although
  // they fill a table of their own.
  std::vector<TkvPolDBList*> Lists() {
    return {&VertexTable, &Triangles, &Faces, &RoomVertices, &RoomTriangles, &RoomFaces};
  }

  // Each room: four outline vertices (its first four), ten faces of six triangles; every
  // face's outline is four vertices of the room's thirty.
  void Build() {
    // These rows only lend their ids to the links; nothing here saves the table.
    auto rows = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual), nullptr);
    const int perRoom = Vertices / Rooms;
    for (int r = 0; r < Rooms; ++r) {
      TkvDBItem* room = rows->AddItem();
      room->SetID(RoomId(r));
      std::vector<TkvPolDBVertex*> own;
      // No two points coincide: z differs from room to room and x from vertex to vertex within a
      // room. Vertex 3 of room 2 lies at (23, 1.5, 0.5).
      for (int i = 0; i < perRoom; ++i) own.push_back(VertexTable.AddVertex({r * 10.0 + i, i * 0.5, r * 0.25}, false));
      // Vertex 3 is linked before vertex 2, each with its true ordinal, so the outline order can
      // be recovered only from the ordinal and not from the order of the links.
      for (int ordinal : {0, 1, 3, 2}) RoomVertices.AddVertexLink(room, own[size_t(ordinal)], ordinal);
      for (int f = 0; f < FacesPerRoom; ++f) {
        auto* face = new TkvPolFace();
        for (int t = 0; t < TrianglesPerFace; ++t) {
          // Each triangle takes three consecutive vertices of the room. With 30 per room the
          // highest index is 9 + 5 + 2 = 16, so the modulo does not wrap here. The type cycles
          // through 1, 2, 3 by face.
          TkvPolDBTriangle* triangle = Triangles.AddTriangle(own[size_t((f + t) % perRoom)], own[size_t((f + t + 1) % perRoom)],
                                                             own[size_t((f + t + 2) % perRoom)], 1 + f % 3);
          face->AddTriangle(triangle);
          // Membership is recorded twice, in the face and as an id on the triangle; RawRows()
          // writes the id.
          triangle->FaceID = face->GetIDText();
          RoomTriangles.AddTriangleLink(room, triangle);
        }
        // Here the modulo does wrap: face 9 gets vertices 27, 28, 29 and 0. Rows() relies on there
        // being exactly four per face.
        for (int k = 0; k < 4; ++k) face->Outline.Add(own[size_t((f * 3 + k) % perRoom)]);
        Faces.AddFace(face);
        RoomFaces.AddFaceLink(room, face);
      }
    }
  }
};

// The same rows as the lists upload, encoded straight into one buffer per table.
struct TRawCopy {
  QString Statement;
  QByteArray Bytes;
};

// Builds one PostgreSQL binary COPY stream: header on construction, then for each row a field
// count followed by that many fields, then the end mark from Finish(). A field is a 32-bit byte
// length and its value, all big-endian.
class TEncoder {
public:
  TEncoder() {
    static const char header[19] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', '\0', 0, 0, 0, 0, 0, 0, 0, 0};
    // The length is passed explicitly because the header contains zero bytes, at which a plain C
    // string append would stop.
    FData.append(header, 19);
  }
  // The count must equal both the fields written next and the columns named in the statement;
  // otherwise the server rejects the stream.
  void Row(int16_t fields) { Put(fields); }
  void Int(int32_t v) {
    Put(int32_t(4));
    Put(v);
  }
  void Real(double v) {
    uint64_t bits;
    // The double's bits are moved into an integer so that they can be byte-swapped as one value:
    // 1.0 goes out as 3F F0 followed by six zero bytes.
    std::memcpy(&bits, &v, 8);
    Put(int32_t(8));
    Put(bits);
  }
  void Guid(const TGUID& g) {
    Put(int32_t(16));
    Put(g.Data1);
    Put(g.Data2);
    Put(g.Data3);
    // The last eight bytes are already in wire order and are copied as they are; only the three
    // integer parts before them need swapping.
    FData.append(reinterpret_cast<const char*>(g.Data4), 8);
  }
  // Empty text is sent as a sixteen-byte TGUID() value, not as a null field.
  void Guid(const QString& text) { Guid(text.isEmpty() ? TGUID() : TextToGUID(text)); }
  QByteArray Finish() {
    // A field count of -1 ends the stream. Call Finish() once per encoder, after the last row,
    // since it appends to the same buffer.
    Put(int16_t(-1));
    return FData;
  }

private:
  // The argument's type sets the width on the wire, so int16_t(5) becomes 00 05 while a plain 5
  // would take four bytes. That is why callers cast.
  template <class T>
  void Put(T v) {
    char b[sizeof(T)];
    qToBigEndian(v, b);
    FData.append(b, sizeof(T));
  }
  QByteArray FData;
};

// Encodes a built model into seven streams, one per table. Binary COPY carries no column names, so
// the order of the field calls must match each list's GetColumnList(); a changed column list needs
// the same change here.
std::vector<TRawCopy> RawRows(TModel& m) {
  auto statement = [](const QString& table, const QString& columns) {
    return QStringLiteral("COPY %1 (%2) FROM STDIN BINARY;").arg(table, columns);
  };
  std::vector<TRawCopy> copies;
  TEncoder v;
  for (TkvPolDBVertex* vertex : m.VertexTable.Items()) {
    const TPoint3 p = vertex->GetPoint();
    // A vertex row takes 66 bytes: 2 for the count, 20 for the id, 3 × 12 for the coordinates and
    // 8 for the integer.
    v.Row(5);
    v.Guid(vertex->GetGUID());
    v.Real(p.X);
    v.Real(p.Y);
    v.Real(p.Z);
    v.Int(vertex->IID);
  }
  copies.push_back({statement(m.VertexTable.TableName, m.VertexTable.GetColumnList()), v.Finish()});
  TEncoder t;
  for (TkvPolDBTriangle* triangle : m.Triangles.Items()) {
    t.Row(7);
    t.Guid(triangle->GetIDText());
    t.Int(triangle->IID);
    t.Guid(triangle->FaceID);
    for (int i = 0; i < 3; ++i) t.Guid(static_cast<TkvPolDBVertex*>(triangle->Vertex(i))->GetGUID());
    t.Int(triangle->Type());
  }
  copies.push_back({statement(m.Triangles.TableName, m.Triangles.GetColumnList()), t.Finish()});
  // One pass over the faces fills two streams: f gets a row per face, o a row per outline vertex
  // with its position as the ordinal.
  TEncoder f, o;
  for (TkvPolFace* face : m.Faces.Items()) {
    f.Row(4);
    f.Guid(face->GetIDText());
    f.Int(face->IID);
    f.Int(face->TriangleType);
    f.Int(face->Outline.Count());
    for (int i = 0; i < face->Outline.Count(); ++i) {
      o.Row(3);
      o.Guid(face->GetIDText());
      o.Guid(static_cast<TkvPolDBVertex*>(face->Outline[i])->GetGUID());
      o.Int(i);
    }
  }
  copies.push_back({statement(m.Faces.TableName, m.Faces.GetColumnList()), f.Finish()});
  copies.push_back({statement(m.Faces.FaceVertexTableName, QStringLiteral("id_faces,id_vertex,ordinal_number")), o.Finish()});
  TEncoder rv, rt, rf;
  // Vertex links carry an ordinal as a third field; triangle and face links have only the two ids.
  for (TkvPolDBLink* link : m.RoomVertices.Items()) {
    rv.Row(3);
    rv.Guid(link->ObjectID);
    rv.Guid(link->PrimitiveID);
    rv.Int(link->Ordinal);
  }
  for (TkvPolDBLink* link : m.RoomTriangles.Items()) {
    rt.Row(2);
    rt.Guid(link->ObjectID);
    rt.Guid(link->PrimitiveID);
  }
  for (TkvPolDBLink* link : m.RoomFaces.Items()) {
    rf.Row(2);
    rf.Guid(link->ObjectID);
    rf.Guid(link->PrimitiveID);
  }
  copies.push_back({statement(m.RoomVertices.TableName, m.RoomVertices.GetColumnList()), rv.Finish()});
  copies.push_back({statement(m.RoomTriangles.TableName, m.RoomTriangles.GetColumnList()), rt.Finish()});
  copies.push_back({statement(m.RoomFaces.TableName, m.RoomFaces.GetColumnList()), rf.Finish()});
  return copies;
}

struct TServer {
  // The destructor deletes this run's rows from these tables, so a table newly written by the
  // lists or the raw copies belongs here too.
  static constexpr const char* Tables[] = {"tbl_vertex_c",           "tbl_triangle_c",        "tbl_faces_c",
                                           "tbl_faces_vertices_c",   "tbl_rooms_vertices_2d_c", "tbl_rooms_triangles_c",
                                           "tbl_rooms_faces_c"};
  // Plain carries the raw COPY traffic, Owner only the final cleanup, and Connection the lists.
  PGconn* Plain = nullptr;
  PGconn* Owner = nullptr;
  QString User, Calc, Scratch;
  std::unique_ptr<TkvConnection> Connection;
  std::unique_ptr<TModel> Model;
  std::vector<TRawCopy> Raw;
  bool Ready = false;

  // Stops at the first failed step and leaves Ready false, on which the transfer benchmarks skip
  // themselves.
  bool Open() {
    Plain = kvbench::ConnectTestServer();
    Owner = kvbench::ConnectTestServer(qEnvironmentVariable("KV_TEST_PGOWNER"),
                                       qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD"));
    if (!Plain || !Owner) return false;
    // Fresh ids for each run keep runs apart and let the cleanup select exactly the rows made
    // here.
    User = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Calc = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Scratch = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString bind = kvbench::BindUserSql(User);
    // The session key exists only inside the generated SQL, so it is picked out of the text;
    // Connection then joins the same user session that Plain has bound.
    const QRegularExpressionMatch key = QRegularExpression(QStringLiteral("oper_session_key', '([^']+)'")).match(bind);
    if (bind.isEmpty() || !key.hasMatch()) return false;
    if (!kvbench::ExecSql(Plain, bind + QStringLiteral(" SELECT set_config('var.oper_ip', '127.0.0.1', false);")))
      return false;
    for (const QString& calc : {Calc, Scratch})
      if (!kvbench::ExecSql(Plain, QStringLiteral("SELECT sh_computing.fn_kv_calc_file_save('%1', '127.0.0.1', '%2', "
                                                  "NULL, 'bench', 3);")
                                       .arg(User, calc)))
        return false;
    EnsureApp();
    Connection = std::make_unique<TkvConnection>();
    kvbench::SetTestServer(*Connection);
    Connection->SetApplicationName(QStringLiteral("kvbench-field-primitives"));
    Connection->SetSessionUser(User, key.captured(1));
    Model = std::make_unique<TModel>(Connection.get());
    Model->Build();
    // Must follow Build(): the streams copy the ids the model's objects already have.
    Raw = RawRows(*Model);
    // the stored model the downloads read
    if (!Use(Calc) || !Exec(QStringLiteral("BEGIN;"))) return false;
    for (TkvPolDBList* list : Model->Lists()) list->Save();
    Ready = Exec(QStringLiteral("COMMIT;")) && kvbench::ExecSql(Plain, UseSql(Calc));
    return Ready;
  }
  // The false argument makes the settings last for the session, so they outlive the transactions
  // that follow. Run this outside a transaction: a rollback would undo the switch.
  static QString UseSql(const QString& calc) {
    return QStringLiteral("SELECT set_config('var.id_calc', '%1', false), set_config('var.tid', '', false), "
                          "set_config('var.oper_ip', '127.0.0.1', false);")
        .arg(calc);
  }
  bool Exec(const QString& sql) {
    TkvQuery q(nullptr, Connection.get());
    return q.ExecSQL(sql);
  }
  bool Use(const QString& calc) { return Exec(UseSql(calc)); }
  ~TServer() {
    // The model goes before the connection, because its lists hold a bare pointer to it.
    Model.reset();
    Connection.reset();
    if (Owner) {
      for (const char* table : Tables)
        kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM %1.%2 WHERE id_calc IN ('%3', '%4')")
                                    .arg(Schema, QLatin1String(table), Calc, Scratch));
      kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id IN ('%1', '%2')").arg(Calc, Scratch));
      kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '%1'").arg(User));
      PQfinish(Owner);
    }
    if (Plain) PQfinish(Plain);
  }
};

// Open() is tried once, on the first call, and a failure is not retried. The static object is
// destroyed at program exit, which is when the cleanup runs.
TServer& Server() {
  static TServer server;
  static const bool opened = server.Open();
  (void)opened;
  return server;
}

int64_t Rows(TModel& m) {
  int64_t rows = 0;
  for (TkvPolDBList* list : m.Lists()) rows += list->Count();
  // The lists do not count the outline rows, so four per face are added: 870,000 + 200,000 =
  // 1,070,000 rows.
  return rows + int64_t(m.Faces.Count()) * 4;
}

// Uploads into a calculation of their own, each rolled back.
void BM_Upload_Lists(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  s.Use(s.Scratch);
  for (auto _ : state) {
    // BEGIN and ROLLBACK are inside the timed loop here and in the raw upload, so both bear the
    // same transaction cost.
    s.Exec(QStringLiteral("BEGIN;"));
    for (TkvPolDBList* list : s.Model->Lists()) list->Save();
    s.Exec(QStringLiteral("ROLLBACK;"));
  }
  // Later downloads on this connection expect the stored calculation.
  s.Use(s.Calc);
  state.SetItemsProcessed(state.iterations() * Rows(*s.Model));
}

void BM_Upload_RawLibpq(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  kvbench::ExecSql(s.Plain, TServer::UseSql(s.Scratch));
  for (auto _ : state) {
    kvbench::ExecSql(s.Plain, QStringLiteral("BEGIN;"));
    for (const TRawCopy& copy : s.Raw) {
      // PQexec returns once the COPY starts, so the status tested next is that of the COPY and not
      // of the SET before it.
      PGresult* r = PQexec(s.Plain, (QStringLiteral("SET client_encoding = 'UTF8'; ") + copy.Statement).toUtf8().constData());
      const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
      PQclear(r);
      if (!copying) return state.SkipWithError("raw COPY refused");
      // Sends chunks of 64 KiB with a shorter last one: 150,000 bytes would go as 65,536, 65,536
      // and 18,928.
      for (qsizetype at = 0; at < copy.Bytes.size(); at += 65536)
        PQputCopyData(s.Plain, copy.Bytes.constData() + at, int(std::min<qsizetype>(65536, copy.Bytes.size() - at)));
      PQputCopyEnd(s.Plain, nullptr);
      bool ok = true;
      // Results must be read until null before the connection accepts another command; the
      // server's verdict on the rows arrives here, not from the sends.
      while ((r = PQgetResult(s.Plain))) {
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
      }
      if (!ok) return state.SkipWithError("raw COPY failed");
    }
    kvbench::ExecSql(s.Plain, QStringLiteral("ROLLBACK;"));
  }
  kvbench::ExecSql(s.Plain, TServer::UseSql(s.Calc));
  state.SetItemsProcessed(state.iterations() * Rows(*s.Model));
}

void BM_Download_Lists(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  // A separate model receives the rows, leaving the built one intact as the reference for the
  // counts below.
  TModel loaded(s.Connection.get());
  for (auto _ : state) {
    // Faces are emptied first because they point to triangles and vertices, whose lists are loaded
    // again next.
    loaded.Faces.Clear();
    for (TkvPolDBList* list : loaded.Lists()) list->Load();
  }
  if (loaded.Faces.Count() != s.Model->Faces.Count() || loaded.RoomFaces.Count() != s.Model->RoomFaces.Count())
    return state.SkipWithError("download incomplete");
  state.SetItemsProcessed(state.iterations() * Rows(loaded));
}

void BM_Download_RawLibpq(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  std::vector<QString> selects;
  for (TkvPolDBList* list : s.Model->Lists()) selects.push_back(list->SelectText);
  // Faces read two tables, so their outline select is added to the six from Lists().
  selects.push_back(s.Model->Faces.FaceVertexSelectText);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const QString& select : selects) {
      // Each select is wrapped in COPY ( … ), so its text must not end in a semicolon.
      PGresult* r = PQexec(s.Plain, (QStringLiteral("COPY (") + select + QStringLiteral(") TO STDOUT BINARY;")).toUtf8().constData());
      PQclear(r);
      char* buffer = nullptr;
      int n;
      // Blocks for each piece and ends on a negative result. Every buffer is freed at once and its
      // contents are not decoded, so this baseline measures transfer without building objects.
      while ((n = PQgetCopyData(s.Plain, &buffer, 0)) > 0) {
        bytes += n;
        PQfreemem(buffer);
      }
      while ((r = PQgetResult(s.Plain))) PQclear(r);
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * Rows(*s.Model));
}

// Lets unique_ptr release the map through the graphics library's own Free instead of delete.
struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

// Rooms of four outline vertices each, linked out of ordinal order.
void BM_BuildOutlines(benchmark::State& state) {
  // This benchmark never calls Server(), so it has to set up the application itself.
  EnsureApp();
  const int rooms = int(state.range(0));
  std::unique_ptr<TkvPolMap, TFreeMap> map(KvNewGraphic<TkvPolMap>(nullptr, Schema));
  TkvPolRoomTable* table = map->GetRooms();
  TkvPolVertexTable* vertices = map->GetVertexTable();
  TkvPolVertexLinkTable* links = table->NeedVertexLinks();
  for (int r = 0; r < rooms; ++r) {
    TkvDBItem* room = table->AddItem();
    room->SetID(RoomId(r));
    // Rooms of 4 × 5 stand in a grid, 50 to a row: room 123 is in column 23 of row 2, at (92, 10).
    // Neighbours touch, so rooms 0 and 1 both have a corner at (4, 0).
    const double x = (r % 50) * 4.0, y = (r / 50) * 5.0;
    const TPoint3 corners[4] = {{x, y, 0}, {x + 4, y, 0}, {x + 4, y + 5, 0}, {x, y + 5, 0}};
    TkvPolDBVertex* own[4];
    for (int i = 0; i < 4; ++i) own[i] = vertices->AddVertex(corners[i], false);
    for (int ordinal : {0, 1, 3, 2}) links->AddVertexLink(room, own[ordinal], ordinal);
  }
  // Only this call is timed; it rebuilds the outlines of the same table in each iteration.
  for (auto _ : state) table->BuildOutlines();
  state.SetItemsProcessed(state.iterations() * rooms);
}

}  // namespace bench_field_primitives

using namespace bench_field_primitives;

// The transfers are measured in wall-clock time because much of it is spent waiting for the
// server, which CPU time would leave out.
BENCHMARK(BM_Upload_Lists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Upload_RawLibpq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Download_Lists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Download_RawLibpq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Runs with 2,500 and then 5,000 rooms; comparing the two times shows whether the cost grows
// linearly.
BENCHMARK(BM_BuildOutlines)->Arg(Rooms / 2)->Arg(Rooms)->Unit(benchmark::kMillisecond)->Iterations(5);
