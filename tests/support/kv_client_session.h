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

  // Names the user on the session: as after his login (a key recorded for him), or only
  // claimed, as anyone holding the shipped password can.
  void ActAs(const std::string& userId, bool loggedIn) {
    Exec(loggedIn ? BindSessionSQL(userId) : "SELECT set_config('var.oper_id_user', '" + userId + "', false)");
  }

  std::vector<std::string> Notices;

private:
  static void Keep(void* self, const char* message) {
    static_cast<TClientSession*>(self)->Notices.emplace_back(message);
  }

  PGconn* FConn;
};

// A write that needs a right, tried from three sessions: one that only claims a user who
// holds it, one bound to a user without it, one bound to a user with it.
enum class TRightSession { Unbound, WithoutTheRight, WithTheRight };

// What each must get: the first SESSION_USER_DENIED and the second deniedCode, neither
// writing its row; the third no error and its row. `written` counts the row afterwards.
inline void ExpectRightVerdict(TRightSession kind, const std::string& answer, const std::string& written,
                               const char* deniedCode) {
  switch (kind) {
    case TRightSession::Unbound:
      EXPECT_NE(answer.find("SESSION_USER_DENIED"), std::string::npos) << answer;
      EXPECT_EQ(written, "0");
      break;
    case TRightSession::WithoutTheRight:
      EXPECT_NE(answer.find(deniedCode), std::string::npos) << answer;
      EXPECT_EQ(written, "0");
      break;
    case TRightSession::WithTheRight:
      EXPECT_EQ(answer.rfind('!', 0), std::string::npos) << answer;
      EXPECT_EQ(written, "1");
      break;
  }
}

}  // namespace kvtest
