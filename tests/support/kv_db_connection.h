#pragma once
// A program connection to the test server (for tests that link the database layer).

#include <QString>

#include <cstdint>
#include <memory>

#include "db/kv_connection.h"
#include "support/kv_db_fixture.h"

namespace kvtest {

inline std::unique_ptr<TkvConnection> MakeTestConnection(const DbParams& params, const QString& applicationName) {
  auto c = std::make_unique<TkvConnection>();
  c->SetApplicationName(applicationName);
  c->SetHost(params.Host);
  c->SetPort(static_cast<uint16_t>(params.Port.toInt()));
  c->SetDataBase(params.Database);
  c->SetUserName(params.User);
  c->SetPassword(params.Password);
  return c;
}

}  // namespace kvtest
