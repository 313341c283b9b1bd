// The login's filling of the user's access flags from the stand-in server's view and
// file-type function (TkvUserAccess::LoadFromServer).

#include <unistd.h>

#include <QUuid>
#include <memory>

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace {

// Each test stores feature keys and file-type permissions for two freshly made user ids, loads
// them into a TkvUserAccess and checks its keys, flags and permitted types. Grant and Permit write
// rows through the base fixture, while the load reads through FConnection, which is made anew for
// each test. FillAccess binds that connection to the user first, because the server answers for
// the bound user and not just for the id passed to the load.
class UserAccessServerTest : public kvtest::DbTest {
 protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A return inside the base SetUp leaves only that function, so without this check the rest
    // would run after a skip or a failure.
    if (IsSkipped() || HasFatalFailure()) return;
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-useraccess-%1").arg(getpid()));
    FUser = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FOther = QUuid::createUuid().toString(QUuid::WithoutBraces);
  }
  void TearDown() override {
    if (FConn && !FUser.isEmpty()) {
      const std::string users = "('" + FUser.toStdString() + "','" + FOther.toStdString() + "')";
      Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user IN " + users);
      Scalar("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user IN " + users);
    }
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }

  void Grant(const QString& user, const char* key) {
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + user.toStdString() + "', '" +
           key + "')");
  }
  void Permit(const QString& user, const char* type, bool write) {
    Scalar("INSERT INTO sh_computing.tbl_sys_file_type_access (id_user, name_file_type, write) VALUES ('" +
           user.toStdString() + "', '" + type + "', " + (write ? "true" : "false") + ")");
  }

  // As the login does: the connection bound to the user, then his access read.
  void FillAccess(TkvUserAccess& access, const QString& user) {
    FConnection->SetSessionUser(user);
    // A failed ASSERT leaves only this helper; the calling test goes on with whatever access then
    // holds.
    ASSERT_TRUE(access.LoadFromServer(FConnection.get(), user));
  }

  std::unique_ptr<TkvConnection> FConnection;
  QString FUser, FOther;
};

TEST_F(UserAccessServerTest, KeysAndFileTypesOfTheLoggedInUserOnly) {
  Grant(FUser, "FF_QUEUE_FILES");
  Grant(FUser, "FF_INDUSTRIAL_ACCIDENT_UNDERLAYER");
  Grant(FOther, "FF_CGE_EDIT");
  Permit(FUser, "TF_FOLDER", true);
  Permit(FUser, "TF_CALC_FIELD", true);
  Permit(FUser, "TF_CALC_FDS", false);
  Permit(FOther, "TF_CALC_NET", true);

  TkvUserAccess access;
  FillAccess(access, FUser);
  // A sorted copy keeps the comparison independent of the order in which the keys were loaded.
  QStringList keys = access.FeatureKeys;
  keys.sort();
  EXPECT_EQ(keys, (QStringList{QStringLiteral("FF_INDUSTRIAL_ACCIDENT_UNDERLAYER"), QStringLiteral("FF_QUEUE_FILES")}));
  EXPECT_TRUE(access.QueueFiles);
  EXPECT_TRUE(access.IaUnderlayer && access.IaUnderlayerInsert);
  EXPECT_FALSE(access.CgeEdit);
  // Of the four stored rows only TF_FOLDER and TF_CALC_FIELD count: TF_CALC_FDS has write false
  // and TF_CALC_NET belongs to the other user. Going through the whole enum also catches a type
  // permitted without a row.
  for (int t = 0; t < TkvUserAccess::ftCount; ++t) {
    const auto type = static_cast<TkvUserAccess::TFileType>(t);
    EXPECT_EQ(access.FileTypePermitted(type), type == TkvUserAccess::ftFolder || type == TkvUserAccess::ftCalcField)
        << TkvUserAccess::FileTypeName(type).toStdString();
  }

  // The next login on the same connection sees its own keys only.
  FillAccess(access, FOther);
  EXPECT_EQ(access.FeatureKeys, QStringList{QStringLiteral("FF_CGE_EDIT")});
  EXPECT_TRUE(access.CgeEdit);
  EXPECT_FALSE(access.QueueFiles);
  EXPECT_TRUE(access.FileTypePermitted(TkvUserAccess::ftCalcNet));
  EXPECT_FALSE(access.FileTypePermitted(TkvUserAccess::ftFolder));

  // naming another user gets none of his keys and no file types: the server answers the
  // user the session is bound to
  EXPECT_THROW(access.LoadFromServer(FConnection.get(), FUser), Exception);
  // The object still held FF_CGE_EDIT from the load before, so the empty list shows that a load
  // that throws drops the old keys too.
  EXPECT_TRUE(access.FeatureKeys.isEmpty());
  EXPECT_FALSE(access.FileTypePermitted(TkvUserAccess::ftCalcField));
}

TEST_F(UserAccessServerTest, FailedLoadLeavesNothingOfThePreviousUser) {
  Grant(FUser, "FF_QUEUE_FILES");
  Permit(FUser, "TF_CALC_FIELD", true);
  TkvUserAccess access;
  FillAccess(access, FUser);
  ASSERT_TRUE(access.QueueFiles && access.FileTypePermitted(TkvUserAccess::ftCalcField));

  // the key view takes any text, the file-type function only a uuid
  EXPECT_THROW(access.LoadFromServer(FConnection.get(), QStringLiteral("no-such-user")), Exception);
  EXPECT_FALSE(access.HasKey(QStringLiteral("FF_QUEUE_FILES")));
  EXPECT_FALSE(access.QueueFiles);
  for (int t = 0; t < TkvUserAccess::ftCount; ++t)
    EXPECT_FALSE(access.FileTypePermitted(static_cast<TkvUserAccess::TFileType>(t)));

  // nobody logged in: nothing is asked and nothing is granted
  FillAccess(access, FUser);
  // FillAccess expects true here as well: an empty user is a successful load that clears what was
  // held, not an error.
  FillAccess(access, QString());
  EXPECT_TRUE(access.FeatureKeys.isEmpty());
  EXPECT_FALSE(access.QueueFiles || access.FileTypePermitted(TkvUserAccess::ftCalcField));
}

TEST_F(UserAccessServerTest, EveryFileTypeTheServerKnowsHasAClientName) {
  FConnection->SetSessionUser(FUser);
  TkvQuery query(nullptr, FConnection.get());
  // PostgreSQL wants the column list after AS because the function returns plain records; the list
  // has to match the columns the function really gives.
  ASSERT_TRUE(query.ExecSQL(QStringLiteral(
      "SELECT name_file_type, title FROM sh_computing.fn_sys_file_types_s('%1', 'FF_FILES', NULL) AS tf( id uuid, "
      "name_file_type text, id_type_ff bigint, name_type_ff text, swf text, class_obj text, title text, ref_help text, "
      "tool_tip text, hotkey text, icon text, write boolean, sort bigint) ORDER BY sort;").arg(FUser)));
  TkvUserAccess access;
  int rows = 0;
  while (!query.Eof()) {
    EXPECT_TRUE(access.SetFileTypeByName(query.GetString(QStringLiteral("name_file_type"))));
    EXPECT_FALSE(query.GetString(QStringLiteral("title")).isEmpty());
    ++rows;
    query.Next();
  }
  // The loop finds server names the client lacks, the count finds client types the server does not
  // list. No permission is stored for this user, so types he may not write must be listed too.
  EXPECT_EQ(rows, TkvUserAccess::ftCount);
}

}  // namespace
