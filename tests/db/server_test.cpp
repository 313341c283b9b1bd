// The stand-in server is set up the way the client expects it.

#include "support/kv_db_fixture.h"

namespace {

class ServerSetupTest : public kvtest::DbTest {};

TEST_F(ServerSetupTest, SessionSettingsMatchTheClient) {
  EXPECT_EQ(Scalar("SHOW server_encoding"), "UTF8");
  EXPECT_EQ(Scalar("SHOW DateStyle"), "ISO, DMY");
  EXPECT_EQ(Scalar("SHOW standard_conforming_strings"), "on");
  EXPECT_EQ(Scalar("SELECT '31.12.2020'::date::text"), "2020-12-31");
}

TEST_F(ServerSetupTest, SessionVariablesReadBackThroughCurrentSetting) {
  Scalar("SET var.oper_id_user = '42'");
  EXPECT_EQ(Scalar("SELECT current_setting('var.oper_id_user', true)"), "42");
  EXPECT_EQ(Scalar("SELECT coalesce(current_setting('var.not_set', true), '<null>')"), "<null>");
}

TEST_F(ServerSetupTest, SchemasAreLoaded) {
  EXPECT_EQ(Scalar("SELECT count(*) FROM pg_namespace WHERE nspname IN ('sh_admin','sh_systems','sh_classes','sh_computing')"), "4");
}

}  // namespace
