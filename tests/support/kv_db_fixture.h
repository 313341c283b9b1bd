#pragma once
// Fixture for tests against the stand-in server that ./test.sh starts. The server is
// found through KV_TEST_PGHOST, KV_TEST_PGPORT, KV_TEST_PGDATABASE, KV_TEST_PGUSER and
// KV_TEST_PGPASSWORD (KV_TEST_PGDATABASE2: a second database of the same schemas that
// stands in for a cluster database). Without them a test skips, except under CI=true,
// where it fails. The program under test connects as the client role (KV_TEST_PGUSER),
// which may use only what the program calls; fixtures are the server's own business and
// go through the schema's owner (KV_TEST_PGOWNER, KV_TEST_PGOWNERPASSWORD). Roles and the
// tests' own schemas are made through the test server's administrative login
// (KV_TEST_PGADMIN, KV_TEST_PGADMINPASSWORD; scripts/server.sh with KV_TEST_SERVER=1): the
// owner may make no role and is not the client role.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QString>

#include <string>
#include <vector>

namespace kvtest {

struct DbParams {
  QString Host, Port, Database, User, Password;
  QString ClusterDatabase;
  bool Valid() const { return !Host.isEmpty() && !Port.isEmpty() && !Database.isEmpty(); }
  // libpq connection string in the program's key order.
  std::string ConnInfo() const;
  // The same server as the schema's owner (unchanged when no owner is known).
  DbParams AsOwner() const;
  // The same server through the test server's administrative login (no user when none).
  DbParams AsAdmin() const;
};

DbParams TestDbParams();

// A session key recorded for the user through the schema's owner, as his login would
// record one; the test's client-role sessions present it to act for him.
std::string RecordSessionKey(const std::string& userId);
// The statement that makes a raw client-role session act for the user: his id and a key
// recorded for him (an empty id: for nobody).
std::string BindSessionSQL(const std::string& userId);

class DbTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one statement on the raw connection and returns its first value ("" when none);
  // a failure fails the test.
  std::string Scalar(const std::string& sql);
  // Scalar through the administrative login (roles, the tests' own schemas, the client
  // role's backends).
  std::string AdminScalar(const std::string& sql);
  // A schema of the test's own (prefix + process id), made anew now and dropped in TearDown;
  // it belongs to the client role, the raw connection may make objects there, and whatever
  // it makes there the client role may use.
  std::string OwnSchema(const std::string& prefix);
  // Makes the raw client-role session act for the user (BindSessionSQL); fails the test
  // on error.
  void BindSession(PGconn* conn, const std::string& userId);
  // A new raw session of the client role acting for the user as after his login (an empty
  // id: for nobody); the caller finishes it.
  PGconn* ClientSession(const std::string& userId);

  DbParams FParams;  // the client role's
  PGconn* FConn = nullptr;  // the schema owner's: fixtures

private:
  std::string Exec(PGconn* conn, const std::string& sql);

  PGconn* FAdmin = nullptr;  // opened on first use
  std::vector<std::string> FOwnSchemas;
};

}  // namespace kvtest
