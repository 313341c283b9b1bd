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
    if (FGlobalsTaken) {
      id_user = FSavedUser;
      ip = FSavedIp;
      set_legacy_error_box(FPreviousBox);
    }
    FDb.reset();
    DbTest::TearDown();
  }

  std::unique_ptr<Tj_pg_db> FDb;
  QStringList FBoxes;

private:
  TLegacyErrorBox FPreviousBox;
  QString FSavedUser, FSavedIp;
  bool FGlobalsTaken = false;
};

}  // namespace kvtest
