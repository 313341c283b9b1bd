// The program's services are made for the application object and follow its login.

#include "app/services/kv_appservices.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "calc/kv_calccollection.h"
#include "core/kv_appparams.h"
#include "core/kv_cache.h"
#include "core/kv_filetypes.h"
#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_http.h"
#include "db/kv_useraccess.h"
#include "ui/data/kv_useroptiontable.h"

namespace {

// Logs a user in and out by way of SetUserId and checks after each step what the connection, the
// rights and the log see. An empty id is the logout.
TEST(ProgramServices, ConnectionGetsCacheVariablesAndErrorTexts) {
  // The current folder belongs to the whole process, so it is remembered here and set back at the
  // end, before the temporary folder is removed.
  const QString cwd = QDir::currentPath();
  QTemporaryDir dir;
  // Declared outside the inner block, so the services object outlives the application object that
  // was given its address.
  TkvProgramServices services;
  {
    TkvApplication app(nullptr, &services, dir.path());
    ASSERT_NE(app.Connection(), nullptr);
    ASSERT_NE(app.Clusters(), nullptr);
    EXPECT_EQ(app.Connection()->Cache(), app.Cache());
    EXPECT_EQ(app.Connection()->VariableValue(kvsVarClientIP), app.ClientIP());
    ASSERT_NE(app.UserAccess(), nullptr);
    // A key, the flags and a file type are filled before the login, so that the checks after it
    // have something to lose.
    app.UserAccess()->AddKey(QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE"));
    app.UserAccess()->UpdateFlags();
    app.UserAccess()->FileTypes[0] = true;
    app.SetUserId(QStringLiteral("0b5e3c1a-0000-4000-8000-000000000001"));
    EXPECT_EQ(app.Connection()->VariableValue(kvsVarUserId), app.UserId());
    // every handle acts for him, and for nobody after the logout
    EXPECT_EQ(app.Connection()->SessionUser(), app.UserId());
    // the previous user's rights are gone with him
    EXPECT_FALSE(app.UserAccess()->HasKey(QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE")));
    EXPECT_FALSE(app.UserAccess()->IaCombSubstance);
    EXPECT_FALSE(app.UserAccess()->FileTypes[0]);
    // The code is found inside a longer server message and the whole message gives way to the
    // user's text. A message without a known code comes back unchanged.
    EXPECT_EQ(app.Connection()->MapErrorText(QStringLiteral("ERROR:  USER_NOT_EXISTS at line 3")),
              QStringLiteral("Пользователь не зарегистрирован"));
    EXPECT_EQ(app.Connection()->MapErrorText(QStringLiteral("plain failure")), QStringLiteral("plain failure"));
    ASSERT_NE(KvLog(), nullptr);
    EXPECT_EQ(KvLog()->Connection(), app.Connection());
    ASSERT_NE(app.Calculations(), nullptr);
    EXPECT_EQ(app.Calculations()->Connection(), app.Connection());
    EXPECT_EQ(app.Calculations()->Cache(), app.Cache());
    app.SetUserId(QString());
    EXPECT_TRUE(app.Connection()->SessionUser().isEmpty());
  }
  QDir::setCurrent(cwd);
}

// Every slot of the application object is filled, and each service is freed with it in
// the reverse order of its making.
TEST(ProgramServices, EveryServiceMadeAndFreedLastMadeFirst) {
  // The application object lives only in the inner block. Its end frees the services, and the list
  // declared before it is read afterwards.
  const QString cwd = QDir::currentPath();
  QTemporaryDir dir;
  TkvProgramServices services;
  QStringList freed;
  {
    TkvApplication app(nullptr, &services, dir.path());
    // The table is in the order of making, which the expected list at the end reverses name by
    // name.
    const std::pair<const char*, QObject*> held[] = {
        {"params", app.Params()},
        {"clusters", app.Clusters()},
        {"cache", app.Cache()},
        {"connection", app.Connection()},
        {"calculations", app.Calculations()},
        {"user options", app.UserOptions()},
        {"user access", app.UserAccess()},
        {"download master", app.DownloadMaster()},
        {"file table", app.GetFileTable()},
    };
    for (const auto& [name, service] : held) {
      ASSERT_NE(service, nullptr) << name;
      // The signal comes from the destructor of QObject and the lambda runs at once, so the list
      // grows in the order of the deletions. The name is captured by value because the loop
      // variable is gone by then.
      QObject::connect(service, &QObject::destroyed, [&freed, name = QString::fromLatin1(name)] { freed.append(name); });
    }
    EXPECT_NE(app.FileTypes(), nullptr);
    // Asking twice must give one object, or the table watched above would not be the one in use.
    EXPECT_EQ(app.GetFileTable(), app.GetFileTable());
    EXPECT_EQ(app.UserOptions()->OperConnection(), app.Connection());
    // nobody is logged in yet
    EXPECT_TRUE(app.UserAccess()->FeatureKeys.isEmpty());
  }
  EXPECT_EQ(freed, (QStringList{QStringLiteral("file table"), QStringLiteral("download master"),
                                QStringLiteral("user access"), QStringLiteral("user options"),
                                QStringLiteral("calculations"), QStringLiteral("connection"), QStringLiteral("cache"),
                                QStringLiteral("clusters"), QStringLiteral("params")}));
  QDir::setCurrent(cwd);
}

}  // namespace
