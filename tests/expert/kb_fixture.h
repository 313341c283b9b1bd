#pragma once
// Knowledge-base tests against the stand-in server: the program's main connection and
// user, a fresh knowledge base per test, and a tag that names every row a test makes
// (the rows are removed afterwards; other tests' rows may be on the server meanwhile).

#include <gtest/gtest.h>

#include <QString>
#include <QUuid>

#include <memory>
#include <string>

#include <unistd.h>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "expert/kv_knowledgebase.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace kbtest {

inline QString NewID() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

class KbTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // its tables keep the connection they were made with: one an earlier test without a
    // server made has none
    FreeKnowledgeBase();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-kb-%1").arg(getpid()));
    FConnection->SetVariable(QStringLiteral("$CLIENT_IP$"), QStringLiteral("127.0.0.1"));
    KvApplication()->SetConnectionService(FConnection.get());
    FSavedUser = KvApplication()->UserId();
    ActAs(User);
    GrantKnowledgeBaseRights(User);
    Tag = QStringLiteral("kbt%1 ").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
  }
  void TearDown() override {
    FreeKnowledgeBase();
    if (FConn) {
      const std::string like = " LIKE '" + Tag.toStdString() + "%'";
      for (const char* table : {"tbl_sys_labels WHERE name", "tbl_environment_variables_c WHERE name",
                                "tbl_environment_functions_c WHERE name", "tbl_questions_c WHERE alg_show",
                                "tbl_knowledge_c WHERE description", "tbl_sys_s_doc WHERE short_name",
                                "tbl_sys_s_report_part_fs WHERE title", "tbl_file_values_c WHERE name"})
        Scalar(std::string("DELETE FROM sh_knowledge_base.") + table + like);
    }
    if (KvApplicationIfExists()) {
      KvApplication()->SetUserId(FSavedUser);
      KvApplication()->SetConnectionService(nullptr);
    }
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  // The program acts for the user from now on: his id in the statements and every handle
  // bound to him, as after his login.
  void ActAs(const QString& user) {
    KvApplication()->SetUserId(user);
    FConnection->SetVariable(QStringLiteral("$USER_ID$"), user);
    FConnection->SetSessionUser(user);
  }
  // A value of the owner's connection as text.
  QString Q(const QString& sql) { return QString::fromStdString(Scalar(sql.toStdString())); }
  // The server lets the user edit the knowledge base as its windows do: the keys of the
  // workspace, the labels, the report structure and the documents. Kept afterwards: tests
  // running side by side share the fixture's user.
  void GrantKnowledgeBaseRights(const QString& user) {
    for (const char* key : KnowledgeBaseKeys)
      Q(QStringLiteral("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) SELECT '%1', '%2' WHERE NOT EXISTS "
                       "(SELECT 1 FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '%1' AND name = '%2') RETURNING 1")
            .arg(user, QLatin1String(key)));
  }
  static constexpr const char* KnowledgeBaseKeys[] = {"FF_EXPERT_SYSTEM_KNOWLEDGE_BASE", "FF_EXPERT_SYSTEM_LABEL",
                                                      "FF_EXPERT_SYSTEM_FSR_REPORT", "FF_EXPERT_SYSTEM_FSR_STRUCTURE"};
  QString T(const QString& name) const { return Tag + name; }

  const QString User = QStringLiteral("de000000-0000-4000-8000-0000000000b7");
  QString Tag;
  std::unique_ptr<TkvConnection> FConnection;

private:
  QString FSavedUser;
};

}  // namespace kbtest
