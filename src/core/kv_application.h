#pragma once
// The one application object: program folders, ini file, settings cache, login state
// and the long-lived services of every layer. Services of higher layers (connection,
// calculations, user options, ...) are declared here and made by the program's start-up
// code through TkvAppServiceFactory, in the order fixed below; they are freed in the
// reverse order of their creation.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/kv_commandline.h"
#include "core/kv_log.h"

class T_kv_Cache;
class TkvAppParams;
class TkvFileTypeList;
class TkvApplication;
// Services of higher layers.
class TkvConnection;
class TkvCalcCollection;
class TkvUserOptionTable;
class TkvUserAccess;
class TkvDownloadMaster;
class TkvClusterList;
class TkvDBFileTable;

inline const QString kvsAllUsersFolder = QStringLiteral("AllUsers");
inline const QString kvsUsersFolder = QStringLiteral("Users/");
inline const QString kvsIniSectionFiles = QStringLiteral("Files");
inline const QString kvsIniKeyFilesPath = QStringLiteral("Path");
inline const QString kvsIniKeyFilesWorkPath = QStringLiteral("WorkPath");
inline const QString kvsIniKeyFilesWidth = QStringLiteral("Width");
inline const QString kvsIniKeyFilesOpenedTab = QStringLiteral("OpenedTab");
inline const QString kvsIniSectionDialogs = QStringLiteral("Dialogs");
inline const QString kvsFileTypeField = QStringLiteral("TF_CALC_FIELD");
inline const QString kvsFileTypeEteIt = QStringLiteral("TF_ETE_IT");
inline const QString kvsFileTypeFds = QStringLiteral("TF_CALC_FDS");
inline const QString kvsFileTypeObject = QStringLiteral("TF_CALC_OBJECT");
inline const QString kvsNoUpdatePreparation = QStringLiteral("Не установлен метод подготовки обновлений");

// An owned service of any type; the typed holder is instantiated where T is complete.
class TkvOwnedService {
public:
  virtual ~TkvOwnedService() = default;
};
template <class T>
class TkvOwnedServiceOf final : public TkvOwnedService {
public:
  explicit TkvOwnedServiceOf(T* service) : FService(service) {}
  ~TkvOwnedServiceOf() override { delete FService; }

private:
  T* FService;
};

// Makes the services of higher layers. Each call happens once, in the constructor's
// order; returning null leaves the slot empty (a layer not built into this program).
class TkvAppServiceFactory {
public:
  virtual ~TkvAppServiceFactory() = default;
  virtual void CreateClusters(TkvApplication&) {}
  // The main connection, with the cache reference set and the server error codes registered.
  virtual void CreateConnection(TkvApplication&) {}
  virtual void CreateCalculations(TkvApplication&) {}
  // Sets the connection's template variable "$CLIENT_IP$".
  virtual void SetClientIPVariable(TkvApplication&) {}
  virtual void CreateUserOptions(TkvApplication&) {}
  virtual void CreateUserAccess(TkvApplication&) {}
  virtual void CreateDownloadMaster(TkvApplication&) {}
  // On demand: the user's server file table.
  virtual void CreateFileTable(TkvApplication&) {}
  // The user id changed: template variable "$USER_ID$" and the user options.
  virtual void UserIdChanged(TkvApplication&) {}
  // The log made by KvLog: its connection.
  virtual void LogCreated(TkvApplication&, TkvLog&) {}
};

// Screen facilities the core cannot reach without a display; the UI layer installs them.
class TkvAppScreen {
public:
  virtual ~TkvAppScreen() = default;
  virtual int Cursor() const = 0;
  virtual void SetCursor(int cursor) = 0;
};

// A window's stored placement.
struct TkvFormPlacement {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t WindowState = -1;  // 2 maximized; -1 normal bounds
};

class TkvApplication : public QObject, public TkvCommandLineTarget, public TkvLogHost {
  Q_OBJECT
public:
  static constexpr int crDefault = 0;
  static constexpr int crHourGlass = -11;
  static constexpr int MaxCursorStack = 1000;

  // programFolder: the executable's folder unless given (tests). The folders the program
  // writes (Data, Log, Files, offline work, updates) lie in workRoot when given, else in the
  // program folder when it is writable, else in the user's data folder. Raises Exception
  // when Data cannot be made.
  explicit TkvApplication(QObject* owner = nullptr, TkvAppServiceFactory* factory = nullptr,
                          const QString& programFolder = QString(), const QString& workRoot = QString());
  ~TkvApplication() override;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

  bool Online() const { return FOnline; }
  void SetConnected(bool value);
  bool Offline() const { return FOffline; }
  void SetOffline(bool value) override;
  bool AutoUpdate() const { return FAutoUpdate; }
  void SetAutoUpdate(bool value) override { FAutoUpdate = value; }

  const QString& UserId() const { return FUserId; }
  void SetUserId(const QString& id);
  // The key the server handed the user's login; kept in memory only. Set before the user.
  const QString& SessionKey() const { return FSessionKey; }
  void SetSessionKey(const QString& key);
  const QString& Login() const { return FLogin; }
  void SetLogin(const QString& login);
  bool IsAdmin() const { return FIsAdmin; }
  void SetIsAdmin(bool value) { FIsAdmin = value; }
  const QString& ServerURL() const { return FServerURL; }
  void SetServerURL(const QString& url) { FServerURL = url; }
  int ServerPreset() const { return FServerPreset; }
  void SetServerPreset(int preset) { FServerPreset = preset; }
  // The connection preset in use (0 to 3), as the login set it.
  int ConnectionKind() const { return FServerPreset; }
  void SetConnectionKind(int kind) { FServerPreset = kind; }
  // The account the logged-in user belongs to (the login function's account id).
  const QString& AccountId() const { return FAccountId; }
  void SetAccountId(const QString& id) { FAccountId = id; }
  const QString& ClientIP() const { return FClientIP; }
  // Identifies this workstation; the same from run to run (the machine id, else the host name).
  const QString& WorkstationId() const { return FWorkstationId; }
  const QString& OfflineFile() const { return FOfflineFile; }

  // Folders end with "/".
  const QString& ProgramFolder() const { return FProgramFolder; }
  // Where the program's own files go: ProgramFolder when writable, else the user's data folder.
  const QString& WorkRoot() const { return FWorkRoot; }
  const QString& DataFolder() const { return FDataFolder; }
  const QString& LogFolder() const { return FLogFolder; }
  const QString& OfflineWorkFolder() const { return FOfflineWorkFolder; }
  const QString& UserFolder() const { return FUserFolder; }
  const QString& IniFileName() const { return FIniFileName; }
  // The folder the program was started from (before the current folder changed).
  const QString& LaunchFolder() const { return FLaunchFolder; }

  TkvAppParams* Params() const { return FParams; }
  T_kv_Cache* Cache() const { return FCache; }
  TkvFileTypeList* FileTypes() const { return FFileTypes.get(); }
  TkvConnection* Connection() const { return FConnection; }
  TkvCalcCollection* Calculations() const { return FCalculations; }
  TkvUserOptionTable* UserOptions() const { return FUserOptions; }
  TkvUserAccess* UserAccess() const { return FUserAccess; }
  TkvDownloadMaster* DownloadMaster() const { return FDownloadMaster; }
  TkvClusterList* Clusters() const { return FClusters; }
  TkvDBFileTable* GetFileTable();

  // Service slots, filled by the factory (T complete at the call).
  template <class T>
  T* Adopt(T* service) {
    if (service) FOwned.push_back(std::make_unique<TkvOwnedServiceOf<T>>(service));
    return service;
  }
  void SetConnectionService(TkvConnection* c) { FConnection = c; }
  void SetCalculationsService(TkvCalcCollection* c) { FCalculations = c; }
  void SetUserOptionsService(TkvUserOptionTable* u) { FUserOptions = u; }
  void SetUserAccessService(TkvUserAccess* u) { FUserAccess = u; }
  void SetDownloadMasterService(TkvDownloadMaster* d) { FDownloadMaster = d; }
  void SetClustersService(TkvClusterList* c) { FClusters = c; }
  void SetFileTableService(TkvDBFileTable* t) { FFileTable = t; }

  void MakeUserFolder();

  // Form placement through the settings cache (20 bytes: left, top, width, height, state).
  void SaveFormPlacement(const QString& key, const TkvFormPlacement& placement);
  // False when there is no whole record.
  bool ReadFormPlacement(const QString& key, TkvFormPlacement& placement);

  void SetScreen(TkvAppScreen* screen) { FScreen = screen; }
  void PushCursor(int cursor);
  void PushHourGlass() { PushCursor(crHourGlass); }
  void PopCursor();
  int ScreenCursor() const;
  int CursorStackSize() const { return static_cast<int>(FCursorStack.size()); }

  // LogFolder + prefix [+ " " + time stamp] [+ " " + suffix] + ".log"; makes LogFolder.
  QString MakeLogFileName(const QString& prefix, const QString& suffix);
  QString GetFilesPath(const QString& name) const;

  std::function<void(QObject* sender)> OnPrepareUpdate;
  // Connection preparation: a part of the program that needs the server while offline calls
  // it (the main window logs in again); null when none.
  std::function<void(QObject* sender)> OnPrepareConnection;
  // Runs OnPrepareConnection when set and not connected; true when connected afterwards.
  bool PrepareConnection(QObject* sender);
  void RunUpdatePreparation() override;
  [[noreturn]] void TerminateNow() override;
  void ParseCommandLine();
  void ParseCommandLine(const QStringList& args);

  // TkvCommandLineTarget
  void SetOfflineDirect(bool value) override { FOffline = value; }
  void SetOfflineFile(const QString& fileName) override { FOfflineFile = fileName; }

  // TkvLogHost
  void LockHost() override { Lock(); }
  void UnlockHost() override { Unlock(); }
  TkvLog* CreateLog() override;

  // "yy-mm-dd hh.mm.ss.zzz" of the local time.
  static QString LogTimeStamp();

private:
  static bool CanWriteIn(const QString& folder);

  TkvAppServiceFactory* FFactory;
  std::recursive_mutex FLock;
  bool FOnline = false;
  bool FAutoUpdate = true;
  bool FOffline = false;
  bool FIsAdmin = false;
  QString FUserId, FSessionKey, FLogin, FAccountId, FClientIP, FServerURL, FOfflineFile;
  QString FWorkstationId;
  QString FProgramFolder, FWorkRoot, FDataFolder, FLogFolder, FOfflineWorkFolder, FUserFolder;
  QString FIniFileName, FLaunchFolder;
  int FServerPreset = 0;
  std::vector<int> FCursorStack;
  TkvAppScreen* FScreen = nullptr;
  int FScreenCursor = crDefault;  // without a screen

  // Owned services in creation order; freed last-created first.
  std::vector<std::unique_ptr<TkvOwnedService>> FOwned;
  std::unique_ptr<TkvFileTypeList> FFileTypes;
  TkvAppParams* FParams = nullptr;
  T_kv_Cache* FCache = nullptr;
  TkvConnection* FConnection = nullptr;
  TkvCalcCollection* FCalculations = nullptr;
  TkvUserOptionTable* FUserOptions = nullptr;
  TkvUserAccess* FUserAccess = nullptr;
  TkvDownloadMaster* FDownloadMaster = nullptr;
  TkvClusterList* FClusters = nullptr;
  TkvDBFileTable* FFileTable = nullptr;
  TkvLog* FLog = nullptr;
};

// The factory KvApplication uses for its one instance; set before the first call.
void SetKvApplicationServiceFactory(TkvAppServiceFactory* factory);
// Names the work root of the instance KvApplication makes, when set: scripted runs and test
// processes keep their ini, cache and logs apart from the program's own.
inline constexpr char kvsWorkRootVariable[] = "KV_WORK_ROOT";
// The one application object, created on the first call.
TkvApplication* KvApplication();
// The instance, or null when none exists (no creation).
TkvApplication* KvApplicationIfExists();
// The logged-in user's id and the client's address; empty without an application object.
QString KvCurrentUserId();
QString KvCurrentClientIP();
// Frees the instance made by KvApplication (the program's end).
void FreeKvApplication();

// A cursor shown for the life of a block, however the block is left; nothing without an
// application object.
class TkvCursorScope {
public:
  explicit TkvCursorScope(int cursor = TkvApplication::crHourGlass) : FApp(KvApplicationIfExists()) {
    if (FApp) FApp->PushCursor(cursor);
  }
  ~TkvCursorScope() {
    if (FApp) FApp->PopCursor();
  }
  TkvCursorScope(const TkvCursorScope&) = delete;
  TkvCursorScope& operator=(const TkvCursorScope&) = delete;

private:
  TkvApplication* FApp;
};
