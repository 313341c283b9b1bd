#pragma once
// What a login sets in the program, for the menu tests: the older units' database, login
// and user, the application's connection (bound to the user), user and online state, and
// an answerer that records the message boxes. Everything is put back when the session ends.

#include <QString>
#include <QStringList>

#include <utility>

#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "support/kv_test_messages.h"

class TkvConnection;

namespace kvtest {

class TLoginSession {
public:
  TLoginSession(const QString& userId, const QString& userLogin, TkvConnection* connection, bool admin,
                QStringList& errors, QStringList& infos, QStringList& questions, bool& answerYes)
      : FDb(pg_db),
        FLogin(std::exchange(login, userLogin)),
        FUserId(KvCurrentUserId()),
        FOnline(KvApplication()->Online()),
        FAdmin(KvApplication()->IsAdmin()) {
    id_user = userId;
    KvApplication()->SetConnected(true);
    if (admin) KvApplication()->SetIsAdmin(true);
    KvApplication()->SetUserId(userId);
    KvApplication()->SetConnectionService(connection);
    // the server acts only for the user his login bound the session to
    if (connection) connection->SetSessionUser(userId);
    FAnswerer = SetKvMessageAnswerer(RecordingAnswerer(errors, infos, questions, answerYes));
  }
  ~TLoginSession() {
    SetKvMessageAnswerer(FAnswerer);
    KvApplication()->SetConnectionService(nullptr);
    KvApplication()->SetConnected(FOnline);
    KvApplication()->SetIsAdmin(FAdmin);
    KvApplication()->SetUserId(FUserId);
    pg_db = FDb;
    login = FLogin;
  }
  TLoginSession(const TLoginSession&) = delete;
  TLoginSession& operator=(const TLoginSession&) = delete;

private:
  Tj_pg_db* FDb;
  QString FLogin, FUserId;
  bool FOnline, FAdmin;
  TkvMessageAnswerer FAnswerer;
};

}  // namespace kvtest
