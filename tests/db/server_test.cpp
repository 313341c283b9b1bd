// The stand-in server is set up the way the client expects it.

#include "support/kv_db_fixture.h"

namespace {

// Sends SQL through Scalar and compares the text that comes back: first session settings,
// variables and schemas, then the stamp of a table. The stamp test depends on its order, as each
// reading is compared with the one before.
class ServerSetupTest : public kvtest::DbTest {};

TEST_F(ServerSetupTest, SessionSettingsMatchTheClient) {
  EXPECT_EQ(Scalar("SHOW server_encoding"), "UTF8");
  EXPECT_EQ(Scalar("SHOW DateStyle"), "ISO, DMY");
  EXPECT_EQ(Scalar("SHOW standard_conforming_strings"), "on");
  // Day-first input needs the DMY half of DateStyle: under MDY, 31 would be read as a month and
  // the cast would fail. The ISO half gives the year-first output.
  EXPECT_EQ(Scalar("SELECT '31.12.2020'::date::text"), "2020-12-31");
}

TEST_F(ServerSetupTest, SessionVariablesReadBackThroughCurrentSetting) {
  Scalar("SET var.oper_id_user = '42'");
  EXPECT_EQ(Scalar("SELECT current_setting('var.oper_id_user', true)"), "42");
  // With true as second argument an unset variable yields NULL instead of an error, and coalesce
  // makes that NULL visible as text.
  EXPECT_EQ(Scalar("SELECT coalesce(current_setting('var.not_set', true), '<null>')"), "<null>");
}

TEST_F(ServerSetupTest, SchemasAreLoaded) {
  EXPECT_EQ(Scalar("SELECT count(*) FROM pg_namespace WHERE nspname IN ('sh_admin','sh_systems','sh_classes','sh_computing')"), "4");
}

}  // namespace

namespace {

class TableStampTest : public kvtest::DbTest {};

TEST_F(TableStampTest, EveryWriteToAStampedTableMovesItsStamp) {
  const std::string schema = OwnSchema("kvt_stamp");
  const std::string table = schema + ".items";
  Scalar("CREATE TABLE " + table + " (id int)");
  const std::string first = Scalar("SELECT sh_classes.fn_sys_mt_date('" + table + "')::text");
  EXPECT_EQ(Scalar("SELECT sh_classes.fn_sys_mt_date('" + table + "')::text"), first);  // unchanged
  Scalar("INSERT INTO " + table + " VALUES (1)");
  const std::string second = Scalar("SELECT sh_classes.fn_sys_mt_date('" + table + "')::text");
  // Both stamps are strings, so this compares them character by character, not as times.
  EXPECT_GT(second, first);
  // The table is empty after this, so a stamp worked out from the remaining rows could not pass
  // the next check.
  Scalar("DELETE FROM " + table);
  EXPECT_GT(Scalar("SELECT sh_classes.fn_sys_mt_date('" + table + "')::text"), second);
  // a name that is no table still gets a stamp
  EXPECT_FALSE(Scalar("SELECT sh_classes.fn_sys_mt_date('no such table!')::text").empty());
}

}  // namespace
