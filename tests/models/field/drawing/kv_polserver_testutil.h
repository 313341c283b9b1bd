#pragma once
// A field-model calculation's file entry of its own on the stand-in: an owner with a
// session and a handle acting for him. The rows of the tables named go when the test ends.

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvpoltest {

inline std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

class PolCalcFileServer : public kvtest::DbTest {
protected:
  // tables: of sh_computing_field, emptied of the calculation's rows at the end. With
  // calcSession the handle's session also names the calculation, the owner and his address,
  // as the tables' own statements expect outside the model's save.
  explicit PolCalcFileServer(std::vector<const char*> tables, bool calcSession = false)
      : FTables(std::move(tables)), FCalcSession(calcSession) {}

  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FOwner = NewId();
    FKey = kvtest::RecordSessionKey(FOwner);
    FConnection = NewConnection();
    FCalc = NewId();
    std::string sql =
        "SELECT sh_computing.fn_kv_calc_file_save('" + FOwner + "', '127.0.0.1', '" + FCalc + "', NULL, 'Поле', 3)";
    if (FCalcSession)
      sql += ", set_config('var.id_calc', '" + FCalc + "', false), set_config('var.oper_id_user', '" + FOwner +
             "', false), set_config('var.oper_ip', '127.0.0.1', false)";
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QString::fromStdString(sql + ";")));
  }
  void TearDown() override {
    FConnection.reset();
    if (FConn && !FOwner.empty()) {
      for (const char* table : FTables)
        Scalar(std::string("DELETE FROM sh_computing_field.") + table + " WHERE id_calc = '" + FCalc + "'");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner + "'");
    }
    kvtest::DbTest::TearDown();
  }

  // A handle of the client role acting for the owner, as the program's login leaves it.
  std::unique_ptr<TkvConnection> NewConnection() {
    auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-polcalc-%1").arg(getpid()));
    connection->SetSessionUser(QString::fromStdString(FOwner), QString::fromStdString(FKey));
    return connection;
  }
  // The calculation's rows in a table of sh_computing_field (its current state: the saved
  // versions' copies have a tid).
  std::string Count(const char* table) {
    return Scalar(std::string("SELECT count(*) FROM sh_computing_field.") + table + " WHERE id_calc = '" + FCalc +
                  "' AND tid IS NULL");
  }

  std::string FOwner, FKey, FCalc;
  std::unique_ptr<TkvConnection> FConnection;

private:
  std::vector<const char*> FTables;
  bool FCalcSession;
};

}  // namespace kvpoltest
