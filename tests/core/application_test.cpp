// The application object: folders, login state, services in order, form placement,
// cursor stack, log file names and the command line.

#include "core/kv_application.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kv_appparams.h"
#include "core/kv_localip.h"

#include <QHostAddress>
#include "core/kv_cache.h"
#include "platform/sysutils.h"

// Stand-ins for services of higher layers; each records when it is freed.
class TkvClusterList {
public:
  explicit TkvClusterList(std::vector<std::string>* log) : FLog(log) {}
  virtual ~TkvClusterList() { FLog->push_back("Clusters"); }
  std::vector<std::string>* FLog;
};
// Makes a class whose destructor pushes its own name, so the order of deletion can be read as a
// list of strings. The classes stay outside the anonymous namespace because the application's
// setters take pointers to types with these global names; inside it they would be different types
// and the calls below would not compile.
#define KV_TRACKED_SERVICE(Type, Name)                                   \
  class Type {                                                           \
  public:                                                                \
    explicit Type(std::vector<std::string>* log) : FLog(log) {}          \
    ~Type() { FLog->push_back(Name); }                                   \
    std::vector<std::string>* FLog;                                      \
  };
KV_TRACKED_SERVICE(TkvConnection, "Connection")
KV_TRACKED_SERVICE(TkvCalcCollection, "Calculations")
KV_TRACKED_SERVICE(TkvUserOptionTable, "UserOptions")
KV_TRACKED_SERVICE(TkvUserAccess, "UserAccess")
KV_TRACKED_SERVICE(TkvDownloadMaster, "DownloadMaster")
KV_TRACKED_SERVICE(TkvDBFileTable, "FileTable")

namespace {

struct TrackingFactory : TkvAppServiceFactory {
  std::vector<std::string> created, freed;
  QString userIdSeen;
  void CreateClusters(TkvApplication& a) override {
    created.push_back("Clusters");
    // Ownership goes to the application through Adopt; the factory keeps no pointer and deletes
    // nothing. The setter then publishes the adopted object as the service.
    a.SetClustersService(a.Adopt(new TkvClusterList(&freed)));
  }
  void CreateConnection(TkvApplication& a) override {
    created.push_back("Connection");
    EXPECT_NE(a.Cache(), nullptr);  // the connection gets the cache reference
    a.SetConnectionService(a.Adopt(new TkvConnection(&freed)));
  }
  void CreateCalculations(TkvApplication& a) override {
    created.push_back("Calculations");
    a.SetCalculationsService(a.Adopt(new TkvCalcCollection(&freed)));
  }
  // This step makes no object, so it leaves an entry in created but none in freed. The address is
  // part of the entry to show that it is already known at this point.
  void SetClientIPVariable(TkvApplication& a) override { created.push_back("ClientIP=" + a.ClientIP().toStdString()); }
  void CreateUserOptions(TkvApplication& a) override {
    created.push_back("UserOptions");
    a.SetUserOptionsService(a.Adopt(new TkvUserOptionTable(&freed)));
  }
  void CreateUserAccess(TkvApplication& a) override {
    created.push_back("UserAccess");
    a.SetUserAccessService(a.Adopt(new TkvUserAccess(&freed)));
  }
  void CreateDownloadMaster(TkvApplication& a) override {
    created.push_back("DownloadMaster");
    a.SetDownloadMasterService(a.Adopt(new TkvDownloadMaster(&freed)));
  }
  void CreateFileTable(TkvApplication& a) override {
    created.push_back("FileTable");
    a.SetFileTableService(a.Adopt(new TkvDBFileTable(&freed)));
  }
  // Reads the id back from the application instead of taking it as an argument, so a call made
  // before the new id is stored would record the old one.
  void UserIdChanged(TkvApplication& a) override { userIdSeen = a.UserId(); }
};

// Gives every test its own program folder inside a temporary directory. The current directory is
// saved and put back because constructing an application moves it to the program folder, which
// would otherwise leak into later tests.
class ApplicationTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FSavedCwd = QDir::currentPath();
    // The closing slash matters: expected paths are built by plain concatenation, such as FFolder
    // + "Data/".
    FFolder = FDir.path() + QStringLiteral("/prog/");
    QDir().mkpath(FFolder);
  }
  // Runs before the members are destroyed, so the process has left the temporary directory by the
  // time FDir removes it.
  void TearDown() override { QDir::setCurrent(FSavedCwd); }

  QTemporaryDir FDir;
  QString FFolder;
  QString FSavedCwd;
};

TEST_F(ApplicationTest, FoldersIniFileAndUserFolderBeforeLogin) {
  // The second argument is the service factory. With null there, folders, parameters and cache
  // must still work, which most tests here rely on.
  TkvApplication app(nullptr, nullptr, FFolder);
  EXPECT_EQ(app.ProgramFolder(), FFolder);
  EXPECT_EQ(app.DataFolder(), FFolder + QStringLiteral("Data/"));
  EXPECT_TRUE(QFileInfo(app.DataFolder()).isDir());
  EXPECT_EQ(app.LogFolder(), FFolder + QStringLiteral("Log/"));
  EXPECT_FALSE(QFileInfo(app.LogFolder()).exists());  // made only when needed
  EXPECT_EQ(app.OfflineWorkFolder(), FFolder + QStringLiteral("Автономный режим/Расчёты/Рабочая/"));
  EXPECT_EQ(app.UserFolder(), app.DataFolder() + QStringLiteral("Users/AllUsers/"));
  EXPECT_TRUE(QFileInfo(app.UserFolder()).isDir());
  EXPECT_TRUE(app.IniFileName().startsWith(app.DataFolder()));
  EXPECT_TRUE(app.IniFileName().endsWith(QStringLiteral(".ini")));
  EXPECT_EQ(app.Params()->FileName(), app.IniFileName());
  EXPECT_EQ(app.Cache()->WorkPath(), app.DataFolder());
  // QDir::currentPath() gives no closing slash, so one is added before comparing.
  EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), FFolder);
  EXPECT_EQ(app.GetFilesPath(QStringLiteral("a.kvd")), FFolder + QStringLiteral("Files/a.kvd"));
  EXPECT_TRUE(app.AutoUpdate());
  EXPECT_FALSE(app.Online());
  EXPECT_FALSE(app.Offline());
  // The address depends on the machine, so only its presence can be checked.
  EXPECT_FALSE(app.ClientIP().isEmpty());
}

// A given work root takes every file the program writes, even beside a writable or a
// read-only program folder; the program folder stays where the program is.
TEST_F(ApplicationTest, AGivenWorkRootTakesTheFilesTheProgramWrites) {
  const QString root = FDir.path() + QStringLiteral("/own/");
  for (const QString& program : {FFolder, QStringLiteral("/proc/")}) {
    SCOPED_TRACE(program.toStdString());
    // The root is passed without its closing slash, while WorkRoot() is expected to have one.
    TkvApplication app(nullptr, nullptr, program, FDir.path() + QStringLiteral("/own"));
    EXPECT_EQ(app.ProgramFolder(), program);
    EXPECT_EQ(app.WorkRoot(), root);
    EXPECT_EQ(app.DataFolder(), root + QStringLiteral("Data/"));
    EXPECT_TRUE(QFileInfo(app.UserFolder()).isDir());
    EXPECT_TRUE(app.IniFileName().startsWith(app.DataFolder()));
    EXPECT_EQ(app.Cache()->WorkPath(), app.DataFolder());
    EXPECT_EQ(app.LogFolder(), root + QStringLiteral("Log/"));
    EXPECT_TRUE(app.OfflineWorkFolder().startsWith(root));
    EXPECT_EQ(app.GetFilesPath(QStringLiteral("a.kvd")), root + QStringLiteral("Files/a.kvd"));
  }
}

// The path also lacks its closing slash, so two repairs are checked at once: "<dir>/./prog" must
// become "<dir>/prog/".
TEST_F(ApplicationTest, SingleDotSegmentOfTheProgramFolderIsDropped) {
  TkvApplication app(nullptr, nullptr, FDir.path() + QStringLiteral("/./prog"));
  EXPECT_EQ(app.ProgramFolder(), FFolder);
}

TEST_F(ApplicationTest, UnwritableProgramFolderPutsFilesInTheUserDataFolder) {
  // /proc takes no new files, even for root.
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  // Points the user data folder into the temporary directory, so the test does not write into the
  // real one. It must be set before the application is constructed, since that is when the folders
  // are chosen.
  qputenv("XDG_DATA_HOME", (FDir.path() + QStringLiteral("/xdg")).toUtf8());
  {
    // The inner block ends the application's life before the variable is restored.
    TkvApplication app(nullptr, nullptr, QStringLiteral("/proc"));
    EXPECT_EQ(app.ProgramFolder(), QStringLiteral("/proc/"));
    EXPECT_EQ(app.DataFolder(), FDir.path() + QStringLiteral("/xdg/vuveduv-aduzod/Data/"));
    EXPECT_TRUE(QFileInfo(app.DataFolder()).isDir());
    EXPECT_TRUE(app.LogFolder().startsWith(FDir.path()));
  }
  // A null value means the variable was not set at all; writing it back as an empty string would
  // leave it set.
  if (saved.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", saved);
}

TEST_F(ApplicationTest, LoginChoosesAValidUserFolder) {
  TkvApplication app(nullptr, nullptr, FFolder);
  app.SetLogin(QStringLiteral("ivanov:a/b"));
  // The colon and the slash each become an underscore. Left alone, the slash would split the login
  // into two nested folders.
  EXPECT_EQ(app.UserFolder(), app.DataFolder() + QStringLiteral("Users/ivanov_a_b/"));
  EXPECT_TRUE(QFileInfo(app.UserFolder()).isDir());
}

// Each setter must clear the other state: going offline drops the connection, and connecting again
// ends offline mode.
TEST_F(ApplicationTest, OnlineAndOfflineExcludeEachOther) {
  TkvApplication app(nullptr, nullptr, FFolder);
  app.SetConnected(true);
  app.SetOffline(true);
  EXPECT_TRUE(app.Offline());
  EXPECT_FALSE(app.Online());
  app.SetConnected(true);
  EXPECT_FALSE(app.Offline());
}

TEST_F(ApplicationTest, ConnectionPreparationRunsOnlyWhenNotConnected) {
  TkvApplication app(nullptr, nullptr, FFolder);
  // no callback: nothing can connect
  EXPECT_FALSE(app.PrepareConnection(nullptr));
  int calls = 0;
  QObject* seen = nullptr;
  QObject sender;
  // The callback returns nothing. PrepareConnection reports success from the connection state, so
  // the SetConnected call here is what makes it return true.
  app.OnPrepareConnection = [&](QObject* s) {
    ++calls;
    seen = s;
    app.SetConnected(true);
  };
  EXPECT_TRUE(app.PrepareConnection(&sender));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, &sender);
  // connected: the callback is not asked again
  EXPECT_TRUE(app.PrepareConnection(&sender));
  EXPECT_EQ(calls, 1);
  app.SetAccountId(QStringLiteral("dc000000-0000-4000-8000-000000000001"));
  app.SetConnectionKind(2);
  EXPECT_EQ(app.AccountId(), QStringLiteral("dc000000-0000-4000-8000-000000000001"));
  EXPECT_EQ(app.ConnectionKind(), 2);
  // No preset was set separately; after SetConnectionKind(2) the server preset reads 2 as well.
  EXPECT_EQ(app.ServerPreset(), 2);
}

TEST_F(ApplicationTest, ServicesAreMadeInOrderAndFreedInReverse) {
  TrackingFactory f;
  {
    // The block destroys the application while the factory still lives, so the freed list is
    // complete when it is compared below.
    TkvApplication app(nullptr, &f, FFolder);
    EXPECT_EQ(app.Connection() != nullptr, true);
    ASSERT_NE(app.GetFileTable(), nullptr);
    EXPECT_EQ(app.GetFileTable(), app.GetFileTable());  // made once
    app.SetUserId(QStringLiteral("17"));
    EXPECT_EQ(f.userIdSeen, QStringLiteral("17"));
  }
  // The fourth entry holds the machine's own address, so it is copied from the result to let the
  // whole order be compared at once. Its fixed prefix is checked separately.
  const std::vector<std::string> created = {"Clusters", "Connection", "Calculations", f.created[3],
                                            "UserOptions", "UserAccess", "DownloadMaster", "FileTable"};
  EXPECT_EQ(f.created, created);
  EXPECT_EQ(f.created[3].rfind("ClientIP=", 0), 0u);
  // Seven names against eight in created, because the client address step makes no object. Reverse
  // order lets a service still use those made before it while it is being destroyed.
  const std::vector<std::string> freed = {"FileTable", "DownloadMaster", "UserAccess", "UserOptions",
                                          "Calculations", "Connection", "Clusters"};
  EXPECT_EQ(f.freed, freed);
}

TEST_F(ApplicationTest, FormPlacementRoundTripsThroughTheCache) {
  TkvApplication app(nullptr, nullptr, FFolder);
  TkvFormPlacement p;
  EXPECT_FALSE(app.ReadFormPlacement(QStringLiteral("Tf_test"), p));
  // The values are left, top, width, height and window state. The negative left edge checks that
  // the sign survives storage.
  app.SaveFormPlacement(QStringLiteral("Tf_test"), {-10, 20, 800, 600, 2});
  ASSERT_TRUE(app.ReadFormPlacement(QStringLiteral("Tf_test"), p));
  EXPECT_EQ(p.Left, -10);
  EXPECT_EQ(p.Top, 20);
  EXPECT_EQ(p.Width, 800);
  EXPECT_EQ(p.Height, 600);
  EXPECT_EQ(p.WindowState, 2);
  // A record shorter than 20 bytes counts as none.
  const char shortRecord[12] = {};
  // Goes straight to the cache because SaveFormPlacement offers no way to store an incomplete
  // record. Twelve bytes is under the limit of 20.
  app.Cache()->WriteBuffer(QStringLiteral("Tf_short"), QString(), sizeof shortRecord, shortRecord);
  EXPECT_FALSE(app.ReadFormPlacement(QStringLiteral("Tf_short"), p));
}

TEST_F(ApplicationTest, CursorStackKeepsAThousandEntries) {
  TkvApplication app(nullptr, nullptr, FFolder);
  EXPECT_EQ(app.ScreenCursor(), TkvApplication::crDefault);
  // One push more than the stack can record. The last one changes the cursor without adding an
  // entry, so 1000 pops are enough to get back to the default although 1001 cursors were set.
  for (int i = 1; i <= 1001; ++i) app.PushCursor(i);
  EXPECT_EQ(app.ScreenCursor(), 1001);  // still changed, though not recorded
  EXPECT_EQ(app.CursorStackSize(), 1000);
  for (int i = 0; i < 1000; ++i) app.PopCursor();
  EXPECT_EQ(app.ScreenCursor(), TkvApplication::crDefault);
  app.PopCursor();  // empty: nothing
  EXPECT_EQ(app.ScreenCursor(), TkvApplication::crDefault);
  app.PushHourGlass();
  EXPECT_EQ(app.ScreenCursor(), TkvApplication::crHourGlass);
}

TEST_F(ApplicationTest, LogFileNames) {
  TkvApplication app(nullptr, nullptr, FFolder);
  const QString named = app.MakeLogFileName(QStringLiteral("TF_CALC_FIELD"), QString());
  // Asking for a name creates the folder, which does not exist right after construction.
  EXPECT_TRUE(QFileInfo(app.LogFolder()).isDir());
  // Date and time in pairs of digits, then three digits of milliseconds. The stamp is filled in
  // when a name is given and the second part is empty.
  const QRegularExpression stamp(QStringLiteral(
      "^TF_CALC_FIELD \\d\\d-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.\\d\\d\\d\\.log$"));
  EXPECT_TRUE(stamp.match(QFileInfo(named).fileName()).hasMatch()) << named.toStdString();
  // The space belongs to the second part and stays even when the name is empty. With both parts
  // empty no stamp is added either, leaving just ".log".
  EXPECT_EQ(app.MakeLogFileName(QString(), QStringLiteral("x")), app.LogFolder() + QStringLiteral(" x.log"));
  EXPECT_EQ(app.MakeLogFileName(QString(), QString()), app.LogFolder() + QStringLiteral(".log"));
}

TEST_F(ApplicationTest, CommandLineAndUpdatePreparation) {
  TkvApplication app(nullptr, nullptr, FFolder);
  // The odd capitals check that switches are matched without regard to case.
  app.ParseCommandLine({QStringLiteral("--DISABLEau"), QStringLiteral("--offline")});
  EXPECT_FALSE(app.AutoUpdate());
  EXPECT_TRUE(app.Offline());
  // With no callback set, preparing an update is an error and not a silent success, unlike
  // PrepareConnection, which just returns false.
  EXPECT_THROW(app.RunUpdatePreparation(), Exception);
  int calls = 0;
  app.OnPrepareUpdate = [&](QObject* sender) {
    EXPECT_EQ(sender, &app);
    ++calls;
  };
  app.RunUpdatePreparation();
  EXPECT_EQ(calls, 1);
}

TEST_F(ApplicationTest, LogIsMadeOnceUnderTheApplicationAndFollowsTheUser) {
  TkvApplication app(nullptr, nullptr, FFolder);
  // The id is set before the log first exists, so the log must pick it up when it is made. The
  // second SetUserId below covers the other path, where an existing log must be told.
  app.SetUserId(QStringLiteral("5"));
  TkvLog* log = KvLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log, KvLog());
  EXPECT_EQ(log->LogFolder(), app.LogFolder());
  EXPECT_EQ(log->UserId(), QStringLiteral("5"));
  app.SetUserId(QStringLiteral("6"));
  EXPECT_EQ(log->UserId(), QStringLiteral("6"));
}

// Runs without the fixture, so it restores the current directory itself. KvApplication() makes the
// object on first use, while KvApplicationIfExists() only looks; the first check therefore needs
// earlier tests to have left no application behind.
TEST(ApplicationAccessor, OneInstance) {
  const QString saved = QDir::currentPath();
  EXPECT_EQ(KvApplicationIfExists(), nullptr);
  TkvApplication* a = KvApplication();
  EXPECT_EQ(KvApplication(), a);
  FreeKvApplication();
  EXPECT_EQ(KvApplicationIfExists(), nullptr);
  QDir::setCurrent(saved);
}

}  // namespace

namespace {

TEST(LocalIP, IsTheLastNonLoopbackIPv4AddressOrTheBroadcastText) {
  const QString ip = GetLocalIP();
  QHostAddress address;
  ASSERT_TRUE(address.setAddress(ip)) << ip.toStdString();
  EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
  EXPECT_FALSE(address.isLoopback());  // the server must never see 127.0.0.1 as the client
}

}  // namespace
