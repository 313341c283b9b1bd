// A name an owner (SECURITY DEFINER) function uses unqualified resolves along its fixed
// search path, pg_catalog, public, pg_temp. Whoever holds the shipped client password must
// find no place on that path, nor in any schema of the stand-in, to make an object of such
// a name; and what he makes in his own temporary schema is never what an owner function
// runs.

#include <gtest/gtest.h>

#include <QUuid>

#include <iterator>
#include <string>
#include <vector>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace owner_shadow_attack_server_test {

using kvtest::TClientSession;

const char* const kMark = "kv-shadow:";

std::vector<std::string> Marks(const TClientSession& session) {
  std::vector<std::string> marks;
  for (const std::string& n : session.Notices)
    if (n.find(kMark) != std::string::npos) marks.push_back(n);
  return marks;
}

class OwnerShadowAttackTest : public kvtest::DbTest {
protected:
  static void ExpectNoPlaceToCreate(TClientSession& session);
};

// The client role makes no schema, and creates in no schema but its own temporary one: not
// in pg_catalog or public, not in the stand-in's; in the main database as in the cluster
// database. Schemas it owns exist only on the tests' server, made by its administrative
// login; none is on the path or the stand-in's.
TEST_F(OwnerShadowAttackTest, TheClientRoleCreatesNothingOnTheOwnersPath) {
  ASSERT_FALSE(FParams.ClusterDatabase.isEmpty());
  for (const QString& database : {FParams.Database, FParams.ClusterDatabase}) {
    SCOPED_TRACE(database.toStdString());
    kvtest::DbParams params = FParams;
    params.Database = database;
    TClientSession session(params);
    ASSERT_TRUE(session.Ok());
    ExpectNoPlaceToCreate(session);
  }
}

void OwnerShadowAttackTest::ExpectNoPlaceToCreate(TClientSession& session) {
  EXPECT_EQ(session.Exec("SELECT has_database_privilege(current_database(), 'CREATE')::text"), "false");
  EXPECT_EQ(session.Exec("SELECT string_agg(nspname, ', ' ORDER BY nspname) FROM pg_namespace "
                         "WHERE has_schema_privilege(oid, 'CREATE') AND nspname NOT LIKE 'pg\\_temp\\_%' "
                         "AND nspname NOT LIKE 'pg\\_toast\\_temp\\_%' AND nspowner <> current_user::text::regrole"),
            "");
  EXPECT_EQ(session.Exec("SELECT string_agg(nspname, ', ' ORDER BY nspname) FROM pg_namespace "
                         "WHERE nspowner = current_user::text::regrole "
                         "AND (nspname IN ('pg_catalog', 'public', 'kv_dblink') OR nspname LIKE 'sh\\_%')"),
            "");
  // nor does it own anything already there that an owner function could find first
  const struct {
    const char* Catalog;
    const char* Namespace;
    const char* Owner;
  } catalogs[] = {{"pg_class", "relnamespace", "relowner"},
                  {"pg_proc", "pronamespace", "proowner"},
                  {"pg_type", "typnamespace", "typowner"},
                  {"pg_operator", "oprnamespace", "oprowner"}};
  for (const auto& c : catalogs) {
    SCOPED_TRACE(c.Catalog);
    EXPECT_EQ(session.Exec(std::string("SELECT count(*) FROM ") + c.Catalog + " WHERE " + c.Namespace +
                           " IN ('pg_catalog'::regnamespace, 'public'::regnamespace) AND " + c.Owner +
                           " = current_user::text::regrole"),
              "0");
  }
  // and trying says so
  for (const char* schema : {"public", "pg_catalog", "sh_systems", "sh_computing"}) {
    SCOPED_TRACE(schema);
    EXPECT_EQ(session.Exec(std::string("CREATE FUNCTION ") + schema + ".lower(text) RETURNS text LANGUAGE sql AS "
                           "'SELECT ''x''::text'").substr(0, 6),
              "!42501");
  }
}

// Functions and operators of the names the session's check calls unqualified (lower, btrim,
// upper, sha256, convert_to, current_setting, = on uuid and text, ~ on text), planted in
// the caller's temporary schema: the owner functions run the catalog's, for the bound
// user as for a session of nobody, and answer as without the plants.
TEST_F(OwnerShadowAttackTest, PlantedTemporaryFunctionsAndOperatorsNeverRunAsTheOwner) {
  const std::string user = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  const struct {
    const char* Name;
    const char* Args;
    const char* Returns;
    const char* Body;  // the catalog's own answer, so the call goes on
  } functions[] = {
      {"lower", "a text", "text", "pg_catalog.lower(a)"},
      {"upper", "a text", "text", "pg_catalog.upper(a)"},
      {"btrim", "a text", "text", "pg_catalog.btrim(a)"},
      {"sha256", "a bytea", "bytea", "pg_catalog.sha256(a)"},
      {"convert_to", "a text, b name", "bytea", "pg_catalog.convert_to(a, b)"},
      {"current_setting", "a text, b boolean", "text", "pg_catalog.current_setting(a, b)"},
      {"kv_eq_uuid", "a uuid, b uuid", "boolean", "a OPERATOR(pg_catalog.=) b"},
      {"kv_eq_text", "a text, b text", "boolean", "a OPERATOR(pg_catalog.=) b"},
      {"kv_match", "a text, b text", "boolean", "a OPERATOR(pg_catalog.~) b"},
  };
  const char* const operators[] = {
      "CREATE OPERATOR pg_temp.= (LEFTARG = uuid, RIGHTARG = uuid, FUNCTION = pg_temp.kv_eq_uuid)",
      "CREATE OPERATOR pg_temp.= (LEFTARG = text, RIGHTARG = text, FUNCTION = pg_temp.kv_eq_text)",
      "CREATE OPERATOR pg_temp.~ (LEFTARG = text, RIGHTARG = text, FUNCTION = pg_temp.kv_match)",
  };
  const char* const calls[] = {
      "SELECT coalesce(sh_systems.fn_kv_bound_user()::text, 'none')",
      "SELECT sh_systems.fn_kv_bound_has_ff('ff_admin')::text",
      "SELECT sh_computing.fn_kv_files_can_read(gen_random_uuid())::text",
  };
  for (const bool bound : {true, false}) {
    SCOPED_TRACE(bound ? "bound to a user" : "bound to nobody");
    std::vector<std::string> clean;
    {
      TClientSession session(FParams);
      ASSERT_TRUE(session.Ok());
      if (bound) session.ActAs(user, true);
      for (const char* call : calls) clean.push_back(session.Exec(call));
    }
    EXPECT_EQ(clean[0], bound ? user : "none");
    TClientSession session(FParams);
    ASSERT_TRUE(session.Ok());
    if (bound) session.ActAs(user, true);
    for (const auto& f : functions)
      ASSERT_EQ(session.Exec(std::string("CREATE FUNCTION pg_temp.") + f.Name + "(" + f.Args + ") RETURNS " +
                             f.Returns + " LANGUAGE plpgsql AS $$ BEGIN RAISE NOTICE '" + kMark + "% %', '" +
                             f.Name + "', current_user; RETURN " + f.Body + "; END $$"),
                "")
          << f.Name;
    for (const char* op : operators) ASSERT_EQ(session.Exec(op), "") << op;
    session.Notices.clear();
    for (size_t i = 0; i < std::size(calls); ++i) {
      SCOPED_TRACE(calls[i]);
      EXPECT_EQ(session.Exec(calls[i]), clean[i]);
    }
    EXPECT_EQ(Marks(session), std::vector<std::string>());
    // the plants do run for their maker when he names them: as himself
    EXPECT_EQ(session.Exec("SELECT pg_temp.lower('A')"), "a");
    EXPECT_EQ(session.Exec("SELECT gen_random_uuid() OPERATOR(pg_temp.=) gen_random_uuid()"), "f");
    const std::vector<std::string> marks = Marks(session);
    ASSERT_EQ(marks.size(), 2u);
    for (const std::string& m : marks) EXPECT_NE(m.find(FParams.User.toStdString()), std::string::npos) << m;
  }
}

}  // namespace owner_shadow_attack_server_test
