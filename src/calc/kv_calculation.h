#pragma once
// The client object of one calculation of the newer models, the thread that carries its
// background operations, the action run after a load, and the records it exchanges.
//
// Which unit defines what (all members are declared here):
//   kv_calculation.cpp  construction, destruction, binding, state, content, edit-log periods
//   kv_calcthread.h/.cpp  TCalcThread, TkvCalcAction, running the pending action
//   kv_calceditlog.h    TkvFileEditLog, TkvFileEditLogItem
//   kv_calcstatus.h     GetCalcStatusText, the event types
//   kv_calcserver.cpp   load, save, edit sessions, start, status, copy, save log
//   kv_calccache.cpp    cache stream and entries, the local calculation file hooks
//   kv_calcclipboard.cpp  CreateSnapshotTable, Snapshots
// Reports and sharing tables come with their own units (GetReports, GetSharedFiles).
//
// Destruction: a derived model's data are gone before ~TkvCalculation runs, so the steps that
// may call back into the model (notification 0, waiting for the thread, leaving the
// collection) run in BeforeDestruction(). Free a calculation with TkvCalculation::Free (or
// call BeforeDestruction() first); an owner that deletes its children must do the same.
// Free called from a handler the calculation is still calling (the editor, the events, the
// collection's handlers, the pending action), or inside a hand-off of its own thread (which
// is blocked there, so it cannot be waited for), frees the calculation on a later turn of
// the event loop instead, once that call has returned.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/kv_nullable.h"

class QIODevice;
class T_kv_Cache;
class TkvConnection;
struct TkvDBCluster;
class TkvErrorList;
class TkvQuery;
class TkvTable;
class TkvReportTable;
class T_kv_FileSharedTable;
class TkvCalcDataSnapShotTable;
class TkvCalcFile;
class TkvReport;
class TkvCalcCollection;
class TkvCalculation;
class TkvFileEditLog;
struct TkvFileEditLogItem;
class TCalcThread;
class TkvCalcAction;

// Operation states of the client object (field State).
enum : int {
  csEmpty = 0,
  csLoading = 1,
  csSaving = 2,
  csBeginEditing = 3,
  csCancelEditing = 4,
  csReady = 5,
};

// Notification codes passed to TkvCalculation::Notify.
enum : int {
  cnDestroying = 0,
  cnStateChanged = 1,
  cnStatusChanged = 2,
  cnStarted = 3,
  cnSaved = 5,
  cnEditCancelled = 7,
  cnPlotChanged = 8,
  cnDataChanged = 9,
  cnIDChanged = 10,
  cnSavedToNewFile = 11,
};

// Operations of TCalcThread.
enum : int {
  ctoLoad = 1,
  ctoSave = 2,
  ctoBeginEditOnServer = 3,
  ctoCancelEditOnServer = 4,
};

// The new-status value a model sends when it starts a calculation.
extern const QString CALC_START;

// What GetFileType answers.
struct TkvCalcTypeInfo {
  int Code = 0;
  QString Key;        // "TF_CALC_FIELD"
  QString Name;       // display name
  QString Extension;  // ".krrtef"
};

// Data of a notification, passed by pointer (notification 10 carries the new id in Text).
struct TCalcNotifyData {
  int Number1 = 0;
  QString Text;
  int Number2 = 0;
};

// The server's change stamps of a calculation, compared as texts.
struct TCalcChangeDateTime {
  QString Calc;         // "time_change_calc"
  QString Results;      // "time_change_res"
  QString Reports;      // "time_change_report"
  QString SharedFiles;  // "time_change_shared_files"
  QString VideoResults; // "time_change_video_res"

  bool operator==(const TCalcChangeDateTime&) const = default;
};

// Outcome of a background operation, written on its thread, read by its finishing step.
struct TCalcOpResult {
  int State = 0;  // the state to return to on failure
  QString Error;
  bool Done = false;
};

// The editor that shows a calculation. Not reference counted; the calculation never frees it.
class IkvCalculationControl {
public:
  virtual ~IkvCalculationControl() = default;
  virtual TkvCalculation* GetCalculation() = 0;
  virtual void SetCalculation(TkvCalculation* calculation) = 0;
  virtual QObject* GetControl() = 0;
  virtual void Notify(int code) = 0;
  virtual void ClearView() = 0;
  virtual void DataLoaded() = 0;
  virtual void ShowProgress(const QString& caption, const QString& text) = 0;
  virtual void EditorShown() = 0;
  virtual void EditModeChanged(bool editing) = 0;
  virtual void SharedFilesChanged() = 0;
  virtual void StateChanged(int state) = 0;
};

// What a calculation needs of the collection that owns it (TkvCalcCollection implements it).
// A calculation created with such an owner calls CalcInserted from its constructor and
// CalcRemoved from BeforeDestruction, after its thread has ended.
class IkvCalcOwner {
public:
  virtual ~IkvCalcOwner() = default;
  virtual TkvCalcCollection* AsCollection() = 0;
  virtual void CalcInserted(TkvCalculation* calculation) = 0;
  // Leaves the status watch, the item list and the clipboard, then notification 0.
  virtual void CalcRemoved(TkvCalculation* calculation) = 0;
  virtual void DoNotify(TkvCalculation* calculation, int code, void* data) = 0;
  virtual void DoEditModeChanged(TkvCalculation* calculation) = 0;
  virtual void DoStateChanged(TkvCalculation* calculation) = 0;
  virtual T_kv_Cache* GetCache() const = 0;
  // TCalcStatusUpdater::Add of the collection's status thread; raises as Add does.
  virtual void WatchCalcStatus(TkvCalculation* calculation) = 0;
};

// Error dialogs of background operations go through this presenter (set at start-up; the
// widgets layer shows ShowErrorListCaption). Without one the message goes to the log.
using TCalcErrorPresenter = std::function<void(const QString& caption, const QString& text)>;
void SetCalcErrorPresenter(TCalcErrorPresenter presenter);
void ShowCalcError(const QString& caption, const QString& text);

class TkvCalculation : public QObject {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TkvCalculation* sender)>;

  explicit TkvCalculation(QObject* owner = nullptr);
  ~TkvCalculation() override;

  // Runs the destruction steps that must see the whole object; idempotent.
  void BeforeDestruction();
  // BeforeDestruction, then delete; deferred to a later turn of the event loop when called
  // from inside the calculation's own calls or its thread's hand-offs. Nothing for null.
  static void Free(TkvCalculation* calculation);

  // ---- 1..38: the overridable operations --------------------------------------------
  virtual void GetFileType(TkvCalcTypeInfo& info) = 0;
  virtual void AfterSave();
  virtual void EndLoad(bool success) {}
  virtual void EndReadFile(TkvCalcFile* file, bool success) {}
  virtual void EndWriteFile(TkvCalcFile* file) {}
  virtual void BeginLoad() {}
  virtual void BeginWriteFile(TkvCalcFile* file) {}
  virtual void BeginReadFile(TkvCalcFile* file) {}
  virtual void CancelEditOnServer(TkvQuery* query) {}
  virtual void CreateCalcFile(TkvCalcFile*& file) { file = nullptr; }
  virtual void ClearData() {}
  virtual void SetDefaults() {}
  virtual void AfterOpen() {}
  virtual bool DoCopyOnServer(TkvQuery* query, const QString& targetFileTypeKey, const QString& newName) { return false; }
  virtual void BeginEditOnServer(TkvQuery* query) {}
  virtual void WriteSaveLogHeader(QStringList& log);
  virtual void LoadData(TkvQuery* query) {}
  virtual bool LoadCacheData(QIODevice* stream) { return false; }
  virtual void PrepareData() {}
  virtual void SaveData(TkvQuery* query) {}
  // Run by Save on the main thread before the save's thread starts, for a model that must
  // settle its data where its drawing lives; a raise ends the save as failed, nothing sent.
  virtual void PrepareSave() {}
  virtual void WriteSaveLogFooter(QStringList& log);  // kv_calcserver.cpp
  virtual void StartOnServer(TkvQuery* query) {}
  virtual void SaveCacheData(QIODevice* stream) {}
  virtual void ConnectionChanged() {}
  virtual void DoEditModeChanged();
  virtual void LoadCatalogues() {}
  virtual void FillReportRequest(TkvReport* report) {}
  virtual bool QueryStatus(TkvQuery* query, int& status) { return false; }
  virtual bool CanBeginEdit();
  // The class of the report orders in Reports; null lets the report table use its own.
  virtual const QMetaObject* GetReportClass() { return nullptr; }
  virtual void GetStatusText(QString& text);
  virtual bool CopyOnServer(const QString& targetFileTypeKey, const QString& newName);  // kv_calcserver.cpp
  virtual bool LoadFromCacheFile(const QString& fileName);                             // kv_calccache.cpp
  virtual bool LoadFromCacheStream(QIODevice* stream);                                 // kv_calccache.cpp
  virtual void Notify(int code, void* data);
  virtual void SaveToCacheFile(const QString& fileName);  // kv_calccache.cpp
  virtual void SaveToCacheStream(QIODevice* stream);      // kv_calccache.cpp
  virtual bool HasData() { return false; }

  // ---- content (kv_calculation.cpp) ------------------------------------------------
  void Clear();
  void NewCalculation(bool asLocal, const QString& fileName);
  void NewOnServer() { NewCalculation(false, QString()); }
  void NewFromFile(const QString& fileName) { NewCalculation(false, fileName); }
  void NewLocal() { NewCalculation(true, QString()); }
  void MakeNew(bool asLocal);

  // ---- binding and state ------------------------------------------------------------
  IkvCalculationControl* Control() const { return FControl; }
  void SetControl(IkvCalculationControl* control);
  TkvConnection* Connection() const { return FConnection; }
  void SetConnection(TkvConnection* connection);
  int State() const { return FState; }
  void SetState(int state);
  bool Editing() const { return FEditing; }
  void SetEditMode(bool editing);
  void NotifyDataChanged() { Notify(cnDataChanged, nullptr); }
  void NotifyIDChanged(const QString& newId);  // kv_calcserver.cpp
  // Any thread; reaches the editor on the main thread.
  void SetProgress(const QString& caption, const QString& text);
  void SetProgressText(const QString& text) { SetProgress(QString(), text); }
  QString ProgressCaption() const;
  QString ProgressText() const;

  // ---- accessors ------------------------------------------------------------------------
  TkvCalcCollection* GetCollection() const;
  IkvCalcOwner* GetOwnerLink() const;
  T_kv_Cache* GetCache() const;
  void SetCache(T_kv_Cache* cache) { FCache = cache; }
  TkvReportTable* GetReports();             // defined with the report orders
  T_kv_FileSharedTable* GetSharedFiles();   // defined with the sharing records
  void CreateSnapshotTable();               // kv_calcclipboard.cpp
  TkvCalcDataSnapShotTable* Snapshots() const;  // kv_calcclipboard.cpp
  TkvErrorList* Errors() const { return FErrors.get(); }
  bool HasResults() const;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool flag) { FReadOnly = flag; }
  const QString& LocalFolder() const { return FLocalFolder; }
  void SetLocalFolder(const QString& path);
  void CheckConnection() const;
  void RequestCancel() { FCancelRequested = true; }
  bool CancelRequested() const { return FCancelRequested; }

  int AfterCalcMode() const { return FAfterCalcMode; }
  void SetAfterCalcMode(int mode) { FAfterCalcMode = mode; }
  QString GetAfterCalcModeText() const;
  void SetAfterCalcModeText(const QString& text);

  const QString& Name() const { return FName; }
  void SetName(const QString& name) { FName = name; }
  const QString& Description() const { return FDescription; }
  void SetDescription(const QString& text) { FDescription = text; }
  const QString& ID() const { return FID; }
  void SetID(const QString& id) { FID = id; }
  const QString& ParentID() const { return FParentID; }
  void SetParentID(const QString& id) { FParentID = id; }
  bool IsNew() const { return FIsNew; }
  void SetIsNew(bool flag) { FIsNew = flag; }
  bool IsLocal() const { return FIsLocal; }
  void SetIsLocal(bool flag) { FIsLocal = flag; }
  bool ReloadAfterSave() const { return FReloadAfterSave; }
  void SetReloadAfterSave(bool flag) { FReloadAfterSave = flag; }
  const TkvDBCluster* Cluster() const { return FCluster; }
  void SetCluster(const TkvDBCluster* cluster) { FCluster = cluster; }
  TCalcThread* Thread() const { return FThread.load(); }
  bool UseCache() const { return FUseCache; }
  void SetUseCache(bool flag) { FUseCache = flag; }
  bool IsShared() const { return FIsShared; }
  void SetIsShared(bool flag) { FIsShared = flag; }
  bool HasEditSession() const { return FHasEditSession; }
  void SetHasEditSession(bool flag) { FHasEditSession = flag; }
  bool HasCancelSession() const { return FHasCancelSession; }
  void SetHasCancelSession(bool flag) { FHasCancelSession = flag; }
  const QString& Path() const { return FPath; }
  void SetPath(const QString& path) { FPath = path; }
  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& name) { FFileName = name; }
  bool LoadResults() const { return FLoadResults; }
  void SetLoadResults(bool flag) { FLoadResults = flag; }
  int LoadCounter() const { return FLoadCounter; }
  const QString& TID() const { return FTID; }
  void SetTID(const QString& tid) { FTID = tid; }
  int CacheVersion() const { return FCacheVersion; }
  void SetCacheVersion(int version) { FCacheVersion = version; }
  const TCalcChangeDateTime& Stamps() const { return FStamps; }
  void SetStamps(const TCalcChangeDateTime& stamps) { FStamps = stamps; }

  // Written by the status thread, read anywhere.
  kvInt Status() const;
  int StatusValue() const;  // 0 when null
  void SetStatus(const kvInt& status);

  const TCalcOpResult& LoadResult() const { return FLoadResult; }
  const TCalcOpResult& SaveResult() const { return FSaveResult; }
  const TCalcOpResult& EditResult() const { return FEditResult; }

  TNotifyEvent OnEditModeChanged;
  TNotifyEvent OnSaved;

  // Owned; the running action replaces or frees itself through SetPendingAction.
  TkvCalcAction* PendingAction() const { return FPendingAction; }
  void SetPendingAction(TkvCalcAction* action);  // frees the previous one

  // ---- server operations (kv_calcserver.cpp) ------------------------------------------
  void Load(bool inBackground);
  void Reload(bool inBackground);
  void ResetAndLoad(bool inBackground, bool dropCache);
  void Save(bool inBackground);
  void BeginEdit();
  void EndEdit();
  void CancelEdit();
  void StartCalculation();
  // ReadStatus, then notification 2 on the main thread when the status changed.
  void RefreshStatus(TkvQuery* query);
  // Asks the model for the server status and stores it; true when it changed. Any thread,
  // no hand-off.
  bool ReadStatus(TkvQuery* query);
  // Notification 2, unless the calculation is already going away. Main thread.
  void NotifyStatusChanged();
  void WatchStatus(bool useThread);

  // ---- cache and local file (kv_calccache.cpp) ---------------------------------------
  void SaveToCache();
  bool LoadFromCache();
  void DeleteCache();
  void SaveCacheEntry(const QString& name, const QString& stamp, QIODevice* stream);
  std::unique_ptr<QIODevice> LoadCacheEntry(const QString& name, const QString& stamp);
  TkvCalcFile* NewCalcFile();  // caller frees
  void SaveToFile(const QString& path, bool endEdit);
  void LoadFromFile(const QString& path);
  void ReloadFromFile();
  void StartReadFile(TkvCalcFile* file);
  void FinishReadFile(TkvCalcFile* file, bool ok);
  void StartWriteFile(TkvCalcFile* file);
  void FinishWriteFile(TkvCalcFile* file);

  // ---- edit log (kv_calculation.cpp) -----------------------------------------------------
  TkvFileEditLog* EditLog() const { return FEditLog.get(); }
  TkvFileEditLogItem* LogEntry() const { return FLogEntry.get(); }
  void ResetEditLog();
  void OpenEditLogEntry();
  void CloseEditLogEntry(bool keep);
  void LogSave();
  // Fills the log's origin (workstation, user, source id, own file type).
  void SetEditLogSource(const QString& sourceCalcId);

  // ---- run by the thread and its finishing steps (kv_calcserver.cpp) --------------------------
  void PrepareLoad();
  void DoLoad(bool alreadyConnected);
  void LoadFinished();
  void DoSave();
  void SaveFinished();
  void DoEditOnServer(int operation);
  void BeginEditFinished();
  void CancelEditFinished();
  // Adds a statement to the running save's log (the save thread's statement hook).
  void TraceSQL(const QString& sql);
  // Runs the pending action after a load (kv_calcthread.cpp); main thread.
  void RunPendingAction(bool loaded);

protected:
  void SetStateNoNotify(int state) { FState = state; }

  // The fields the operation units work on.
  int FAfterCalcMode = 0;
  QString FName;
  QString FDescription;
  int FState = csEmpty;
  QString FID;
  QString FParentID;
  bool FIsNew = true;
  bool FIsLocal = false;
  bool FReloadAfterSave = false;
  IkvCalculationControl* FControl = nullptr;
  TkvConnection* FConnection = nullptr;
  const TkvDBCluster* FCluster = nullptr;
  std::atomic<bool> FCancelRequested{false};
  std::atomic<TCalcThread*> FThread{nullptr};
  bool FReadOnly = false;
  bool FEditing = false;
  bool FUseCache = false;
  std::unique_ptr<TkvErrorList> FErrors;
  TkvTable* FReports = nullptr;      // child object
  TCalcOpResult FLoadResult;
  TCalcOpResult FSaveResult;
  TCalcChangeDateTime FStamps;
  T_kv_Cache* FCache = nullptr;
  bool FIsShared = false;
  TkvTable* FSharedFiles = nullptr;  // child object
  // Makes a table of the calculation on first use into `slot`; whoever frees it, the
  // calculation forgets it.
  template <class T>
  T* OwnedTable(TkvTable*& slot) {
    if (!slot) {
      auto* table = new T(this);
      table->AfterConstruction();
      connect(table, &QObject::destroyed, this, [table, &slot] {
        if (slot == table) slot = nullptr;
      });
      slot = table;
    }
    return static_cast<T*>(slot);
  }
  TCalcOpResult FEditResult;
  bool FHasEditSession = false;
  bool FHasCancelSession = false;
  std::unique_ptr<QStringList> FSaveLog;
  std::mutex FSaveLogLock;
  QString FPath;
  QString FLocalFolder;
  QString FFileName;
  bool FLoadResults = true;
  int FLoadCounter = 0;
  std::unique_ptr<TkvFileEditLog> FEditLog;
  std::unique_ptr<TkvFileEditLogItem> FLogEntry;
  TkvCalcAction* FPendingAction = nullptr;
  TkvTable* FSnapshots = nullptr;    // child object
  QString FTID;
  int FCacheVersion = 1;

private:
  friend class TCalcThread;
  friend class TkvCalcCollection;
  friend class TCalcStatusUpdater;
  friend struct TkvCalculationAccess;  // for helper code of the operation units

  void ShowProgressInEditor(const QString& caption, const QString& text);

  // Status in one word so a reader never sees a half-written value.
  static constexpr int64_t StatusNull = INT64_MIN;
  std::atomic<int64_t> FStatus{0};
  mutable std::mutex FProgressLock;
  QString FProgressCaption;
  QString FProgressText;
  // Marks a call that reaches handlers and goes on with the calculation afterwards.
  class TBusy {
  public:
    explicit TBusy(TkvCalculation* calculation) : FCalc(calculation) { ++FCalc->FBusy; }
    ~TBusy() { --FCalc->FBusy; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

  private:
    TkvCalculation* FCalc;
  };
  // A free now would pull the object from under one of its own calls, or wait for our own
  // thread blocked in the hand-off that calls it.
  bool FreeMustWait() const;
  // Free on a later turn of the event loop (once).
  void FreeLater(int delayMs);

  bool FDestroying = false;
  bool FFreeDeferred = false;
  std::atomic<int> FBusy{0};
  bool FLeftOwner = false;  // CalcRemoved ran: no more calls into the owner
  std::thread::id FThreadId;  // of the last TCalcThread; main thread only
  TkvCalcAction* FRunningAction = nullptr;
};
