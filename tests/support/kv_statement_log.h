#pragma once
// The statements the current thread sends through the program's connections while the
// log lives (for tests that check what reached the server, or that nothing did).

#include <QStringList>

#include "db/kv_connection.h"

namespace kvtest {

class StatementLog {
public:
  StatementLog() {
    FPrevious = TkvConnection::SetThreadLogQuery([this](TkvCustomQuery*, const QString& sql) { Sql << sql; });
  }
  ~StatementLog() { TkvConnection::SetThreadLogQuery(FPrevious); }
  StatementLog(const StatementLog&) = delete;
  StatementLog& operator=(const StatementLog&) = delete;

  QStringList Sql;

private:
  TkvConnection::TkvQueryLog FPrevious;
};

}  // namespace kvtest
