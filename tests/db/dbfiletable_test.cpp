// The user's server file tree: rights and their propagation, paths, tree building from
// the server's rows (integrity and rings of parents), listeners, and rename, move and
// delete reaching the server rows, on the main database and on a cluster database.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QDir>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/kv_application.h"
#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"

namespace kv_dbfiletable_test {

using kvtest::ErrorOf;

// Tail that load and rename errors must end with. It starts with a line break of its own, so the
// tests append it directly to the expected reason.
const QString kSupport = QStringLiteral("\r\nОбратитесь в службу технической поддержки Vizedav.");

// Builds an unlinked node. The ID is derived from the name, so "B" gets "B-id", which the parent
// id check relies on. Without a status LastStatus stays as constructed, which is a different case
// from any number.
std::unique_ptr<TkvDBFile> MakeFile(const QString& name, int type, bool readOnly = false,
                                    std::optional<int> status = std::nullopt) {
  auto f = std::make_unique<TkvDBFile>();
  f->Name = name;
  f->ID = name + QStringLiteral("-id");
  f->FileType = type;
  f->ReadOnly = readOnly;
  if (status) f->LastStatus = kvInt(*status);
  // Runs last because the rights are stored flags worked out from type, write access and status; a
  // field changed afterwards does not alter them by itself.
  f->UpdateRights();
  return f;
}

// Joins two nodes in both directions: Parent serves the walks upwards, such as GetPath, and
// AddChild fills the list below and takes the delete right from the folders above when the child
// cannot be deleted. The pointers are plain, so the caller keeps both nodes alive.
void Link(TkvDBFile* parent, TkvDBFile* child) {
  child->Parent = parent;
  parent->AddChild(child);
}

// ---- files without a server

TEST(DBFile, RightsFollowWriteAccessAndCalculationStatus) {
  // One row of the rights table. Type 0 is a folder, other types are files, and an empty Status
  // means that no status was ever set.
  struct Case {
    int Type;
    bool ReadOnly;
    std::optional<int> Status;
    bool Delete, Move, Edit;
  };
  const Case cases[] = {
      {0, false, std::nullopt, true, false, true},  // folder: never moved by itself
      {0, true, std::nullopt, false, false, false},
      {3, false, std::nullopt, true, true, true},  // calculation without a status: deleted and edited
      {3, false, 2, false, true, false},           // mend: a started calculation is neither deleted nor edited
      {3, true, 2, false, false, false},
      {3, true, std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    auto f = MakeFile(QStringLiteral("f"), c.Type, c.ReadOnly, c.Status);
    // Type, write access and the presence of a status together differ in every row, so the trace
    // points to exactly one of them.
    SCOPED_TRACE(testing::Message() << "type " << c.Type << " ro " << c.ReadOnly << " status " << c.Status.has_value());
    EXPECT_EQ(f->CanDelete, c.Delete);
    // For a file, moving depends on write access alone, while deleting and editing also need the
    // status to be absent. Type 3, writable, status 2 therefore gives move but neither delete nor
    // edit.
    EXPECT_EQ(f->CanMove, c.Move);
    EXPECT_EQ(f->CanEdit, c.Edit);
  }
}

// The tree is A over B and Side, with both files in B. The lost right must travel from B to A in a
// single AddChild and must not come down again to Side or to the file next to the locked one.
TEST(DBFile, UndeletableChildLocksEveryFolderAboveButNotSiblings) {
  auto a = MakeFile(QStringLiteral("A"), 0), b = MakeFile(QStringLiteral("B"), 0),
       side = MakeFile(QStringLiteral("Side"), 0);
  // Both files are writable; only status 1 makes the second one undeletable.
  auto plain = MakeFile(QStringLiteral("plain"), 3), locked = MakeFile(QStringLiteral("locked"), 3, false, 1);
  Link(a.get(), b.get());
  Link(a.get(), side.get());
  Link(b.get(), plain.get());
  EXPECT_TRUE(a->CanDelete && b->CanDelete);  // a deletable file changes nothing
  Link(b.get(), locked.get());
  EXPECT_FALSE(b->CanDelete);
  EXPECT_FALSE(a->CanDelete);
  EXPECT_TRUE(side->CanDelete);
  EXPECT_TRUE(plain->CanDelete);

  // Linked bottom-up: the folder lost the right before it got its own parent.
  auto top = MakeFile(QStringLiteral("Top"), 0), mid = MakeFile(QStringLiteral("Mid"), 0);
  // Read-only and without a status: the other way for a file to be undeletable.
  auto ro = MakeFile(QStringLiteral("ro"), 3, true);
  Link(mid.get(), ro.get());
  // Mid has already lost its right here, so AddChild has to look at the flag of the folder being
  // added; a pass made only when a file is added would leave Top deletable.
  Link(top.get(), mid.get());
  EXPECT_FALSE(top->CanDelete);
}

// Uses the chain A, B, calc and a separate file without a parent to check what is computed from
// the Parent pointers.
TEST(DBFile, PathsAncestryAndEditing) {
  auto a = MakeFile(QStringLiteral("A"), 0), b = MakeFile(QStringLiteral("B"), 0);
  auto calc = MakeFile(QStringLiteral("calc"), 3, false, 1), root = MakeFile(QStringLiteral("root"), 3);
  Link(a.get(), b.get());
  Link(b.get(), calc.get());
  // Names are joined with a backslash from the top down. A folder's path ends with a backslash and
  // a file's does not, so the two can be told apart by their text.
  EXPECT_EQ(calc->GetPath(), QStringLiteral("A\\B\\calc"));
  EXPECT_EQ(b->GetPath(), QStringLiteral("A\\B\\"));
  EXPECT_EQ(a->GetPath(), QStringLiteral("A\\"));
  EXPECT_EQ(root->GetPath(), QStringLiteral("root"));

  EXPECT_TRUE(calc->IsDescendantOf(a.get()));
  EXPECT_TRUE(calc->IsDescendantOf(b.get()));
  // The relation is strict: a node is not its own descendant.
  EXPECT_FALSE(calc->IsDescendantOf(calc.get()));
  EXPECT_FALSE(a->IsDescendantOf(b.get()));
  EXPECT_FALSE(root->IsDescendantOf(a.get()));

  // GetCanEdit adds a rule to the stored CanEdit flag. A and B have the same flag, but A is a
  // folder without a parent and is refused; the parentless file below is still editable, so the
  // rule concerns folders only.
  EXPECT_FALSE(a->GetCanEdit());  // a root folder is never edited
  EXPECT_TRUE(b->GetCanEdit());
  EXPECT_FALSE(calc->GetCanEdit());  // started (status 1)
  EXPECT_TRUE(root->GetCanEdit());
  // MakeFile leaves ParentID alone, so this value can only come from the linked parent's ID. The
  // stored ParentID is the answer when Parent is null, as the next check shows.
  EXPECT_EQ(calc->GetParentID(), QStringLiteral("B-id"));
  root->ParentID = QStringLiteral("unlinked");
  EXPECT_EQ(root->GetParentID(), QStringLiteral("unlinked"));

  EXPECT_EQ(b->GetChild(0), calc.get());
  // B holds one child, so 0 is the only valid index. Both the first index past the end and a
  // negative one throw, and the message carries the index asked for.
  EXPECT_EQ(ErrorOf([&] { b->GetChild(1); }), QStringLiteral("Индекс 1 выходит за пределы границ."));
  EXPECT_EQ(ErrorOf([&] { b->GetChild(-1); }), QStringLiteral("Индекс -1 выходит за пределы границ."));
}

// The ring is X to Y to Z and back to X, made with Parent pointers alone. A walk that waits for a
// null parent would never return, so each upward walk needs its own end.
TEST(DBFile, WalksEndOnAHandMadeRingOfParents) {
  auto x = MakeFile(QStringLiteral("X"), 0), y = MakeFile(QStringLiteral("Y"), 0), z = MakeFile(QStringLiteral("Z"), 0);
  auto outside = MakeFile(QStringLiteral("O"), 0);
  x->Parent = y.get();
  y->Parent = z.get();
  z->Parent = x.get();
  // The walk passes Y and Z, comes back to X without meeting O and must then answer false.
  EXPECT_FALSE(x->IsDescendantOf(outside.get()));
  // Z is two steps up and is found before the ring closes.
  EXPECT_TRUE(x->IsDescendantOf(z.get()));
  // A ring has no top from which a path could start, so GetPath throws instead of returning a
  // partial one.
  EXPECT_TRUE(ErrorOf([&] { x->GetPath(); }).contains(QStringLiteral("вложена сама в себя")));
  auto locked = MakeFile(QStringLiteral("l"), 3, true);
  x->AddChild(locked.get());  // the upward pass stops
  // All three folders must have lost the right: the pass goes once round the whole ring before it
  // ends.
  EXPECT_FALSE(x->CanDelete || y->CanDelete || z->CanDelete);
}

TEST(DBFile, StatusTextComesFromTheInstalledProvider) {
  auto calc = MakeFile(QStringLiteral("c"), 7, false, 3), fresh = MakeFile(QStringLiteral("n"), 7);
  auto folder = MakeFile(QStringLiteral("F"), 0);
  // The folder is given a status so that its empty text below is due to its type and not to a
  // missing status.
  folder->LastStatus = kvInt(3);
  EXPECT_EQ(calc->GetStatusText(), QString());
  // The provider is static, shared by the whole process rather than held by one table. The first
  // check needs it to be unset, and the test removes it at the end so that later tests do not get
  // these texts.
  TkvDBFileTable::SetStatusTextProvider(
      [](int type, int status) { return QStringLiteral("type %1 status %2").arg(type).arg(status); });
  EXPECT_EQ(calc->GetStatusText(), QStringLiteral("type 7 status 3"));
  // The provider would return a text for any pair of numbers, so an empty result shows that a file
  // without a status is answered without its text.
  EXPECT_EQ(fresh->GetStatusText(), QString());
  EXPECT_EQ(folder->GetStatusText(), QString());
  TkvDBFileTable::SetStatusTextProvider(nullptr);
  EXPECT_EQ(calc->GetStatusText(), QString());
}

// Records each call in order; Kinds and Counts grow together, so equal indexes describe the same
// call. The tests below give the kinds: 0 when added, 1 when removed or when the table is
// destroyed, 2 when cleared, 3 before a load and 4 after it.
class RecordingListener : public IkvDBFileTableNotification {
public:
  std::vector<int> Kinds;
  std::vector<int> Counts;  // the table's size when told
  void Notify(TkvDBFileTable* table, int reserved, int kind) override {
    EXPECT_EQ(reserved, 0);
    Kinds.push_back(kind);
    Counts.push_back(table->GetCount());
  }
};

TEST(DBFileTable, ListenersAreToldWhenAddedRemovedAndAtTheEnd) {
  // Declared outside the block so that both outlive the table, whose destructor still calls the
  // listeners left in its list.
  RecordingListener one, two;
  {
    TkvDBFileTable table;
    table.AddListener(&one);
    table.AddListener(&one);  // once only
    table.AddListener(&two);
    table.RemoveListener(&two);
    table.RemoveListener(&two);
    table.Clear();  // empty: nobody is told
  }
  // Both lists read 0, 1 for different reasons: the first listener gets its 1 from the destructor,
  // the second from RemoveListener. A second add or remove sends nothing, and neither does Clear
  // on an empty table.
  EXPECT_EQ(one.Kinds, (std::vector<int>{0, 1}));
  EXPECT_EQ(two.Kinds, (std::vector<int>{0, 1}));
}

// ---- against the server

struct Row {
  // The defaults let the tests write short brace lists and leave gaps as {}. Insert turns an empty
  // ID into a new one and an empty Owner into the test's user; an empty Parent or Name becomes
  // NULL.
  Row(QString id = {}, QString parent = {}, QString owner = {}, QString name = {}, int type = 0,
      std::optional<int> status = {}, std::optional<int> cluster = {})
      : ID(std::move(id)),
        Parent(std::move(parent)),
        Owner(std::move(owner)),
        Name(std::move(name)),
        Type(type),
        Status(status),
        Cluster(cluster) {}
  QString ID, Parent, Owner, Name;
  int Type;
  // Empty optionals are written as NULL, so "no status" and status 0 stay different rows.
  std::optional<int> Status;
  std::optional<int> Cluster;
};

// Runs a table on a TkvConnection of its own and checks the results through the raw FConn, so that
// the checks do not depend on the code under test. Each test works under two new user ids, which
// keeps its rows apart from others and lets TearDown find them.
class FileTableTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or a fatal failure inside the base SetUp only leaves that function, so it has to be
    // asked for here before the connection parameters are used.
    if (IsSkipped() || HasFatalFailure()) return;
    FUser = NewGUIDText();
    FOther = NewGUIDText();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kv_dbfiletable_test"));
    FConnection->SetSessionUser(FUser);
    // Collects the text of the logged queries, which lets tests compare exactly what was sent and
    // see when nothing was. The lambda holds this, so the connection must not outlive the fixture.
    FConnection->OnLogQuery = [this](TkvCustomQuery*, const QString& sql) { FLog << sql; };
    FTable = std::make_unique<TkvDBFileTable>();
    // The table gets plain pointers to the connection and the cluster list; both remain the
    // fixture's and must live longer than the table.
    FTable->SetConnection(FConnection.get());
    FTable->SetUserId(FUser);
    FTable->SetClientIP(QStringLiteral("10.1.2.3"));
    FTable->SetClusters(&FClusters);
  }

  void TearDown() override {
    // The table goes first because it still points to the connection.
    FTable.reset();
    FConnection.reset();
    const std::string cleanup = "DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('" + FUser.toStdString() +
                                "', '" + FOther.toStdString() + "')";
    // FUser is empty when SetUp stopped early; no rows can have been made then.
    if (FConn && !FUser.isEmpty()) Scalar(cleanup);
    // Open only if AddCluster ran. The cluster database needs the same clean-up, and its session
    // rows for this user are removed as well.
    if (FClusterConn) {
      PQclear(PQexec(FClusterConn, cleanup.c_str()));
      PQclear(PQexec(FClusterConn, ("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + FUser.toStdString() +
                                    "'").c_str()));
      PQfinish(FClusterConn);
    }
    // Comes last because FConn, used above, belongs to the base class.
    DbTest::TearDown();
  }

  // Quotes inside the value are not doubled, so it suits ids and plain names only; names with an
  // apostrophe go through the table's own calls instead.
  static std::string Literal(const QString& v) { return v.isEmpty() ? "NULL" : "'" + v.toStdString() + "'"; }

  // Inserts the row on the main database (or the given one); returns its id.
  QString Insert(Row row, PGconn* conn = nullptr) {
    if (row.ID.isEmpty()) row.ID = NewGUIDText();
    if (row.Owner.isEmpty()) row.Owner = FUser;
    const std::string sql =
        "INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, id_last_status, "
        "id_cluster_db, version, time_change_calc, time_change_res, time_change_report, time_change_video_res, "
        "time_change_shared_files) VALUES (" +
        Literal(row.ID) + ", " + Literal(row.Parent) + ", " + Literal(row.Owner) + ", " + Literal(row.Name) + ", " +
        std::to_string(row.Type) + ", " + (row.Status ? std::to_string(*row.Status) : "NULL") + ", " +
        (row.Cluster ? std::to_string(*row.Cluster) : "NULL") +
        ", 4, '2021-03-04 05:06:07.0012', '2021-03-05 00:00:00', NULL, '2021-03-06 01:02:03', "
        "'2021-03-07 08:09:10')";
    Exec(conn ? conn : FConn, sql);
    return row.ID;
  }

  // A failed statement is recorded with its SQL and the test goes on, so later checks may fail as
  // a consequence of the first message.
  void Exec(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
        << sql << ": " << PQresultErrorMessage(r);
    PQclear(r);
  }

  std::string Value(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "<none>";
    PQclear(r);
    return v;
  }

  std::string NameOf(const QString& id, PGconn* conn = nullptr) {
    return Value(conn ? conn : FConn,
                 "SELECT name FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'");
  }
  // Shows a missing parent as "-", which keeps a row at the top apart from a row that does not
  // exist. It reads the main database only.
  std::string ParentOf(const QString& id) {
    return Value(FConn, "SELECT coalesce(id_parent::text, '-') FROM sh_computing.tbl_kv_files WHERE id = '" +
                            id.toStdString() + "'");
  }

  // The cluster database through a TkvDBCluster, and a raw connection to check it.
  TkvDBCluster* AddCluster(int id) {
    if (FParams.ClusterDatabase.isEmpty()) return nullptr;
    // the raw connection sets up and checks rows: the schema owner's
    kvtest::DbParams p = FParams.AsOwner();
    p.Database = FParams.ClusterDatabase;
    FClusterConn = PQconnectdb(p.ConnInfo().c_str());
    EXPECT_EQ(PQstatus(FClusterConn), CONNECTION_OK) << PQerrorMessage(FClusterConn);
    return FClusters.Add(TkvDBCluster{FParams.ClusterDatabase, FParams.Host, FParams.Port.toInt(), id});
  }

  // Empties the log first, so that afterwards FLog holds the statements of this load alone.
  void Load() {
    FLog.clear();
    FTable->Load();
  }

  QString FUser, FOther;
  std::unique_ptr<TkvConnection> FConnection;
  TkvClusterList FClusters;
  std::unique_ptr<TkvDBFileTable> FTable;
  QStringList FLog;
  PGconn* FClusterConn = nullptr;
};

TEST_F(FileTableTest, LoadBuildsTheTreeWithRightsStampsAndClusters) {
  // Only the number 7 matters here: the file with cluster 7 must point to this very entry, while
  // the one with 99 finds no match and gets null.
  TkvDBCluster* cluster = FClusters.Add(TkvDBCluster{QStringLiteral("c7"), QStringLiteral("127.0.0.1"), 1, 7});
  const QString a = Insert({{}, {}, {}, QStringLiteral("A")});
  const QString b = Insert({{}, a, {}, QStringLiteral("B")});
  const QString calc = Insert({{}, b, {}, QStringLiteral("calc"), 9, 2, 7});
  const QString other = Insert({{}, a, {}, QStringLiteral("free"), 9, std::nullopt, 99});
  const QString z = Insert({{}, {}, {}, QStringLiteral("root-file"), 3});
  const QString y = Insert({{}, {}, {}, QStringLiteral("Y")});
  // Another user's file shared with this user for reading: at the top, read only.
  const QString shared = Insert({{}, {}, FOther, QStringLiteral("shared"), 3});
  // The share is what makes the other user's file visible, and write = false is what makes it read
  // only.
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + shared.toStdString() +
         "', '" + FUser.toStdString() + "', false)");
  Insert({{}, {}, FOther, QStringLiteral("not mine")});

  Load();
  ASSERT_TRUE(FTable->Loaded());
  // Eight rows were inserted; the other user's unshared file is the one left out.
  ASSERT_EQ(FTable->GetCount(), 7);
  // Roots: folders first, then by name; the files below in the server's order.
  ASSERT_EQ(FTable->GetRootCount(), 4);
  QStringList roots;
  for (int i = 0; i < FTable->GetRootCount(); ++i) roots << FTable->GetRoot(i)->Name;
  // "Y" comes before "root-file" because its type is 0; the name decides only within folders and
  // within files.
  EXPECT_EQ(roots, (QStringList{QStringLiteral("A"), QStringLiteral("Y"), QStringLiteral("root-file"),
                                QStringLiteral("shared")}));

  TkvDBFile* fa = FTable->FindByID(a);
  TkvDBFile* fb = FTable->FindByID(b);
  TkvDBFile* fc = FTable->FindByID(calc.toUpper());  // ids compare in lower case
  // Stops the test here if a lookup failed, since the checks below dereference all three.
  ASSERT_TRUE(fa && fb && fc);
  EXPECT_EQ(fc->Parent, fb);
  EXPECT_EQ(fb->Parent, fa);
  EXPECT_EQ(fa->GetChildCount(), 2);
  EXPECT_EQ(fc->GetPath(), QStringLiteral("A\\B\\calc"));
  EXPECT_FALSE(fb->CanDelete);  // the calculation with a status locks both folders
  EXPECT_FALSE(fa->CanDelete);
  // An empty folder next to the locked branch keeps its right, as does the file without a status
  // inside the locked folder A.
  EXPECT_TRUE(FTable->FindByID(y)->CanDelete);
  EXPECT_TRUE(FTable->FindByID(other)->CanDelete);

  EXPECT_EQ(fc->FileType, 9);
  EXPECT_EQ(fc->LastStatus, kvInt(2));
  EXPECT_EQ(fc->Version, kvInt(4));
  EXPECT_EQ(fc->Cluster, cluster);
  EXPECT_EQ(FTable->FindByID(other)->Cluster, nullptr);  // not in the list
  // Stamps are kept as the server's text, so the fraction .0012 survives and a whole second has
  // none. They can be compared as strings without a loss through conversion.
  EXPECT_EQ(fc->Changes.Calc, QStringLiteral("2021-03-04 05:06:07.0012"));
  EXPECT_EQ(fc->Changes.Res, QStringLiteral("2021-03-05 00:00:00"));
  // The query has no column of its own for Data; it takes the value of Res.
  EXPECT_EQ(fc->Changes.Data, fc->Changes.Res);
  EXPECT_EQ(fc->Changes.Report, QString());
  EXPECT_EQ(fc->Changes.VideoRes, QStringLiteral("2021-03-06 01:02:03"));
  EXPECT_EQ(fc->SharedFilesChanged, QStringLiteral("2021-03-07 08:09:10"));
  EXPECT_FALSE(fc->ReadOnly);
  EXPECT_FALSE(fc->IsShared);

  TkvDBFile* fs = FTable->FindByID(shared);
  ASSERT_NE(fs, nullptr);
  EXPECT_TRUE(fs->IsShared);
  EXPECT_TRUE(fs->ReadOnly);
  EXPECT_FALSE(fs->CanMove || fs->CanDelete);
  // Files at the top have no parent id, yet an empty id must not match any of them.
  EXPECT_EQ(FTable->IndexOfID(QString()), -1);
  EXPECT_EQ(FTable->FindByID(NewGUIDText()), nullptr);
}

// Compares the complete text of the load, so a change in column order, line breaks or sorting
// shows up here.
TEST_F(FileTableTest, LoadSendsTheSessionAndTheFilterLines) {
  Insert({{}, {}, {}, QStringLiteral("only folder")});
  // The two SET lines give the view the user and the operation key; they are sent together with
  // the SELECT as one text, which is why the log is expected to have a single entry.
  const QString head = QStringLiteral(
                           "SET var.oper_id_user = '%1';\r\nSET var.oper_key_ff = 'FF_FILES';\r\n"
                           "SELECT id,id_parent,name,write,time_change_calc,time_change_res,time_change_report,"
                           "time_change_shared_files,i_id_file_type,is_shared,version,time_change_video_res,"
                           "id_cluster_db,id_last_status FROM sh_computing.vw_kv_files_c\r\n")
                           .arg(FUser);
  // Rows without a parent come first, then folders and files are separated by the sort column and
  // ordered by name.
  const QString order = QStringLiteral("ORDER BY id_parent NULLS FIRST, sort_file_type ASC, name ASC;\r\n");
  Load();
  EXPECT_EQ(FLog, QStringList{head + order});
  FTable->SetFileTypeFilter(QStringLiteral("0,3"));
  Load();
  EXPECT_EQ(FLog, QStringList{head + QStringLiteral("WHERE i_id_file_type in(0,3)\r\n") + order});
  EXPECT_EQ(FTable->GetCount(), 1);

  // Only numbers reach the statement.
  FTable->SetFileTypeFilter(QStringLiteral("3) OR (1=1"));
  FLog.clear();
  // The filter is checked before anything is sent, so the log stays empty. The file loaded a
  // moment ago is dropped all the same: a failed load never leaves the old tree behind.
  EXPECT_EQ(ErrorOf([&] { FTable->Load(); }),
            QStringLiteral("Во время загрузки списка файлов возникла ошибка:\r\nНеверный фильтр типов файлов: "
                           "'3) OR (1=1'.") +
                kSupport);
  EXPECT_TRUE(FLog.isEmpty());
  EXPECT_EQ(FTable->GetCount(), 0);

  // A user id with a quote stays one literal.
  FTable->SetFileTypeFilter(QString());
  FTable->SetUserId(QStringLiteral("x'; DROP TABLE sh_computing.tbl_kv_files; --"));
  FTable->Load();
  EXPECT_EQ(FTable->GetCount(), 0);
  // The quote is doubled inside an E'' literal, so x'; DROP becomes E'x''; DROP and the rest is
  // just part of an id that owns no files.
  EXPECT_TRUE(FLog.last().startsWith(QStringLiteral("SET var.oper_id_user = E'x''; DROP")));
  // The folder inserted at the start is still there, so the text after the quote was not run as a
  // statement.
  EXPECT_EQ(
      Value(FConn, "SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser.toStdString() + "'"),
      "1");
}

// Each maker below inserts its own faulty rows and returns the text expected in the error. The
// loop calls it only after the old rows are gone and a sound tree has been loaded.
TEST_F(FileTableTest, BrokenTreesFailTheLoadAndLeaveItEmpty) {
  struct Case {
    const char* What;
    QString Expected;  // the reason inside the load's error text
  };
  // Each case makes its rows afresh; every tree also holds a sound folder.
  const auto orphan = [&] {
    const QString missing = NewGUIDText();
    Insert({{}, missing, {}, QStringLiteral("lost")});
    return QStringLiteral(
               "Ошибка построения древа файлов.\r\nФайл 'lost' ('%1') нарушает логическую целостность "
               "данных.")
        .arg(missing);
  };
  // The data is sound here, but filter 3 removes the folder of type 0 and keeps the file inside
  // it. Its parent is then absent from the rows, which ends in the same error as a real orphan.
  const auto filteredFolders = [&] {
    const QString folder = Insert({{}, {}, {}, QStringLiteral("F")});
    Insert({{}, folder, {}, QStringLiteral("inner"), 3});
    FTable->SetFileTypeFilter(QStringLiteral("3"));
    return QStringLiteral(
               "Ошибка построения древа файлов.\r\nФайл 'inner' ('%1') нарушает логическую целостность "
               "данных.")
        .arg(folder);
  };
  // Folder i gets folder (i + 1) % length as its parent. With length 3 that is 0 to 1, 1 to 2 and
  // 2 to 0; with length 1 the folder is its own parent.
  const auto ring = [&](int length) {
    std::vector<QString> ids(static_cast<size_t>(length));
    for (QString& id : ids) id = NewGUIDText();
    for (int i = 0; i < length; ++i)
      Insert(
          {ids[static_cast<size_t>(i)], ids[static_cast<size_t>((i + 1) % length)], {}, QStringLiteral("R%1").arg(i)});
    // A file hanging from the ring has a parent that exists, so the load cannot find the fault by
    // looking for missing parents alone.
    Insert({{}, ids[0], {}, QStringLiteral("inside"), 3});
    // Only the end of the message is expected, which leaves open which folder of the ring is
    // named.
    return QStringLiteral("вложена сама в себя.");
  };
  const std::vector<std::pair<const char*, std::function<QString()>>> cases = {
      {"orphan", orphan},
      {"folders filtered out", filteredFolders},
      {"self", [&] { return ring(1); }},
      {"pair", [&] { return ring(2); }},
      {"ring of three", [&] { return ring(3); }},
  };
  RecordingListener listener;
  FTable->AddListener(&listener);
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser.toStdString() + "'");
    // The case with filtered folders leaves its filter set, which would hide the folders of the
    // cases after it.
    FTable->SetFileTypeFilter(QString());
    Insert({{}, {}, {}, QStringLiteral("sound")});
    Load();  // a sound tree first: the failure must empty it
    ASSERT_EQ(FTable->GetCount(), 1);
    const QString expected = make();
    // Drops what the successful load reported, so that the lists describe the failing load only.
    listener.Kinds.clear();
    listener.Counts.clear();
    const QString error = ErrorOf([&] { FTable->Load(); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Во время загрузки списка файлов возникла ошибка:\r\n")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(kSupport)) << error.toStdString();
    EXPECT_TRUE(error.contains(expected)) << error.toStdString();
    EXPECT_FALSE(FTable->Loaded());
    EXPECT_EQ(FTable->GetCount(), 0);
    EXPECT_EQ(FTable->GetRootCount(), 0);
    EXPECT_EQ(FTable->IndexOfID(QStringLiteral("x")), -1);
    // Before, cleared (the rows read), after: the last one sees the empty table.
    EXPECT_EQ(listener.Kinds, (std::vector<int>{3, 2, 4}));
    EXPECT_EQ(listener.Counts.back(), 0);
  }
  // The ring error names a folder of the ring.
  Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser.toStdString() + "'");
  const QString self = Insert({{}, {}, {}, QStringLiteral("Me")});
  // The id is known only after the insert, so the row is made its own parent in a second step. A
  // ring of one folder also fixes the name in the message, which allows an exact comparison.
  Scalar("UPDATE sh_computing.tbl_kv_files SET id_parent = id WHERE id = '" + self.toStdString() + "'");
  EXPECT_EQ(ErrorOf([&] { FTable->Load(); }),
            QStringLiteral("Во время загрузки списка файлов возникла ошибка:\r\nОшибка построения древа файлов.\r\n"
                           "Папка 'Me' ('%1') вложена сама в себя.")
                    .arg(self) +
                kSupport);
  // The listener is a local object and the table lives until TearDown; left in the list, it would
  // be called after its end.
  FTable->RemoveListener(&listener);
}

TEST_F(FileTableTest, ListenersSeeLoadClearAndDestruction) {
  Insert({{}, {}, {}, QStringLiteral("A")});
  RecordingListener listener;
  FTable->AddListener(&listener);
  Load();
  Load();  // a reload frees the files without "cleared"
  FTable->Clear();
  FTable->Clear();
  FTable->Load();
  // Destroys the table while the listener still exists; the reset in TearDown then finds nothing
  // to do.
  FTable.reset();
  // In order: added, load, load, cleared, load, destroyed. The second Clear meets an empty table
  // and sends nothing.
  EXPECT_EQ(listener.Kinds, (std::vector<int>{0, 3, 4, 3, 4, 2, 3, 4, 1}));
  // The count of 1 beside kind 2 shows that listeners are told before the files are freed, and so
  // does the final 1 beside kind 1. The 0 beside the third kind 3 follows from the Clear before
  // it.
  EXPECT_EQ(listener.Counts, (std::vector<int>{0, 0, 1, 1, 1, 1, 0, 1, 1}));
}

// The program's services handed over by the start-up code.
class Services : public TkvAppServiceFactory {
public:
  TkvConnection* Connection = nullptr;
  TkvClusterList* Clusters = nullptr;
  void CreateConnection(TkvApplication& app) override { app.SetConnectionService(Connection); }
  void CreateClusters(TkvApplication& app) override { app.SetClustersService(Clusters); }
};

TEST_F(FileTableTest, WithoutSettingsTheApplicationsServicesAreUsed) {
  // Created before the application exists and given no settings, yet it finds the services later
  // on: the table looks them up when asked, not in its constructor.
  TkvDBFileTable bare;
  EXPECT_EQ(bare.Connection(), nullptr);
  EXPECT_TRUE(ErrorOf([&] { bare.Load(); }).contains(QStringLiteral("Не установлен объект подключения.")));

  // The working directory belongs to the whole process; it is put back at the end in case the
  // application's start moves it.
  const QString saved = QDir::currentPath();
  Services services;
  services.Connection = FConnection.get();
  services.Clusters = &FClusters;
  // Has to be in place before the application is asked for its services.
  SetKvApplicationServiceFactory(&services);
  TkvApplication* app = KvApplication();
  app->SetUserId(FUser);
  const QString folder = Insert({{}, {}, {}, QStringLiteral("A")});
  EXPECT_EQ(bare.Connection(), FConnection.get());
  EXPECT_EQ(bare.UserId(), FUser);
  EXPECT_EQ(bare.ClientIP(), app->ClientIP());
  EXPECT_EQ(bare.Clusters(), &FClusters);
  bare.Load();
  EXPECT_EQ(bare.GetCount(), 1);
  FLog.clear();
  bare.RenameFile(bare.FindByID(folder), QStringLiteral("B"));
  EXPECT_EQ(NameOf(folder), "B");
  // A file without a cluster is renamed by one plain statement; no BEGIN or COMMIT appears in the
  // log.
  ASSERT_EQ(FLog.size(), 1);
  EXPECT_TRUE(FLog[0].contains(QStringLiteral("'%1','%2'").arg(FUser, app->ClientIP()))) << FLog[0].toStdString();
  // What was given wins.
  bare.SetClusters(nullptr);
  bare.SetUserId(FOther);
  EXPECT_EQ(bare.Clusters(), nullptr);
  EXPECT_EQ(bare.UserId(), FOther);
  // The application and the factory are global, while the factory object is local to this test.
  // Both are released here so that no later test reaches it.
  FreeKvApplication();
  SetKvApplicationServiceFactory(nullptr);
  QDir::setCurrent(saved);
}

TEST_F(FileTableTest, ConnectionFailureIsReportedAsALoadError) {
  TkvDBFileTable table;
  TkvConnection unreachable;
  // Port 1 on the local machine is expected to have no database server, so connecting fails
  // without any set-up. The connection's own reason must follow the usual opening of a load error.
  unreachable.SetHost(QStringLiteral("127.0.0.1"));
  unreachable.SetPort(1);
  table.SetConnection(&unreachable);
  table.SetUserId(FUser);
  const QString error = ErrorOf([&] { table.Load(); });
  EXPECT_TRUE(
      error.startsWith(QStringLiteral("Во время загрузки списка файлов возникла ошибка:\r\nНе удалось "
                                      "подключиться к серверу.")))
      << error.toStdString();
  EXPECT_FALSE(table.Loaded());
}

TEST_F(FileTableTest, RenameAndMoveChangeTheServerRows) {
  const QString a = Insert({{}, {}, {}, QStringLiteral("A")});
  const QString b = Insert({{}, {}, {}, QStringLiteral("B")});
  const QString calc = Insert({{}, a, {}, QStringLiteral("calc"), 9});
  const QString foreign = Insert({{}, {}, FOther, QStringLiteral("foreign"), 9});
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + foreign.toStdString() +
         "', '" + FUser.toStdString() + "', false)");
  Load();
  TkvDBFile* file = FTable->FindByID(calc);
  ASSERT_NE(file, nullptr);

  FLog.clear();
  // An empty name, a missing file and an empty target are refused with false before any SQL is
  // made; RenameOrMove with both parts empty simply does nothing.
  EXPECT_FALSE(FTable->RenameFile(file, QString()));
  EXPECT_FALSE(FTable->RenameFile(nullptr, QStringLiteral("x")));
  EXPECT_FALSE(FTable->MoveFile(file, QString()));
  FTable->RenameOrMove(file, QString(), QString());
  EXPECT_TRUE(FLog.isEmpty());  // nothing was sent

  EXPECT_TRUE(FTable->RenameFile(file, QStringLiteral("O'Brien \\ расчёт")));
  // The server function takes name and parent together, so a rename also sends the current parent.
  // The quote and the backslash are doubled in the E'' literal, and the stored name must come back
  // as typed.
  EXPECT_EQ(FLog, QStringList{QStringLiteral("SELECT sh_computing.fn_files_u('%1','10.1.2.3','%2',9,'%3',"
                                             "E'O''Brien \\\\ расчёт') as id;")
                                  .arg(FUser, calc, a)});
  EXPECT_EQ(QString::fromStdString(NameOf(calc)), QStringLiteral("O'Brien \\ расчёт"));
  EXPECT_EQ(QString::fromStdString(ParentOf(calc)), a);  // the parent stays

  EXPECT_TRUE(FTable->MoveFile(file, b));
  EXPECT_EQ(QString::fromStdString(ParentOf(calc)), b);
  // The rename above changed the server row but not the object in memory. MoveFile sends the
  // object's name along and thereby writes "calc" back, so a caller that wants both changes must
  // reload or use RenameOrMove.
  EXPECT_EQ(NameOf(calc), "calc");  // the name as loaded

  // A folder into itself, and a read-only entry: refused by the server, rows unchanged.
  EXPECT_TRUE(ErrorOf([&] { FTable->MoveFile(FTable->FindByID(a), a); }).contains(QStringLiteral("FOLDER_MOVE_INTO")));
  // A rename error is wrapped: the opening line, the server's reason, then the support text.
  const QString refused = ErrorOf([&] { FTable->RenameFile(FTable->FindByID(foreign), QStringLiteral("mine")); });
  EXPECT_TRUE(refused.startsWith(QStringLiteral("Во время переименования файла возникла ошибка:\r\n")))
      << refused.toStdString();
  EXPECT_TRUE(refused.contains(QStringLiteral("CALC_CHANGE_DENIED"))) << refused.toStdString();
  EXPECT_TRUE(refused.endsWith(kSupport)) << refused.toStdString();
  EXPECT_EQ(NameOf(foreign), "foreign");
  // Move errors pass through unchanged.
  const QString moveError = ErrorOf([&] { FTable->MoveFile(FTable->FindByID(foreign), a); });
  EXPECT_FALSE(moveError.startsWith(QStringLiteral("Во время"))) << moveError.toStdString();
}

TEST_F(FileTableTest, DeleteLinesRemoveTheRowsAndRefuseAFolderThatIsNotEmpty) {
  const QString full = Insert({{}, {}, {}, QStringLiteral("full")});
  const QString inner = Insert({{}, full, {}, QStringLiteral("inner"), 9});
  const QString empty = Insert({{}, {}, {}, QStringLiteral("empty")});
  const QString loose = Insert({{}, {}, {}, QStringLiteral("loose"), 9});
  Load();

  TkvQuery query(nullptr, FConnection.get());
  // A line already in the query shows that statements are appended. With two files and one null,
  // which adds nothing, the size becomes 3.
  query.SQL() << QStringLiteral("-- first");
  FTable->AddDeleteStatement(FTable->FindByID(loose), &query);
  FTable->AddDeleteStatement(FTable->FindByID(empty), &query);
  FTable->AddDeleteStatement(nullptr, &query);
  ASSERT_EQ(query.SQL().size(), 3);
  EXPECT_EQ(query.SQL()[1],
            QStringLiteral("SELECT sh_computing.fn_files_d('%1','10.1.2.3','FF_FILES','%2') as id;").arg(FUser, loose));
  // Two statements were added, but each of the four values is listed once.
  EXPECT_EQ(query.Fields()->GetNamesText(), QStringLiteral("oper_id_user,oper_ip,oper_key,id"));
  // Adding statements sends nothing; the rows go only when the query is opened.
  query.Open();
  EXPECT_EQ(NameOf(loose), "<none>");
  EXPECT_EQ(NameOf(empty), "<none>");

  // A started calculation inside: the whole batch fails, nothing is deleted.
  Scalar("UPDATE sh_computing.tbl_kv_files SET id_last_status = 2 WHERE id = '" + inner.toStdString() + "'");
  TkvQuery batch(nullptr, FConnection.get());
  FTable->AddDeleteStatement(FTable->FindByID(full), &batch);
  const QString error = ErrorOf([&] { batch.Open(); });
  EXPECT_TRUE(error.contains(QStringLiteral("CALC_CHANGE_DENIED"))) << error.toStdString();
  EXPECT_EQ(NameOf(full), "full");
  EXPECT_EQ(NameOf(inner), "inner");
  // Not started: one statement for the folder takes what it holds along.
  Scalar("UPDATE sh_computing.tbl_kv_files SET id_last_status = NULL WHERE id = '" + inner.toStdString() + "'");
  TkvQuery folderOnly(nullptr, FConnection.get());
  FTable->AddDeleteStatement(FTable->FindByID(full), &folderOnly);
  folderOnly.Open();
  EXPECT_EQ(NameOf(full), "<none>");
  EXPECT_EQ(NameOf(inner), "<none>");
}

// ---- a file on a cluster database

class ClusterFileTest : public FileTableTest {
protected:
  void SetUp() override {
    FileTableTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FCluster = AddCluster(5);
    // Without a second database there is nothing to compare, so these tests are skipped rather
    // than failed.
    if (!FCluster) GTEST_SKIP() << "no cluster database (KV_TEST_PGDATABASE2)";
  }
  // The same row on both databases.
  QString InsertBoth(const Row& row) {
    Row r = row;
    r.ID = NewGUIDText();
    r.Cluster = 5;
    Insert(r, FClusterConn);
    return Insert(r);
  }
  // What the table's own connection sees on this thread (inside a transaction left open
  // it would see its own uncommitted change).
  QString SeenByConnection(const QString& id, const TkvDBCluster* key) {
    TkvQuery q(nullptr, FConnection.get());
    q.SetOwnerKey(key);
    // through the tree view the program reads: the client role reaches no table behind it
    q.ExecSQL(QStringLiteral("SET var.oper_id_user = '%1'; SET var.oper_key_ff = 'FF_FILES'; "
                             "SELECT name FROM sh_computing.vw_kv_files_c WHERE id = '%2'")
                  .arg(FUser, id));
    return q.GetString(QStringLiteral("name"));
  }
  // Any state but idle counts, including a transaction that has already failed. A database for
  // which this thread has no handle counts as not in a transaction.
  bool InTransaction(const TkvDBCluster* key) {
    TPGHandle* h = FConnection->FindHandle(0, key);
    return h && PQtransactionStatus(h->Conn) != PQTRANS_IDLE;
  }

  TkvDBCluster* FCluster = nullptr;
};

TEST_F(ClusterFileTest, RenameRunsOnBothDatabasesAndCommitsBoth) {
  const QString calc = InsertBoth({{}, {}, {}, QStringLiteral("calc"), 9});
  Load();
  TkvDBFile* file = FTable->FindByID(calc);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Cluster, FCluster);
  EXPECT_TRUE(FTable->RenameFile(file, QStringLiteral("renamed")));
  EXPECT_EQ(NameOf(calc), "renamed");
  EXPECT_EQ(NameOf(calc, FClusterConn), "renamed");
  const QString statement =
      QStringLiteral("SELECT sh_computing.fn_files_u('%1','10.1.2.3','%2',9,NULL,'renamed') as id;").arg(FUser, calc);
  // The same text is logged once for each database, with an unquoted NULL for the parent because
  // the file is at the top.
  EXPECT_EQ(FLog.count(statement), 2);
  EXPECT_EQ(FLog.count(QStringLiteral("BEGIN")), 2);
  EXPECT_EQ(FLog.count(QStringLiteral("COMMIT")), 2);
  EXPECT_FALSE(InTransaction(nullptr));
  EXPECT_FALSE(InTransaction(FCluster));
}

TEST_F(ClusterFileTest, AnErrorOnEitherSideRollsBothBack) {
  // Cluster side: the row is missing there.
  const QString onlyMain = Insert({{}, {}, {}, QStringLiteral("main only"), 9, std::nullopt, 5});
  // Main side after the cluster succeeded: the new name is taken on the main database only.
  const QString folder = InsertBoth({{}, {}, {}, QStringLiteral("folder")});
  Insert({{}, {}, {}, QStringLiteral("taken")});
  Load();

  const QString clusterError = ErrorOf([&] { FTable->RenameFile(FTable->FindByID(onlyMain), QStringLiteral("x")); });
  EXPECT_TRUE(clusterError.contains(QStringLiteral("CALC_CHANGE_DENIED"))) << clusterError.toStdString();
  EXPECT_TRUE(clusterError.startsWith(QStringLiteral("Во время переименования файла возникла ошибка:\r\n")));
  EXPECT_FALSE(InTransaction(nullptr));
  EXPECT_FALSE(InTransaction(FCluster));
  // The main row keeps its name although it could have been renamed: one side's failure is enough
  // to undo the change.
  EXPECT_EQ(NameOf(onlyMain), "main only");

  const QString mainError =
      ErrorOf([&] { FTable->RenameOrMove(FTable->FindByID(folder), QStringLiteral("taken"), {}); });
  EXPECT_TRUE(mainError.contains(QStringLiteral("FOLDER_NAME_NOT_UNIQUE"))) << mainError.toStdString();
  EXPECT_FALSE(InTransaction(FCluster));
  EXPECT_EQ(SeenByConnection(folder, FCluster), QStringLiteral("folder"));
  EXPECT_EQ(SeenByConnection(folder, nullptr), QStringLiteral("folder"));
  EXPECT_EQ(NameOf(folder, FClusterConn), "folder");
  EXPECT_EQ(NameOf(folder), "folder");
}

TEST_F(ClusterFileTest, AFailedMainCommitGivesTheClusterItsOldNameBack) {
  const std::string schema = OwnSchema("kv_files_commit");
  // Contains the user id, so the trigger below fires for this test's rename and for no other row.
  const QString refusedName = QStringLiteral("refused at commit %1").arg(FUser);
  Scalar("CREATE FUNCTION " + schema +
         ".refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'COMMIT_REFUSED'; END $$");
  // A deferred constraint trigger lets the UPDATE itself succeed and raises its error only at
  // COMMIT. That reaches the moment when a simple rollback of both sides may come too late.
  Scalar(
      "CREATE CONSTRAINT TRIGGER kv_files_commit_refused AFTER UPDATE ON sh_computing.tbl_kv_files "
      "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NEW.name = '" +
      refusedName.toStdString() + "') EXECUTE FUNCTION " + schema + ".refuse()");
  const QString folder = InsertBoth({{}, {}, {}, QStringLiteral("folder")});
  const QString target = InsertBoth({{}, {}, {}, QStringLiteral("target")});
  Load();
  TkvDBFile* file = FTable->FindByID(folder);
  // Changes name and parent at once, so both have to be restored on the cluster.
  const QString error = ErrorOf([&] { FTable->RenameOrMove(file, refusedName, target); });
  // The trigger sits on the common table and not in the test's own schema, so it is removed before
  // the checks.
  Scalar("DROP TRIGGER kv_files_commit_refused ON sh_computing.tbl_kv_files");
  EXPECT_TRUE(error.contains(QStringLiteral("COMMIT_REFUSED"))) << error.toStdString();
  // This text would mean that the cluster could not be set back; its absence, together with the
  // checks below, shows that the restoring worked.
  EXPECT_FALSE(error.contains(kvsClusterRestoreFailed)) << error.toStdString();
  EXPECT_EQ(NameOf(folder), "folder");
  EXPECT_EQ(NameOf(folder, FClusterConn), "folder");
  // ParentOf reads the main database only, so the cluster's parent is queried here. "-" stands for
  // NULL, the place at the top that the folder had before.
  EXPECT_EQ(Value(FClusterConn, "SELECT coalesce(id_parent::text, '-') FROM sh_computing.tbl_kv_files WHERE id = '" +
                                    folder.toStdString() + "'"),
            "-");
  EXPECT_FALSE(InTransaction(nullptr));
  EXPECT_FALSE(InTransaction(FCluster));
}

TEST_F(ClusterFileTest, ASharedHandleOfTheThreadIsNotTakenForTheCluster) {
  const QString calc = InsertBoth({{}, {}, {}, QStringLiteral("calc"), 9});
  Load();
  FConnection->Disconnect(nullptr);
  ASSERT_TRUE(FConnection->Connect(true, 0, true, nullptr));  // serves every key of this thread
  // The cluster's key now leads to a handle on the main database. The call must notice this and
  // name the expected database in its error; going on would run the cluster's part on the wrong
  // one.
  const QString error = ErrorOf([&] { FTable->RenameOrMove(FTable->FindByID(calc), QStringLiteral("x"), {}); });
  EXPECT_TRUE(error.contains(FParams.ClusterDatabase)) << error.toStdString();
  EXPECT_EQ(NameOf(calc), "calc");
  EXPECT_EQ(NameOf(calc, FClusterConn), "calc");
}

}  // namespace kv_dbfiletable_test
