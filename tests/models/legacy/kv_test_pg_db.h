#pragma once
// The older units' database object pointed at the test server: one attempt per statement.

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

}  // namespace kvtest
