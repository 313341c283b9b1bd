#pragma once

// The field-model benches' user on the test server: his session bound to the program's
// connection, the calculations made for him, and all of it removed at the end.

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUuid>

#include <memory>
#include <string>
#include <vector>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_map.h"
#include "kv_bench_pg.h"

namespace kvbench {

// The console application the drawings need, made once for the program.
inline void EnsureFieldApp(const char* name) {
  static std::string program;
  static int argc = 1;
  static char* argv[] = {nullptr, nullptr};
  static const bool once = [name] {
    program = name;
    argv[0] = program.data();
    new QCoreApplication(argc, argv);
    InstallAppFontManager(new TkvFontManager());
    KvgRegisterEngineClasses();
    return true;
  }();
  (void)once;
}

struct TkvBenchFieldServer {
  PGconn* Owner = nullptr;
  QString User;
  std::vector<QString> Calcs;
  std::unique_ptr<TkvConnection> Connection;
  // the calculation's tables in sh_computing_field that its rows are removed from
  std::vector<const char*> Tables;

  // The user bound to a new connection; false without a test server.
  bool Connect(const char* program, const char* application) {
    Owner = ConnectTestServer(qEnvironmentVariable("KV_TEST_PGOWNER"), qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD"));
    PGconn* plain = ConnectTestServer();
    if (!Owner || !plain) {
      if (plain) PQfinish(plain);
      return false;
    }
    User = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString bind = BindUserSql(User);
    const QRegularExpressionMatch key = QRegularExpression(QStringLiteral("oper_session_key', '([^']+)'")).match(bind);
    const bool made = !bind.isEmpty() && key.hasMatch() && ExecSql(plain, bind);
    PQfinish(plain);
    if (!made) return false;
    EnsureFieldApp(program);
    KvApplication()->SetUserId(User);
    Connection = std::make_unique<TkvConnection>();
    SetTestServer(*Connection);
    Connection->SetApplicationName(QString::fromLatin1(application));
    Connection->SetSessionUser(User, key.captured(1));
    return true;
  }

  // A new calculation's file entry, owned by the user.
  QString NewCalc() {
    const QString calc = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TkvQuery query(nullptr, Connection.get());
    query.ExecSQL(QStringLiteral("SELECT sh_computing.fn_kv_calc_file_save('%1', '127.0.0.1', '%2', NULL, 'bench', 3);")
                      .arg(User, calc));
    Calcs.push_back(calc);
    return calc;
  }

  // An empty model of the calculation on the connection, drawn at 1:1.
  template <class TModel>
  std::unique_ptr<TModel> NewModel(const QString& calc) {
    auto model = std::make_unique<TModel>();
    model->SetConnection(Connection.get());
    model->SetID(calc);
    model->SetVersion(1);
    model->SetDrawingScale(1.0);
    return model;
  }

  ~TkvBenchFieldServer() {
    Connection.reset();
    if (!Owner) return;
    for (const QString& calc : Calcs) {
      for (const char* table : Tables)
        ExecSql(Owner, QStringLiteral("DELETE FROM sh_computing_field.%1 WHERE id_calc = '%2'")
                           .arg(QLatin1String(table), calc));
      ExecSql(Owner, QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(calc));
    }
    ExecSql(Owner, QStringLiteral("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '%1'").arg(User));
    PQfinish(Owner);
  }
};

}  // namespace kvbench
