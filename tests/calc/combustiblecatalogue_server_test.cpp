// The combustible-load catalogue against the stand-in server: loading with the base
// materials, the cache files and the offline open from them, writing solid and liquid
// loads, the server's refusals, the update reload, and rows of an older view.

#include "calc/kv_cat_combustiblesubstances.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "support/kv_client_session.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace combustiblecatalogue_server_test {

// Without braces this is the form in which PostgreSQL prints a uuid, so ids can be compared with
// the server's text directly.
QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Collects every statement the connection sends.
void LogStatements(TkvConnection* connection, QStringList& into) {
  // The caller's list is filled through a reference, so a test can clear it between two steps and
  // see just the later statements.
  connection->OnLogQuery = [&into](TkvCustomQuery*, const QString& sql) { into << sql; };
}

// The application's main connection, made and owned the way the program does it.
class TConnectionFactory : public TkvAppServiceFactory {
public:
  explicit TConnectionFactory(const kvtest::DbParams& params) : FParams(params) {}
  void CreateConnection(TkvApplication& app) override {
    // The unique pointer gives up the connection and the application adopts it, so
    // FreeKvApplication frees it. Setting it as the service is what makes app.Connection() return
    // it.
    app.SetConnectionService(app.Adopt(kvtest::MakeTestConnection(FParams, QStringLiteral("catalogue tests")).release()));
  }

private:
  // A copy, so the factory does not depend on the fixture's parameters when the application calls
  // it later.
  kvtest::DbParams FParams;
};

// A file that cannot be opened reads as an empty string, in which a search for some text finds
// nothing. A check that a text is absent therefore needs a separate check that the file exists.
QString FileText(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each test works over two paths: the tables under test use FConnection or the application's
// connection, while seeding and checking go through the base fixture's Scalar. The names of the
// loads carry FTag, by which TearDown finds them again, even those whose id was given by the
// server.
class CombustibleCatalogueServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function only, so this one has
    // to stop by itself. FUser then stays empty, which TearDown relies on.
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(FFolder.isValid());
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("catalogue tests"));
    FUser = NewId();
    // The first eight characters of the user's uuid, short enough for a name and different from
    // run to run, so names that must be unique do not collide with other rows.
    FTag = FUser.left(8);
    KvApplication()->SetUserId(FUser);
    // the program's connection acts for him, who may add, change and delete loads
    FConnection->SetSessionUser(FUser);
    GrantRights(FUser, CatalogueKeys);
    FWood = NewId();
    FPvc = NewId();
    // The offline test expects 0.85 and 162.1 back from the cache file. The second material lets a
    // load change from one to the other.
    Sql(QStringLiteral("INSERT INTO sh_computing_fds.tbl_base_mat_cs_c (id, name, a, mf) VALUES "
                       "('%1', 'Древесина %3', 0.85, 162.1), ('%2', 'ПВХ %3', 1.05, 62.5)")
            .arg(FWood, FPvc, FTag));
  }
  void TearDown() override {
    if (KvApplicationIfExists())
      FreeKvApplication();
    // A factory set by a test is a local of the test body and no longer exists here. Its address
    // has to be cleared before the next SetUp makes an application.
    SetKvApplicationServiceFactory(nullptr);
    // An empty user means an empty tag, and the pattern below would become '%%', which matches
    // every load in the table. With the tag 1a2b3c4d it is '%1a2b3c4d%'.
    if (FConn && !FUser.isEmpty()) {
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE name LIKE '%%1%'").arg(FTag));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '%1'").arg(FUser));
      // The materials go last, after the loads that name them in id_base_mat_cs.
      Sql(QStringLiteral("DELETE FROM sh_computing_fds.tbl_base_mat_cs_c WHERE id IN ('%1', '%2')").arg(FWood, FPvc));
    }
    // Tables from NewTable were given this connection as a plain pointer; they are locals of the
    // test bodies, so they are gone by now.
    FConnection.reset();
    DbTest::TearDown();
  }

  // These statements do not pass through FConnection, so they never show up in a log attached to
  // it.
  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  QString SqlText(const QString& text) { return QString::fromStdString(Sql(text)); }
  void GrantRights(const QString& user, const QStringList& keys) {
    for (const QString& key : keys)
      Sql(QStringLiteral("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('%1', '%2')").arg(user, key));
  }
  const QStringList CatalogueKeys = {QStringLiteral("FF_RET_IMODEL_COMB_SUBSTANCE_INSERT"),
                                     QStringLiteral("FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE"),
                                     QStringLiteral("FF_RET_IMODEL_COMB_SUBSTANCE_DELETE")};
  // The closing slash is needed because file names are simply appended to the result.
  QString Folder() const { return FFolder.path() + QLatin1Char('/'); }

  // The table is returned closed. The caller opens it after the connection and the folder are set,
  // so the cache files land in the test's own temporary folder.
  std::unique_ptr<TkvCombustibleSubstanceTable> NewTable() {
    auto table = TkvTable::Create<TkvCombustibleSubstanceTable>();
    table->SetConnection(FConnection.get());
    table->SetCacheFolder(Folder());
    return table;
  }
  // A load of the user's own, written by SQL: a solid on wood and a liquid.
  void InsertOwnLoads() {
    FSolid = NewId();
    FLiquid = NewId();
    // The two rows differ in what tells a liquid from a solid: speed -1, no material and a time of
    // 60 against 0.0108, wood and 0. The heat is in J/kg, so 13800000 is 13.8 MJ/kg. The owner in
    // %5 makes both rows the user's own, which he may edit.
    Sql(QStringLiteral(
            "INSERT INTO sh_computing.tbl_combustible_substance_c (id, name, q, lin_speed, psi_ud, dm, l_o2, l_co, "
            "l_co2, l_hcl, id_base_mat_cs, t_st, description, id_user_owner) VALUES "
            "('%1', 'Мебель %4', 13800000, 0.0108, 0.0145, 270, 1.03, 0.0022, 0.203, 0.014, '%3', 0, 'Жилые', '%5'), "
            "('%2', 'Бензин %4', 43600000, -1, 0.059, 256, 3.35, 0.0311, 2.8, 0, NULL, 60, 'Жидкость', '%5')")
            .arg(FSolid, FLiquid, FWood, FTag, FUser));
  }

  QTemporaryDir FFolder;
  std::unique_ptr<TkvConnection> FConnection;
  QString FUser, FTag, FWood, FPvc, FSolid, FLiquid;
};

// Three ways to the same rows in turn: from the server, which writes both files, then through the
// offline accessor, then from an open stream. The log on the main connection must stay empty
// through the last two.
TEST_F(CombustibleCatalogueServerTest, OpensOnlineWritesCachesAndOpensOfflineWithoutStatements) {
  InsertOwnLoads();
  {
    // The inner block ends this table's life, so the later parts cannot draw on rows it held in
    // memory.
    auto table = NewTable();
    table->Open(false);
    ASSERT_TRUE(table->IsActive());
    EXPECT_TRUE(table->MaterialTable()->IsActive());
    TkvCombustibleSubstance* solid = table->FindSubstance(FSolid);
    ASSERT_NE(solid, nullptr);
    ASSERT_NE(solid->GetMaterial(), nullptr);
    EXPECT_EQ(solid->GetMaterial()->GetName(), QStringLiteral("Древесина ") + FTag);
    EXPECT_FALSE(solid->HasState(TkvDBItem::isReadOnly));
    EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("SubstCat.kvc")));
    EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("SubstMatCat.kvc")));
  }

  // offline: the main connection is there, yet nothing is sent
  TConnectionFactory factory(FParams);
  // The old application has to go first: the connection is created together with an application,
  // so a factory set afterwards would not reach the one made in SetUp.
  FreeKvApplication();
  SetKvApplicationServiceFactory(&factory);
  TkvApplication* app = KvApplication();
  ASSERT_NE(app->Connection(), nullptr);
  // The user was set on the freed application, so the new one needs him again.
  app->SetUserId(FUser);
  app->SetOffline(true);
  QStringList sent;
  // The log is attached before the accessor is first called, so a statement sent while the table
  // is being made would be caught as well.
  LogStatements(app->Connection(), sent);
  // With false the accessor hands over the table without loading it. That leaves room to set the
  // folder before the call with true reads the files.
  GetCombustibleSubstances(false)->SetCacheFolder(Folder());
  TkvCombustibleSubstanceTable* table = GetCombustibleSubstances(true);
  EXPECT_TRUE(sent.isEmpty()) << sent.join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(table->IsActive());
  ASSERT_TRUE(table->MaterialTable()->IsActive());

  TkvCombustibleSubstance* solid = table->FindSubstance(FSolid);
  TkvCombustibleSubstance* liquid = table->FindSubstance(FLiquid);
  ASSERT_NE(solid, nullptr);
  ASSERT_NE(liquid, nullptr);
  EXPECT_EQ(solid->GetName(), QStringLiteral("Мебель ") + FTag);
  EXPECT_EQ(solid->Description, QStringLiteral("Жилые"));
  EXPECT_EQ(solid->Q, kvDouble(13.8e6));
  EXPECT_EQ(solid->LinSpeed, kvDouble(0.0108));
  EXPECT_EQ(solid->LHcl, kvDouble(0.014));
  EXPECT_EQ(solid->TSt, kvDouble(0.0));
  // The cache of loads stores the material's id; its values come from the second file through the
  // material table.
  ASSERT_NE(solid->GetMaterial(), nullptr);
  EXPECT_EQ(solid->GetMaterial()->A, kvDouble(0.85));
  EXPECT_EQ(solid->GetMaterial()->Mf, kvDouble(162.1));
  EXPECT_TRUE(liquid->IsLiquid());
  EXPECT_EQ(liquid->LinSpeed, kvDouble(-1.0));
  EXPECT_EQ(liquid->TSt, kvDouble(60.0));
  // The NULL in the database comes back as an empty id, and an empty id gives no material.
  EXPECT_TRUE(liquid->GetBaseMaterialID().isEmpty());
  EXPECT_EQ(liquid->GetMaterial(), nullptr);
  EXPECT_TRUE(sent.isEmpty());

  // rows read from a stream without a connection take the materials from their file
  auto streamed = TkvTable::Create<TkvCombustibleSubstanceTable>();
  // The folder is needed although the rows come from a stream, because the materials are looked up
  // there.
  streamed->SetCacheFolder(Folder());
  QFile cache(Folder() + QStringLiteral("SubstCat.kvc"));
  ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
  streamed->LoadFromXMLStream(&cache);
  EXPECT_TRUE(streamed->MaterialTable()->IsActive());
  ASSERT_NE(streamed->FindSubstance(FSolid), nullptr);
  EXPECT_NE(streamed->FindSubstance(FSolid)->GetMaterial(), nullptr);
  EXPECT_TRUE(sent.isEmpty());
}

// Unlike the tables of NewTable, this one is made by the accessor and belongs to the application,
// so both its connection and its end are the application's business.
TEST_F(CombustibleCatalogueServerTest, OpensOnlineThroughTheAccessorAndGoesBeforeTheConnection) {
  InsertOwnLoads();
  TConnectionFactory factory(FParams);
  FreeKvApplication();  // the fixture's has no connection
  SetKvApplicationServiceFactory(&factory);
  TkvApplication* app = KvApplication();
  ASSERT_NE(app->Connection(), nullptr);
  app->SetUserId(FUser);
  // This is the counterpart of SetOffline in the test above: in this state the accessor is
  // expected to ask the server.
  app->SetConnected(true);
  TkvCombustibleSubstanceTable* table = GetCombustibleSubstances(false);
  ASSERT_EQ(table->Connection(), app->Connection());
  table->SetCacheFolder(Folder());
  QStringList sent;
  LogStatements(app->Connection(), sent);
  ASSERT_EQ(GetCombustibleSubstances(true), table);
  EXPECT_TRUE(table->IsActive());
  // Statements were sent, so the rows did not come from a cache file; the temporary folder was
  // empty before this call anyway.
  EXPECT_FALSE(sent.isEmpty());
  EXPECT_NE(table->FindSubstance(FSolid), nullptr);
  // The material table is not set up here; it has to take its connection from the table of loads.
  EXPECT_EQ(table->MaterialTable()->Connection(), app->Connection());
  EXPECT_NE(table->MaterialTable()->FindMaterial(FPvc), nullptr);

  bool connectionGone = false;
  bool connectionGoneFirst = false;
  QObject::connect(app->Connection(), &QObject::destroyed, [&] { connectionGone = true; });
  // The handler records whether the connection had already gone when the table was destroyed. In
  // the right order it copies false, and the connection's own handler sets its flag afterwards; in
  // the wrong order it would copy true.
  QObject::connect(table, &QObject::destroyed, [&] { connectionGoneFirst = connectionGone; });
  FreeKvApplication();
  EXPECT_TRUE(connectionGone);
  EXPECT_FALSE(connectionGoneFirst);
}

// A load typed as 14 MJ/kg is stored in J/kg; a liquid stores -1 and its time.
TEST_F(CombustibleCatalogueServerTest, SolidAndLiquidLoadsRoundTrip) {
  auto table = NewTable();
  table->Open(false);
  auto* solid = static_cast<TkvCombustibleSubstance*>(table->AddItem(false, nullptr));
  ASSERT_NE(solid, nullptr);
  solid->SetName(QStringLiteral("Твёрдая ") + FTag);
  solid->Q = 14.0 * 1e6;
  solid->LinSpeed = 0.0108;
  solid->PsiUd = 0.0145;
  solid->TSt = 0.0;
  solid->SetBaseMaterialID(FWood);
  // The row has no id in the database yet, so this call inserts it, and GetID then gives the id
  // under which the server stored it.
  solid->Post();
  const QString solidId = solid->GetID();
  // Joining with || gives NULL as soon as one part is NULL, so this one comparison also proves
  // that all five columns are filled. The 14.0 * 1e6 typed above reads back as 14000000.
  EXPECT_EQ(SqlText(QStringLiteral("SELECT q || '|' || lin_speed || '|' || t_st || '|' || id_base_mat_cs || '|' || "
                                   "id_user_owner FROM sh_computing.tbl_combustible_substance_c WHERE id = '%1'")
                        .arg(solidId)),
            QStringLiteral("14000000|0.0108|0|%1|%2").arg(FWood, FUser));

  auto* liquid = static_cast<TkvCombustibleSubstance*>(table->AddItem(false, nullptr));
  liquid->SetName(QStringLiteral("Жидкая ") + FTag);
  liquid->Q = 43.6e6;
  // The constant is the -1 that marks a liquid, as the stored text below shows. No material is
  // set, so the column has to become NULL.
  liquid->LinSpeed = TkvCombustibleSubstance::LiquidLinSpeed;
  liquid->TSt = 75.0;
  liquid->Post();
  const QString liquidId = liquid->GetID();
  // The material is tested with IS NULL rather than joined in, since a NULL part would turn the
  // whole text into NULL.
  EXPECT_EQ(SqlText(QStringLiteral("SELECT lin_speed || '|' || t_st || '|' || (id_base_mat_cs IS NULL) FROM "
                                   "sh_computing.tbl_combustible_substance_c WHERE id = '%1'")
                        .arg(liquidId)),
            QStringLiteral("-1|75|true"));

  table->Refresh();
  // The refresh reads the rows anew, so both loads are looked up again by id and the earlier
  // pointers are not used further.
  solid = table->FindSubstance(solidId);
  liquid = table->FindSubstance(liquidId);
  ASSERT_NE(solid, nullptr);
  ASSERT_NE(liquid, nullptr);
  EXPECT_EQ(solid->Q.Value(), 14e6);
  EXPECT_FALSE(solid->IsLiquid());
  EXPECT_EQ(solid->TSt, kvDouble(0.0));
  ASSERT_NE(solid->GetMaterial(), nullptr);
  EXPECT_EQ(solid->GetMaterial()->GetID(), FWood);
  EXPECT_TRUE(liquid->IsLiquid());
  EXPECT_EQ(liquid->LinSpeed, kvDouble(-1.0));
  EXPECT_EQ(liquid->TSt, kvDouble(75.0));

  // the same call updates a stored load
  liquid->TSt = 80.0;
  // A liquid may have a material too: being a liquid depends on the speed, not on a missing
  // material.
  liquid->SetBaseMaterialID(FPvc);
  liquid->Post();
  EXPECT_EQ(SqlText(QStringLiteral("SELECT t_st || '|' || id_base_mat_cs FROM sh_computing.tbl_combustible_substance_c "
                                   "WHERE id = '%1'").arg(liquidId)),
            QStringLiteral("80|%1").arg(FPvc));

  // the older catalogue's write keeps what only the newer one knows
  Sql(QStringLiteral("SELECT sh_computing.fn_combustible_substance_u('%1', '127.0.0.1', '%2', 'Жидкая %3', 43600000, "
                     "-1, 0.059, 256, 3.35, 0.0311, 2.8, 0, 'правка')")
          .arg(FUser, liquidId, FTag));
  // The older function takes neither the time nor the material. Had it reset the columns it does
  // not know, 80 and the material's id would be gone here.
  EXPECT_EQ(SqlText(QStringLiteral("SELECT t_st || '|' || id_base_mat_cs FROM sh_computing.tbl_combustible_substance_c "
                                   "WHERE id = '%1'").arg(liquidId)),
            QStringLiteral("80|%1").arg(FPvc));

  ASSERT_TRUE(table->IsActive());
  // The load is found by id again before the delete, in case its row was replaced after the writes
  // above.
  liquid = table->FindSubstance(liquidId);
  ASSERT_NE(liquid, nullptr);
  table->DeleteItem(liquid, false);
  EXPECT_EQ(SqlText(QStringLiteral("SELECT count(*) FROM sh_computing.tbl_combustible_substance_c WHERE id = '%1'")
                        .arg(liquidId)),
            QStringLiteral("0"));
}

TEST_F(CombustibleCatalogueServerTest, ServerRefusalsComeBackWithTheServerText) {
  InsertOwnLoads();
  const QString reference = NewId();
  // The owner column is left out and stays NULL, which makes this a reference load.
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_combustible_substance_c (id, name, q) "
                     "VALUES ('%1', 'Справочная %2', 1e7)").arg(reference, FTag));
  auto table = NewTable();
  table->Open(false);
  TkvCombustibleSubstance* row = table->FindSubstance(reference);
  ASSERT_NE(row, nullptr);
  // nobody owns a reference load
  EXPECT_TRUE(row->HasState(TkvDBItem::isReadOnly));

  // Each case can fail for one reason only. The first keeps the load's own name, so just the
  // ownership stands in the way; the second changes the user's own liquid, so just the name taken
  // from the solid does.
  const struct {
    const char* what;
    QString id;
    QString name;
    const char* code;
  } cases[] = {
      {"a load of nobody's", reference, QStringLiteral("Справочная %1").arg(FTag), "COMBUSTIBLE_SUBSTANCE_CHANGE_DENIED"},
      {"a name another load has", FLiquid, QStringLiteral("Мебель %1").arg(FTag), "COMBUSTIBLE_SUBSTANCE_NAME_NOT_UNIQUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvCombustibleSubstance* load = table->FindSubstance(c.id);
    ASSERT_NE(load, nullptr);
    load->SetName(c.name);
    // The heat changes as well, from 1e7 to 2e7, so the check after the loop would notice a write
    // that went through in spite of the error.
    load->Q = 2e7;
    try {
      load->Post();
      ADD_FAILURE() << "the server took it";
    } catch (const Exception& e) {
      // The server's code has to be found inside the message, whatever text surrounds it.
      EXPECT_TRUE(e.Message().contains(QLatin1String(c.code))) << e.Message().toStdString();
    }
  }
  EXPECT_EQ(SqlText(QStringLiteral("SELECT q FROM sh_computing.tbl_combustible_substance_c WHERE id = '%1'").arg(reference)),
            QStringLiteral("10000000"));
}

// Every change of the catalogue is the session's bound user's and needs his right for
// it, whatever the caller claims: the older calls and the newer upsert alike.
TEST_F(CombustibleCatalogueServerTest, EachChangeNeedsItsRightHeldByTheSessionsUser) {
  // Five calls times three sessions give fifteen cases. Each has a user, a load and a name of its
  // own, so no case sees what another one left behind.
  const QString insert = QStringLiteral("FF_RET_IMODEL_COMB_SUBSTANCE_INSERT");
  const QString update = QStringLiteral("FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE");
  const QString remove = QStringLiteral("FF_RET_IMODEL_COMB_SUBSTANCE_DELETE");
  // %1 the acting user, %2 a load of his own, %3 a name of this case
  const struct {
    const char* what;
    QString key;
    const char* sql;
  } calls[] = {
      {"older add", insert,
       "SELECT sh_computing.fn_combustible_substance_i('%1', '127.0.0.1', '%3 новая', 1e7, 0.01, 0.01, 1, 1, 0, 0, 0, "
       "'')"},
      {"older change", update,
       "SELECT sh_computing.fn_combustible_substance_u('%1', '127.0.0.1', '%2', '%3', 2e7, 0.01, 0.01, 1, 1, 0, 0, 0, "
       "'')"},
      {"older delete", remove, "SELECT sh_computing.fn_combustible_substance_d('%1', '127.0.0.1', '%2')"},
      {"newer add", insert,
       "SELECT sh_computing.fn_kv_combustible_substance_iu('%1', '127.0.0.1', NULL, '%3 новая', 1e7, 0.01, 0.01, 1, 1, "
       "0, 0, 0, NULL, 0, '')"},
      {"newer change", update,
       "SELECT sh_computing.fn_kv_combustible_substance_iu('%1', '127.0.0.1', '%2', '%3', 2e7, 0.01, 0.01, 1, 1, 0, 0, "
       "0, NULL, 0, '')"},
  };
  enum TSession { Unbound, WithoutTheRight, WithTheRight };
  QStringList users;
  int n = 0;
  // A name ends in its case number, and the state query compares whole names, so case 1 does not
  // pick up the rows of case 10.
  for (const auto& call : calls)
    for (TSession session : {Unbound, WithoutTheRight, WithTheRight}) {
      const QString user = NewId();
      const QString own = NewId();
      const QString name = QStringLiteral("Права %1 %2").arg(FTag).arg(++n);
      users << user;
      SCOPED_TRACE(std::string(call.what) + ", session " + std::to_string(session));
      Sql(QStringLiteral("INSERT INTO sh_computing.tbl_combustible_substance_c (id, name, q, lin_speed, id_user_owner) "
                         "VALUES ('%1', '%2', 1e7, 0.01, '%3')")
              .arg(own, name, user));
      // without the right: every other key of the catalogue; unbound: all of them
      QStringList keys = session == WithTheRight ? QStringList{call.key} : CatalogueKeys;
      if (session == WithoutTheRight) keys.removeAll(call.key);
      GrantRights(user, keys);
      // The state is the number of rows and the sum of their heat. It starts as 1|10000000; an add
      // makes it 2|20000000, a change 1|20000000 and a delete 0|0. Without coalesce the sum over
      // no rows would be NULL and would swallow the count.
      const QString state = QStringLiteral("SELECT count(*) || '|' || coalesce(sum(q), 0) FROM "
                                           "sh_computing.tbl_combustible_substance_c WHERE name IN ('%1', '%1 новая')")
                                .arg(name);
      const QString before = SqlText(state);

      kvtest::TClientSession client(FParams);
      ASSERT_TRUE(client.Ok());
      // The call names the user in its first argument in all three sessions. What differs is
      // whether the session is bound to him.
      client.ActAs(user.toStdString(), session != Unbound);
      const QString sql = QString::fromUtf8(call.sql)
                              .replace(QLatin1String("%1"), user)
                              .replace(QLatin1String("%2"), own)
                              .replace(QLatin1String("%3"), name);
      const std::string answer = client.Exec(sql.toStdString());
      switch (session) {
        case Unbound:
          // The two refusals carry different codes, which shows which of the checks stopped the
          // call.
          EXPECT_NE(answer.find("SESSION_USER_DENIED"), std::string::npos) << answer;
          EXPECT_EQ(SqlText(state), before);
          break;
        case WithoutTheRight:
          EXPECT_NE(answer.find("COMBUSTIBLE_SUBSTANCE_ACCESS_DENIED"), std::string::npos) << answer;
          EXPECT_EQ(SqlText(state), before);
          break;
        case WithTheRight:
          // Starting at position 0, rfind can match nothing but the first character, so this asks
          // whether the answer begins with '!'. One further on does not count.
          EXPECT_EQ(answer.rfind('!', 0), std::string::npos) << answer;
          EXPECT_NE(SqlText(state), before);
          break;
      }
    }
  // TearDown removes the rights of FUser alone, so those of the fifteen users are deleted here.
  // The joined list fits between the outer quotes of '%1'. Their loads carry the tag and go with
  // the others.
  Sql(QStringLiteral("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user IN ('%1')").arg(users.join("', '")));
}

TEST_F(CombustibleCatalogueServerTest, ReloadForUpdateReadsTheUpdateViewAndRewritesTheCache) {
  InsertOwnLoads();
  auto table = NewTable();
  table->Open(false);
  const QString cacheFile = Folder() + QStringLiteral("SubstCat.kvc");
  const QString materialFile = Folder() + QStringLiteral("SubstMatCat.kvc");
  // This must hold before the next check, because a missing file would also read as not containing
  // the new name.
  ASSERT_TRUE(QFile::exists(cacheFile));
  const QString added = QStringLiteral("Добавленная %1").arg(FTag);
  EXPECT_FALSE(FileText(cacheFile).contains(added));
  // The row is added behind the table's back, after its cache was written, so its name can reach
  // the file only through the reload.
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_combustible_substance_c (name, q, t_st) VALUES ('%1', 5e6, 0)")
          .arg(added));
  // With the file removed, finding it again after the reload proves that the materials were
  // written too and not merely left over.
  QFile::remove(materialFile);

  QStringList log;
  LogStatements(FConnection.get(), log);
  table->ReloadForUpdate();
  const QString sent = log.join(QLatin1Char('\n'));
  EXPECT_TRUE(sent.contains(QLatin1String("vw_combustible_substance_sd"))) << sent.toStdString();
  // The reload must not ask for the table's modification date. The option that turns this off
  // holds for the reload alone and is expected to be off again below.
  EXPECT_FALSE(sent.contains(QLatin1String("fn_sys_mt_date ('sh_computing.tbl_combustible_substance_c')")))
      << sent.toStdString();
  // The rewritten file also holds the two loads owned by FUser, so his id would appear in it if
  // the owner were written.
  EXPECT_TRUE(FileText(cacheFile).contains(added));
  // mend: the files shipped with an update name no user and no address
  EXPECT_FALSE(FileText(cacheFile).contains(FUser));
  EXPECT_FALSE(FileText(cacheFile).contains(QLatin1String("oper_ip")));
  EXPECT_TRUE(QFile::exists(materialFile));
  // The reload works with another select text for a while. The usual one has to be back
  // afterwards, or later loads would keep reading the update view.
  EXPECT_EQ(table->GetSQL()->Select(), TkvCombustibleSubstanceTable::SelectSQL);
  EXPECT_FALSE(table->HasOption(TkvTable::toNoModDate));
  EXPECT_NE(table->FindByName(added), nullptr);

  // the next load reads the normal view again
  log.clear();
  table->Refresh();
  // The name of the update view ends in _sd and does not contain this one, so the match cannot
  // come from it.
  EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String("vw_combustible_substance_c")));
}

// A material cached by a load outlives no reload of the materials.
TEST_F(CombustibleCatalogueServerTest, CachedMaterialFollowsAReloadOfTheMaterials) {
  InsertOwnLoads();
  auto table = NewTable();
  table->Open(false);
  TkvCombustibleSubstance* solid = table->FindSubstance(FSolid);
  ASSERT_NE(solid, nullptr);
  // This first call makes the load look its material up, so there is something remembered that the
  // reload can make stale.
  ASSERT_NE(solid->GetMaterial(), nullptr);
  Sql(QStringLiteral("UPDATE sh_computing_fds.tbl_base_mat_cs_c SET a = 0.9 WHERE id = '%1'").arg(FWood));
  const uint64_t before = table->MaterialTable()->LoadGeneration();
  // Only the materials are reloaded. The row behind solid stays, but the material it found before
  // may have been freed, and the changed generation number is the sign to look it up again.
  table->MaterialTable()->Refresh();
  EXPECT_NE(table->MaterialTable()->LoadGeneration(), before);
  TkvCombustibleMaterial* material = solid->GetMaterial();
  ASSERT_NE(material, nullptr);
  // Comparing addresses shows that the load returns the current row of the material table, and the
  // 0.9 below that the row holds the new value.
  EXPECT_EQ(material, table->MaterialTable()->FindMaterial(FWood));
  EXPECT_EQ(material->A, kvDouble(0.9));
  // the same id keeps the material, another one finds its own
  solid->SetBaseMaterialID(FWood);
  EXPECT_EQ(solid->GetMaterial(), material);
  solid->SetBaseMaterialID(FPvc);
  ASSERT_NE(solid->GetMaterial(), nullptr);
  EXPECT_EQ(solid->GetMaterial()->GetName(), QStringLiteral("ПВХ ") + FTag);
  // Clearing the id must also drop the remembered material, not just the text.
  solid->SetBaseMaterialID(QString());
  EXPECT_EQ(solid->GetMaterial(), nullptr);

  // a refresh of the catalogue reads the materials anew too
  const uint64_t loaded = table->MaterialTable()->LoadGeneration();
  table->Refresh();
  EXPECT_NE(table->MaterialTable()->LoadGeneration(), loaded);
  EXPECT_TRUE(table->MaterialTable()->IsActive());
}

TEST_F(CombustibleCatalogueServerTest, RowOfAnOlderViewHasNoStabilisationTimeAndNoMaterial) {
  TkvQuery query(nullptr, FConnection.get());
  const QString id = NewId();
  // The select stands in for a row of the older view: it has no t_st and no id_base_mat_cs column
  // at all. The casts give the literals the column types of a real row.
  query.ExecSQL(QStringLiteral("SELECT '%1'::uuid AS id, 'Старая' AS name, 'Без новых столбцов' AS description, "
                               "1e6::float8 AS q, NULL::float8 AS lin_speed, 0.01::float8 AS psi_ud, 50::float8 AS dm, "
                               "1::float8 AS l_o2, 0.1::float8 AS l_co, 1.5::float8 AS l_co2, 0::float8 AS l_hcl")
                    .arg(id));
  TkvCombustibleSubstance s;
  // Both fields are filled beforehand, so finding them empty afterwards proves that loading clears
  // what the row lacks instead of keeping old values.
  s.TSt = 5.0;
  s.SetBaseMaterialID(FWood);
  s.LoadFrom(&query);
  EXPECT_EQ(s.GetID(), id);
  EXPECT_EQ(s.GetName(), QStringLiteral("Старая"));
  EXPECT_EQ(s.Q, kvDouble(1e6));
  EXPECT_TRUE(s.LinSpeed.IsNull());
  // An unknown speed is not the liquid's -1, so the load counts as a solid.
  EXPECT_FALSE(s.IsLiquid());
  EXPECT_TRUE(s.TSt.IsNull());
  EXPECT_TRUE(s.GetBaseMaterialID().isEmpty());
  // Loading ends in the unmodified state, although the fields were set by hand just before.
  EXPECT_FALSE(s.HasState(TkvDBItem::isModified));
}

TEST_F(CombustibleCatalogueServerTest, CatalogueViewKeepsTheOlderColumnsInPlace) {
  // The columns are listed by position, so a moved one fails like a missing one. The first twelve
  // are the older ones and the two newer stand at the end, the one place where PostgreSQL lets a
  // replaced view gain columns.
  EXPECT_EQ(SqlText(QStringLiteral("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                                   "information_schema.columns WHERE table_schema = 'sh_computing' AND "
                                   "table_name = 'vw_combustible_substance_c'")),
            QStringLiteral("id,name,q,lin_speed,psi_ud,dm,l_o2,l_co,l_co2,l_hcl,description,write,id_base_mat_cs,t_st"));
}

}  // namespace combustiblecatalogue_server_test
