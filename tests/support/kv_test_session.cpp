/*
 * Gives TkvConnection a callback that records a session key for a user id, installed by
 * initialising a file-level constant, so tests need no set-up call.
 */
#include "support/kv_test_session.h"

#include "db/kv_connection.h"
#include "support/kv_db_fixture.h"

namespace kvtest {

void InstallSessionKeySource() {
  TkvConnection::SetSessionKeySource(
      [](const QString& userId) { return QString::fromStdString(RecordSessionKey(userId.toStdString())); });
}

void RemoveSessionKeySource() { TkvConnection::SetSessionKeySource(nullptr); }

}  // namespace kvtest

namespace {
const bool installed = [] {
  kvtest::InstallSessionKeySource();
  return true;
}();
}  // namespace
