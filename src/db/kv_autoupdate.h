#pragma once
// The program's own files kept in the central database, one row per file with its MD5
// digest and compressed content, and the update that compares them with the program
// folder, downloads the changed ones into Folder + "UpdFiles/" and hands them to the
// installer step ("kvupdinst" beside the program) with the list "kvupdate.list".
//
// Login order: bind the connection, SetFolder (program folder), SetAppId
// (KvUpdateAppId()), Load (which checks), DownloadUpdates (true) on a worker when
// NeedsUpdate, Install when DownloadState is 2; end the program when MustTerminate.
//
// The list on the server for application id 1 holds the other platform's files; this
// build asks for its own id (KvUpdateAppId, default kvUpdateLinuxAppId).

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

class TkvAppParams;
class TkvConnection;
using TkvThreadId = uint64_t;

// Application id of this build's files on the server.
inline constexpr int kvUpdateLinuxAppId = 101;
// Setting (program ini, section TkvAppParams::DefaultSection) that overrides it.
inline const QString kvsIniKeyUpdateAppId = QStringLiteral("UpdateAppId");
// The setting from `params` (the application's when none); a missing or non-positive
// value gives kvUpdateLinuxAppId.
int KvUpdateAppId(TkvAppParams* params = nullptr);

inline const QString kvsUpdateBadFolder = QStringLiteral("Для таблицы автообновления указан ошибочный путь '%s'.");
inline const QString kvsUpdateUnknownApp = QStringLiteral("Неизвестный идентификатор приложения");
inline const QString kvsUpdateBusy = QStringLiteral("В данный момент уже идёт загрузка обновлений.");
inline const QString kvsUpdateUnknownPacking = QStringLiteral("Неизвестный метод сжатия данных ");
inline const QString kvsUpdateInstallNotReady =
    QStringLiteral("Установку можно запустить только после успешной загрузки файлов");
inline const QString kvsUpdateFileFailed = QStringLiteral("Не удалось обновить файл ");
inline const QString kvsUpdateNoInstaller = QStringLiteral("Отсутствует программа установки обновлений.");
inline const QString kvsUpdateInstallerFailed = QStringLiteral("Не удалось запустить программу установки обновлений");
inline const QString kvsUpdateFileOpen = QStringLiteral("Ошибка открытия файла '%s':\r\n\r\n%s");
inline const QString kvsUpdateFolderReadOnly = QStringLiteral(
    "Папка программы '%s' недоступна для записи. Обновление пропущено: запустите программу от имени пользователя, "
    "которому разрешена запись в эту папку.");
inline const QString kvsUpdateNotBinary = QStringLiteral("Содержимое файла '%s' не является двоичными данными");
inline const QString kvsUpdateSaveFailed = QStringLiteral("Не удалось записать файл '%s':\r\n%s");

inline const QString sqlUpdateList = QStringLiteral(
    "SELECT id, filename, md5, description, pack_method, load_if_not_exists, path, tp FROM "
    "sh_systems.vw_kv_rudoded_client_binary WHERE tp=$VALUE$;");
inline const QString sqlUpdateContent =
    QStringLiteral("SELECT data, pack_method FROM sh_systems.vw_kv_rudoded_client_binary WHERE id='$ITEM_ID$';");
inline const QString sqlUpdateWrite = QStringLiteral("SELECT sh_systems.fn_sys_kv_binary_iu($VALUES$);");
inline const QString sqlUpdateDelete = QStringLiteral("SELECT sh_systems.fn_sys_kv_binary_d('$ITEM_ID$',$APP_ID$);");
inline const QString sqlvAppID = QStringLiteral("$APP_ID$");

// MD5 of a whole file as 32 lower-case hex digits; raises the open error of kvsUpdateFileOpen.
QString KvFileMD5(const QString& fileName);

class TkvAutoUpdate;

class TkvProgrammFile : public TkvDBItem {
public:
  explicit TkvProgrammFile(TCollection* collection = nullptr);

  QString FileName;
  QString Path;  // below the program folder, as the server has it ("Data\")
  QString Description;
  QString MD5;
  bool LoadIfNotExists = false;
  int32_t Tp = 1;
  // Set by CheckForUpdates for a row to download.
  bool Marked = false;
  // Publishing: the file to send; empty: the row's local file.
  QString SourceFileName;

  QString GetName() const override { return FileName; }
  QString GetDisplayName() const override { return FileName; }
  void ReadFields(TkvDataSet* dataSet) override;
  // "id", "filename", "md5", "description", "data", "pack_method", "load_if_not_exists",
  // "path", "tp"; MD5 is computed from the file and the data compressed at zlib's best level.
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;

  TkvAutoUpdate* Owner() const;
  // Relative name below the program folder ("Data/x.dat"); raises for one that leaves it.
  QString RelativeName() const;
};

class TkvAutoUpdate : public TkvTableTyped<TkvProgrammFile> {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvAutoUpdate(QObject* owner = nullptr);
  ~TkvAutoUpdate() override;

  TkvProgrammFile* File(int index) const { return static_cast<TkvProgrammFile*>(GetItem(index)); }

  int32_t AppId() const { return FAppId; }
  // A change clears the rows and rebuilds the list and delete statements.
  void SetAppId(int32_t id);
  // Ends with "/"; must exist. UpdateFolder follows it.
  const QString& Folder() const { return FFolder; }
  void SetFolder(const QString& folder);
  const QString& UpdateFolder() const { return FUpdateFolder; }
  // Folder + relative name / UpdateFolder + relative name.
  QString LocalFileName(const TkvProgrammFile* file) const;
  QString UpdateFileName(const TkvProgrammFile* file) const;

  bool CheckAfterLoad = true;
  // Pause between download passes (ms).
  int RetryPause = 3000;
  // The program the installer starts again; the running one when empty.
  QString ExecutablePath;
  // Process the installer waits for before it touches files: the running one when
  // negative, none when 0.
  qint64 InstallerWaitPid = -1;
  // May the update write into the folder? A probe file by default.
  std::function<bool(const QString& folder)> IsFolderWritable;
  std::function<void(int total, int done)> OnProgress;

  bool NeedsUpdate() const { return FNeedsUpdate; }
  bool Cancelled() const { return FCancelled; }
  bool Busy() const { return FBusy; }
  bool MustTerminate() const { return FMustTerminate; }
  int CheckState() const { return FCheckState; }
  int DownloadState() const { return FDownloadState; }
  const std::vector<TkvProgrammFile*>& Downloaded() const { return FDownloaded; }
  const std::vector<TkvProgrammFile*>& Failed() const { return FFailed; }
  const QString& ErrorText() const { return FErrorText; }

  void CheckForUpdates();
  // True when every row of the work list arrived (DownloadState 2).
  bool DownloadUpdates(bool onlyMarked);
  bool Install();
  // From any thread: stops a running download (the statement on its thread included).
  void Cancel();

  // Probe: a file can be made (and removed) in the folder.
  static bool CanWriteFolder(const QString& folder);

protected:
  void BeforeLoad() override;
  void AfterLoad() override;
  void ClearingItems(T_kv_DBCollection* items) override;

private:
  void CheckFolder() const;
  bool FolderWritable() const;
  // True when the row's copy is in UpdateFolder with the right digest.
  bool DownloadFile(TkvProgrammFile* file);
  void ForgetRow(TkvDBItem* row);
  QString InstallerPath() const;
  QString RunningExecutable() const;

  int32_t FAppId = -1;
  QString FFolder;
  QString FUpdateFolder;
  bool FNeedsUpdate = false;
  std::atomic<bool> FCancelled{false};
  std::atomic<bool> FBusy{false};
  std::atomic<TkvThreadId> FThreadId{0};
  bool FMustTerminate = false;
  int FCheckState = 0;
  int FDownloadState = 0;
  std::vector<TkvProgrammFile*> FDownloaded;
  std::vector<TkvProgrammFile*> FFailed;
  QString FErrorText;
  std::function<void(TkvDBItem*)> FOldRowRemoved;
};
