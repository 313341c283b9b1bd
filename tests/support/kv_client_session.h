#pragma once
// A raw session of the client role, as anyone holding the program's shipped password can
// open one: it runs any statement, binds to a user only through a recorded key, and keeps
// every notice the server sent it.

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "support/kv_db_fixture.h"

namespace kvtest {

class TClientSession {
public:
  explicit TClientSession(const DbParams& params) : FConn(PQconnectdb(params.ConnInfo().c_str())) {
    PQsetNoticeProcessor(FConn, &TClientSession::Keep, this);
  }
  ~TClientSession() { PQfinish(FConn); }
  TClientSession(const TClientSession&) = delete;
  TClientSession& operator=(const TClientSession&) = delete;

  bool Ok() const { return PQstatus(FConn) == CONNECTION_OK; }
  PGconn* Conn() const { return FConn; }

  // The first value of the last statement; on an error "!" + SQLSTATE + the message.
  std::string Exec(const std::string& sql) {
    PGresult* res = PQexec(FConn, sql.c_str());
    std::string out;
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      out = std::string("!") + (state ? state : "?") + " " + PQresultErrorMessage(res);
    } else if (st == PGRES_TUPLES_OK && PQntuples(res) > 0 && PQnfields(res) > 0 && !PQgetisnull(res, 0, 0)) {
      out = PQgetvalue(res, 0, 0);
    }
    PQclear(res);
    return out;
  }

  std::vector<std::string> Notices;

private:
  static void Keep(void* self, const char* message) {
    static_cast<TClientSession*>(self)->Notices.emplace_back(message);
  }

  PGconn* FConn;
};

}  // namespace kvtest
