/*
 * Sets up and holds the state the whole program shares: its folders, ini parameters, cache, login
 * and services. The constructor settles the folders first, because the ini file and the cache live
 * in the data folder, and then has the factory make the higher services step by step. Later
 * changes of user or session key are passed on to the factory, and the user id also to the log.
 * The functions at the end manage a single instance made on first use.
 */
#include "core/kv_application.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSysInfo>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include "core/kv_appparams.h"
#include "core/kv_cache.h"
#include "core/kv_filetypes.h"
#include "core/kv_localip.h"
#include "core/kv_textutils.h"
#include "platform/sysutils.h"

namespace kv_application_impl {

// Set by KvApplication only; an application object constructed directly is not recorded here.
TkvApplication* GInstance = nullptr;
// Read only when KvApplication makes the instance, so a factory set later does not reach an
// existing one.
TkvAppServiceFactory* GFactory = nullptr;

QString WithSlash(QString path) {
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return WithTrailingSlash(path);
}

[[noreturn]] void RaiseFolderError(const QString& folder, int error) {
  throw Exception(Format(QStringLiteral("Не удалось создать папку '%s': %s"),
                         {folder, QString::fromLocal8Bit(std::strerror(error))}));
}

// Makes the folder with its parents; false when it is not there afterwards.
bool MakeFolder(const QString& folder, int* error = nullptr) {
  // Cleared first so that an error left by some earlier call is not reported as the cause.
  errno = 0;
  if (QDir().mkpath(folder) && QFileInfo(folder).isDir()) return true;
  // EACCES stands in when the system left no code, so a caller never gets 0 for a failure.
  if (error) *error = errno ? errno : EACCES;
  return false;
}

}  // namespace kv_application_impl

namespace kvai = kv_application_impl;

// Tries a real file, which QTemporaryFile removes again when the probe goes out of scope. The
// folder must end with a slash, or the file would be made beside it.
bool TkvApplication::CanWriteIn(const QString& folder) {
  QTemporaryFile probe(folder + QStringLiteral(".write-probe-XXXXXX"));
  return probe.open();
}

TkvApplication::TkvApplication(QObject* owner, TkvAppServiceFactory* factory, const QString& programFolder,
                               const QString& workRoot)
    : QObject(owner), FFactory(factory) {
  // Must be read before setCurrent below, which makes the program folder the current one.
  FLaunchFolder = kvai::WithSlash(QDir::currentPath());
  // Program folder and the folders the program writes.
  QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
  FProgramFolder = kvai::WithSlash(RemoveFirstDotSegment(kvai::WithSlash(folder)));
  QDir::setCurrent(FProgramFolder);
  FWorkRoot = FProgramFolder;
  // A given work root is taken without the write probe; the probe only decides between the program
  // folder and the user's data folder.
  if (!workRoot.isEmpty()) {
    FWorkRoot = kvai::WithSlash(workRoot);
  } else if (!CanWriteIn(FProgramFolder)) {
    // An installed program's folder is read-only: its files go to the user's data folder.
    FWorkRoot = kvai::WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
                QStringLiteral("vuveduv-aduzod/");
  }
  FDataFolder = FWorkRoot + QStringLiteral("Data/");
  int error = 0;
  if (!kvai::MakeFolder(FDataFolder, &error)) kvai::RaiseFolderError(FDataFolder, error);
  FLogFolder = FWorkRoot + QStringLiteral("Log/");
  FOfflineWorkFolder = FWorkRoot + QStringLiteral("Автономный режим/") + QStringLiteral("Расчёты/Рабочая/");
  MakeUserFolder();

  FIniFileName = FDataFolder + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                 QStringLiteral(".ini");
  // Adopted first and therefore freed last, after the services that come later.
  FParams = Adopt(new TkvAppParams(FIniFileName));

  // Clusters are made while the cache and the connection do not exist yet; an implementation can
  // rely on the folders and Params only.
  if (FFactory) FFactory->CreateClusters(*this);
  FServerPreset = 0;
  FClientIP = GetLocalIP();
  FWorkstationId = QString::fromLatin1(QSysInfo::machineUniqueId());
  if (FWorkstationId.isEmpty()) FWorkstationId = QSysInfo::machineHostName();

  FCache = Adopt(new T_kv_Cache());
  FCache->SetWorkPath(FDataFolder);

  if (FFactory) {
    FFactory->CreateConnection(*this);
    FFactory->CreateCalculations(*this);
    FFactory->SetClientIPVariable(*this);
  }
  if (FFactory) {
    FFactory->CreateUserOptions(*this);
    FFactory->CreateUserAccess(*this);
    FFactory->CreateDownloadMaster(*this);
  }
  FFileTypes = std::make_unique<TkvFileTypeList>();
  // Done last, when the log folder and the other state CreateLog uses are in place.
  SetKvLogHost(this);
}

TkvApplication::~TkvApplication() {
  // Cleared before anything is freed, so KvApplicationIfExists gives null and KvCurrentUserId an
  // empty string while the services go.
  if (kvai::GInstance == this) kvai::GInstance = nullptr;
  SetKvLogHost(nullptr);
  FCursorStack.clear();
  FFileTypes.reset();
  // Owned services, the most recently created first.
  while (!FOwned.empty()) FOwned.pop_back();
}

// Going online ends offline mode, and SetOffline does the reverse. Switching either off leaves the
// other alone, so both can be false at once.
void TkvApplication::SetConnected(bool value) {
  if (FOnline == value) return;
  FOnline = value;
  if (value) FOffline = false;
}

void TkvApplication::SetOffline(bool value) {
  if (FOffline == value) return;
  FOffline = value;
  if (value) FOnline = false;
}

// An unchanged id notifies nobody. A log made later gets the id from CreateLog.
void TkvApplication::SetUserId(const QString& id) {
  if (FUserId == id) return;
  FUserId = id;
  if (FFactory) FFactory->UserIdChanged(*this);
  if (FLog) FLog->SetUserId(id);
}

// Without a user id nothing is passed on yet; the SetUserId that follows does it.
void TkvApplication::SetSessionKey(const QString& key) {
  if (FSessionKey == key) return;
  FSessionKey = key;
  // the same user logging in again gets his new key on every handle
  if (FFactory && !FUserId.isEmpty()) FFactory->UserIdChanged(*this);
}

void TkvApplication::SetLogin(const QString& login) {
  if (FLogin == login) return;
  FLogin = login;
  MakeUserFolder();
}

// Tries the login's own folder, then the shared one, and at last the data folder itself, which the
// constructor has already made.
void TkvApplication::MakeUserFolder() {
  const QString users = FDataFolder + kvsUsersFolder;
  const QString allUsers = users + kvsAllUsersFolder + QLatin1Char('/');
  if (FLogin.isEmpty()) {
    if (kvai::MakeFolder(allUsers)) FUserFolder = allUsers;
    return;
  }
  const QString own = users + ToValidFileName(FLogin) + QLatin1Char('/');
  if (kvai::MakeFolder(own))
    FUserFolder = own;
  else if (kvai::MakeFolder(allUsers))
    FUserFolder = allUsers;
  else
    FUserFolder = FDataFolder;
}

// Made on first request: the factory is expected to fill the slot through SetFileTableService.
// While the slot stays null, each call asks again.
TkvDBFileTable* TkvApplication::GetFileTable() {
  if (!FFileTable && FFactory) FFactory->CreateFileTable(*this);
  return FFileTable;
}

// Writes each number lowest byte first by shifting, so the record does not depend on the machine's
// byte order. A width of 300 is stored as 2C 01 00 00, a state of -1 as four FF bytes.
void TkvApplication::SaveFormPlacement(const QString& key, const TkvFormPlacement& p) {
  unsigned char record[20];
  const int32_t values[5] = {p.Left, p.Top, p.Width, p.Height, p.WindowState};
  for (int i = 0; i < 5; ++i) {
    const uint32_t v = static_cast<uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) record[i * 4 + b] = static_cast<unsigned char>(v >> (8 * b));
  }
  FCache->WriteBuffer(key, QString(), sizeof record, record);
}

bool TkvApplication::ReadFormPlacement(const QString& key, TkvFormPlacement& p) {
  unsigned char record[20];
  // p keeps its old values unless the whole record was read.
  if (!FCache->ReadBuffer(key, record, sizeof record)) return false;
  int32_t values[5];
  for (int i = 0; i < 5; ++i) {
    uint32_t v = 0;
    // Widened before the shift; a byte promoted to int could be shifted into the sign bit.
    for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(record[i * 4 + b]) << (8 * b);
    values[i] = static_cast<int32_t>(v);
  }
  p = {values[0], values[1], values[2], values[3], values[4]};
  return true;
}

int TkvApplication::ScreenCursor() const { return FScreen ? FScreen->Cursor() : FScreenCursor; }

// Saves the cursor now shown, then shows the new one: pushing -11 over 0 stores 0, and the
// matching PopCursor brings 0 back.
void TkvApplication::PushCursor(int cursor) {
  if (static_cast<int>(FCursorStack.size()) < MaxCursorStack) FCursorStack.push_back(ScreenCursor());
  if (FScreen)
    FScreen->SetCursor(cursor);
  else
    FScreenCursor = cursor;
}

void TkvApplication::PopCursor() {
  if (FCursorStack.empty()) return;
  const int cursor = FCursorStack.back();
  FCursorStack.pop_back();
  if (FScreen)
    FScreen->SetCursor(cursor);
  else
    FScreenCursor = cursor;
}

QString TkvApplication::LogTimeStamp() {
  // Dots part the time because the stamp goes into file names, where Windows does not allow
  // colons.
  return QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd hh.mm.ss.zzz"));
}

QString TkvApplication::MakeLogFileName(const QString& prefix, const QString& suffix) {
  int error = 0;
  if (!kvai::MakeFolder(FLogFolder, &error)) kvai::RaiseFolderError(FLogFolder, error);
  QString name = prefix;
  // The time stamp comes only with a prefix; a name without one has no stamp.
  if (!prefix.isEmpty()) name += QLatin1Char(' ') + LogTimeStamp();
  if (!suffix.isEmpty()) name += QLatin1Char(' ') + suffix;
  return FLogFolder + name + QStringLiteral(".log");
}

QString TkvApplication::GetFilesPath(const QString& name) const {
  return FWorkRoot + QStringLiteral("Files/") + name;
}

void TkvApplication::RunUpdatePreparation() {
  if (!OnPrepareUpdate) throw Exception(kvsNoUpdatePreparation);
  OnPrepareUpdate(this);
}

// The handler returns nothing; success shows in FOnline, which it changes through SetConnected.
bool TkvApplication::PrepareConnection(QObject* sender) {
  if (!FOnline && OnPrepareConnection) OnPrepareConnection(sender);
  return FOnline;
}

void TkvApplication::TerminateNow() { KvTerminateProcess(0); }

// The leading :: selects the free function rather than this method. The launch folder is handed
// over because the current folder was changed at construction.
void TkvApplication::ParseCommandLine() { ::ParseCommandLine(*this, FLaunchFolder); }

void TkvApplication::ParseCommandLine(const QStringList& args) { ::ParseCommandLine(args, *this, FLaunchFolder); }

TkvLog* TkvApplication::CreateLog() {
  FLog = Adopt(new TkvLog(FLogFolder));
  FLog->SetUserId(FUserId);
  if (FFactory) FFactory->LogCreated(*this, *FLog);
  return FLog;
}

void SetKvApplicationServiceFactory(TkvAppServiceFactory* factory) { kvai::GFactory = factory; }

TkvApplication* KvApplication() {
  // When the variable is unset the work root is empty, and the constructor chooses the folder
  // itself.
  if (!kvai::GInstance)
    kvai::GInstance = new TkvApplication(nullptr, kvai::GFactory, QString(), qEnvironmentVariable(kvsWorkRootVariable));
  return kvai::GInstance;
}

TkvApplication* KvApplicationIfExists() { return kvai::GInstance; }

QString KvCurrentUserId() { return kvai::GInstance ? kvai::GInstance->UserId() : QString(); }

QString KvCurrentClientIP() { return kvai::GInstance ? kvai::GInstance->ClientIP() : QString(); }

// The destructor resets GInstance, so a second call deletes null, which does nothing.
void FreeKvApplication() { delete kvai::GInstance; }
