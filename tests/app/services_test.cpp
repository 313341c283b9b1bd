// The program's services are made for the application object and follow its login.

#include "app/services/kv_appservices.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "calc/kv_calccollection.h"
#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"

namespace {

TEST(ProgramServices, ConnectionGetsCacheVariablesAndErrorTexts) {
  const QString cwd = QDir::currentPath();
  QTemporaryDir dir;
  TkvProgramServices services;
  {
    TkvApplication app(nullptr, &services, dir.path());
    ASSERT_NE(app.Connection(), nullptr);
    ASSERT_NE(app.Clusters(), nullptr);
    EXPECT_EQ(app.Connection()->Cache(), app.Cache());
    EXPECT_EQ(app.Connection()->VariableValue(kvsVarClientIP), app.ClientIP());
    app.SetUserId(QStringLiteral("0b5e3c1a-0000-4000-8000-000000000001"));
    EXPECT_EQ(app.Connection()->VariableValue(kvsVarUserId), app.UserId());
    EXPECT_EQ(app.Connection()->MapErrorText(QStringLiteral("ERROR:  USER_NOT_EXISTS at line 3")),
              QStringLiteral("Пользователь не зарегистрирован"));
    EXPECT_EQ(app.Connection()->MapErrorText(QStringLiteral("plain failure")), QStringLiteral("plain failure"));
    ASSERT_NE(KvLog(), nullptr);
    EXPECT_EQ(KvLog()->Connection(), app.Connection());
    ASSERT_NE(app.Calculations(), nullptr);
    EXPECT_EQ(app.Calculations()->Connection(), app.Connection());
    EXPECT_EQ(app.Calculations()->Cache(), app.Cache());
  }
  QDir::setCurrent(cwd);
}

}  // namespace
