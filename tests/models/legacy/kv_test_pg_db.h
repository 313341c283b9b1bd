#pragma once
// The older units' database object pointed at the test server: one attempt per statement.

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <utility>

#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "support/kv_db_fixture.h"

namespace kvtest {

inline void PointAtTestServer(Tj_pg_db* db, const DbParams& params) {
  db->set_host(params.Host);
  db->set_dbname(params.Database);
  db->set_user(params.User);
  db->set_password(params.Password);
  db->set_port(params.Port);
  db->set_retry(false);
}

// The older units' database object acts for the user as after his login: every
// connection it opens presents a key recorded for him (BindSessionSQL).
inline void BindLegacyDb(Tj_pg_db* db, const QString& userId) {
  db->set_startup_sql(QString::fromStdString(BindSessionSQL(userId.toStdString())));
}

// The server lets the user add, change and delete loads of the older catalogue.
inline const char* const kCombustibleKeys[] = {"FF_RET_IMODEL_COMB_SUBSTANCE_INSERT",
                                               "FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE",
                                               "FF_RET_IMODEL_COMB_SUBSTANCE_DELETE"};

// A test with the older units' database object on the test server, its error boxes
// collected, and a user id of its own and a local address in the globals; the globals
// and the box handler are given back afterwards.
class LegacyDbTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FPreviousBox = set_legacy_error_box([this](const QString& text) { FBoxes << text; });
    FDb = std::make_unique<Tj_pg_db>();
    PointAtTestServer(FDb.get(), FParams);
    FSavedUser = std::exchange(id_user, QUuid::createUuid().toString(QUuid::WithoutBraces));
    FSavedIp = std::exchange(ip, QStringLiteral("127.0.0.1"));
    FGlobalsTaken = true;
  }
  void TearDown() override {
    if (FConn && !FEditor.isEmpty())
      Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + FEditor.toStdString() + "'");
    if (FGlobalsTaken) {
      id_user = FSavedUser;
      ip = FSavedIp;
      set_legacy_error_box(FPreviousBox);
    }
    FDb.reset();
    DbTest::TearDown();
  }

  // The object acts for the test's user, who holds the catalogue's rights (dropped with
  // the test).
  void ActAsCatalogueEditor() {
    FEditor = id_user;
    BindLegacyDb(FDb.get(), FEditor);
    for (const char* key : kCombustibleKeys)
      Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + FEditor.toStdString() + "', '" +
             key + "')");
  }

  std::unique_ptr<Tj_pg_db> FDb;
  QStringList FBoxes;

private:
  TLegacyErrorBox FPreviousBox;
  QString FSavedUser, FSavedIp;
  bool FGlobalsTaken = false;
  QString FEditor;  // the user given the catalogue's rights (tests change id_user)
};

}  // namespace kvtest
