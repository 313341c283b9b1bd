// Load, save, server edit sessions, start, status and copy of a calculation: the order of
// the steps, the connection each one uses, and how the outcome reaches the main thread.
// The SQL itself is the model's (LoadData, SaveData, StartOnServer, ...).

#include "calc/kv_calcserver.h"

#include <QFile>
#include <QTextStream>

#include "calc/kv_calceditlog.h"
#include "calc/kv_calcloads.h"
#include "calc/kv_calcthread.h"
#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

namespace kv_calcserver_impl {

const QString sRepeatedLoad = QStringLiteral("Обнаружен повторный запуск загрузки расчёта");
const QString sNoCalcID = QStringLiteral("Не указан идентификатор расчёта.");
const QString sNoConnectionObject = QStringLiteral("Не установлен объект подключения.");
const QString sNoServerConnection = QStringLiteral("Не удалось подключиться к серверу.");
const QString sUnknownError = QStringLiteral("Неизвестная ошибка");
const QString sLoadCancelled = QStringLiteral("Загрузка расчёта отменена.");
const QString sReadOnly = QStringLiteral("Расчёт доступен только для чтения.");
const QString sCannotEdit = QStringLiteral("Невозможно переключить расчёт в режим редактирования.");

const QString sLoadCaption = QStringLiteral("Загрузка расчёта");
const QString sSaveCaption = QStringLiteral("Сохранение расчёта");
const QString sConnecting = QStringLiteral("Подключение к серверу");
const QString sBeginEditCaption = QStringLiteral("Запуск редактирования");
const QString sCancelEditCaption = QStringLiteral("Отмена редактирования");
const QString sBeginEditProgress = QStringLiteral("Инициализация редактирования");
const QString sCancelEditProgress = QStringLiteral("Отмена редактирования");

// The %s is filled by Format with the message kept in the operation's result, when the finishing
// step shows the error.
const QString sLoadError = QStringLiteral(
    "Во время загрузки расчёта произошла ошибка:\r\n%s\r\nОбратитесь в службу технической поддержки Vizedav.");
const QString sSaveError = QStringLiteral(
    "Во время сохранения расчёта произошла ошибка:\r\n%s\r\nОбратитесь в службу технической поддержки Vizedav.");
const QString sBeginEditError = QStringLiteral(
    "Во время запуска редактирования расчёта произошла ошибка:\r\n%s\r\nОбратитесь в службу технической "
    "поддержки Vizedav.");
const QString sCancelEditError = QStringLiteral(
    "Во время отмены редактирования расчёта произошла ошибка:\r\n%s\r\nОбратитесь в службу технической "
    "поддержки Vizedav.");

// Runs a finishing step on the main thread; a failure there must not reach the worker.
void RunFinishing(const std::function<void()>& step) {
  try {
    RunInMainThread(step);
  } catch (...) {
  }
}

QString MessageOf(const std::exception& e) { return ExceptionMessage(e); }

}  // namespace kv_calcserver_impl

// ---------------------------------------------------------------------------------------

TkvCalcHandleScope::TkvCalcHandleScope(TkvConnection* connection, const TkvDBCluster* ownerKey)
    : FConnection(connection), FOwnerKey(ownerKey) {
  if (!FConnection) throw Exception(kv_calcserver_impl::sNoConnectionObject);
  // Looked up before Open, so the scope knows whether the handle is its own. A nested scope with
  // the same owner key finds the outer one's handle and leaves it open when it ends.
  FOpened = FConnection->FindHandle(0, ownerKey) == nullptr;
  // Open is called in both cases, but its refusal raises only when no handle existed before; with
  // an existing handle the caller goes on with that one.
  if (!FConnection->Open(ownerKey) && FOpened) {
    FOpened = false;
    throw Exception(kv_calcserver_impl::sNoServerConnection);
  }
}

TkvCalcHandleScope::~TkvCalcHandleScope() {
  // Closes only what the constructor opened. The failure is swallowed because an exception leaving
  // a destructor ends the program.
  if (FOpened) {
    try {
      FConnection->Disconnect(FOwnerKey);
    } catch (...) {
    }
  }
}

TkvCalcSaveLogScope::TkvCalcSaveLogScope(TkvCalculation* calculation) {
  // The handler holds a plain pointer to the calculation, which must outlive the scope. The
  // replaced handler is kept and put back by the destructor, so scopes can nest; both ends must
  // run on the same thread.
  FPrevious = TkvConnection::SetThreadLogQuery(
      [calculation](TkvCustomQuery*, const QString& sql) { calculation->TraceSQL(sql); });
}

TkvCalcSaveLogScope::~TkvCalcSaveLogScope() { TkvConnection::SetThreadLogQuery(std::move(FPrevious)); }

// ---------------------------------------------------------------------------------------
// Load

void TkvCalculation::Load(bool inBackground) {
  using namespace kv_calcserver_impl;
  // The counter guards what the state alone cannot: LoadFinished sets the final state first and
  // lowers the counter last, so a handler told of an empty state cannot start another load inside
  // the one that is ending.
  if (FState != csEmpty || FLoadCounter > 0) throw Exception(sRepeatedLoad);
  FLoadCounter += 1;
  // A load refused before it started does not count: a later load must be possible.
  try {
    if (FID.isEmpty()) throw Exception(sNoCalcID);
    CheckConnection();
    PrepareLoad();
  } catch (...) {
    FLoadCounter -= 1;
    // PrepareLoad sets csLoading before it calls BeginLoad, so a failure in BeginLoad would
    // otherwise leave the state at loading with no load running.
    if (FState == csLoading) SetState(csEmpty);
    throw;
  }
  if (inBackground) {
    try {
      new TCalcThread(this, ctoLoad);
    } catch (const std::exception& e) {
      // No worker will call LoadFinished in this case, so it is called here to report the error,
      // restore the state and lower the counter. The caller of Load gets no exception.
      FLoadResult.Error = MessageOf(e);
      LoadFinished();
    }
  } else {
    DoLoad(false);
  }
}

void TkvCalculation::Reload(bool inBackground) { ResetAndLoad(inBackground, true); }

void TkvCalculation::ResetAndLoad(bool inBackground, bool dropCache) {
  // Set directly, without SetState, just to pass the state check in Load; the load counter still
  // refuses a second load. Unless the cache is dropped, DoLoad may serve the same calculation from
  // it again.
  FState = csEmpty;
  if (dropCache) DeleteCache();
  Load(inBackground);
}

void TkvCalculation::PrepareLoad() {
  try {
    FEditLog.reset();
    FLogEntry.reset();
    ClearData();
    if (FSharedFiles) FSharedFiles->Close();
    FCancelRequested = false;
    // Clears Done and Error of the previous load; a Done left true would make DoLoad skip the
    // server and report success.
    FLoadResult = TCalcOpResult();
    LoadCatalogues();
    SetState(csLoading);
    BeginLoad();
  } catch (const std::exception& e) {
    throw Exception(ExceptionMessage(e));
  }
}

// Runs on the load's worker, on the caller's thread for a foreground load, or on the save's thread
// for the reload after a save. In that last case alreadyConnected is true: the cache is passed
// over and the save's connection is used and left open for DoSave to close. Failures end up in
// FLoadResult, not with the caller.
void TkvCalculation::DoLoad(bool alreadyConnected) {
  using namespace kv_calcserver_impl;
  bool connected = false;
  try {
    if (!FConnection) throw Exception(sNoConnectionObject);
    // When LoadFromCache returns false the load goes on to the server; an exception from it fails
    // the load instead.
    if (!alreadyConnected && FUseCache && GetCache()) {
      // A calculation served from the cache is still watched while queued or running.
      if (LoadFromCache()) {
        WatchStatus(true);
        FLoadResult.Done = true;
      }
    }
    // the program or the calculation is going away: nothing for the server to do
    if (!FLoadResult.Done && (CalcLoadsEnded() || FCancelRequested)) throw Exception(sLoadCancelled);
    if (!FLoadResult.Done) {
      SetProgress(sLoadCaption, sConnecting);
      if (!alreadyConnected) {
        // Set before the attempt, so that Disconnect below also follows a Connect that failed.
        connected = true;
        if (!FConnection->Connect(false, 0, true, FCluster)) throw Exception(sNoServerConnection);
      }
      {
        TkvQuery query(nullptr, FConnection);
        LoadData(&query);
      }
      const int status = StatusValue();
      if (status == 1 || status == 7) WatchStatus(true);
      if (FUseCache && GetCache()) SaveToCache();
      // Set last: a failure in any step above, watching the status and writing the cache included,
      // is reported as a failed load.
      FLoadResult.Done = true;
    }
  } catch (const std::exception& e) {
    FLoadResult.Error = MessageOf(e);
  } catch (...) {
    FLoadResult.Error = sUnknownError;
  }
  if (connected) {
    try {
      FConnection->Disconnect(nullptr);
    } catch (...) {
    }
  }
  // Runs for success and failure alike, after the connection is released, since only LoadFinished
  // ends the loading state and lowers the counter.
  RunFinishing([this] { LoadFinished(); });
}

void TkvCalculation::LoadFinished() {
  TBusy busy(this);
  using namespace kv_calcserver_impl;
  const bool done = FLoadResult.Done;
  try {
    EndLoad(done);
    if (done) {
      FIsNew = false;
      // The state changes before the pending action and the control are called, so both find a
      // ready calculation.
      SetState(csReady);
      RunPendingAction(true);
      if (FControl) FControl->DataLoaded();
    } else {
      SetState(FLoadResult.State);
      // a load cut short by the program's end or by freeing the calculation has no one
      // left to tell: a box now would outlive the main window and hold the process
      if (!CalcLoadsEnded() && !FCancelRequested) ShowCalcError(sLoadCaption, Format(sLoadError, {FLoadResult.Error}));
      RunPendingAction(false);
    }
  } catch (...) {
  }
  // A step above may have failed before the state was set: never stay "loading".
  if (!done && FState == csLoading) SetStateNoNotify(FLoadResult.State);
  // Outside the try, so it is reached even when a step above failed. It balances the increment in
  // Load, or the one in SaveFinished for a reload: 0 to 1 there, back to 0 here.
  FLoadCounter -= 1;
}

// ---------------------------------------------------------------------------------------
// Save

void TkvCalculation::Save(bool inBackground) {
  using namespace kv_calcserver_impl;
  // A save in any other state, such as during a load or another save, is silently ignored. From
  // csSaving on, failures go through SaveFinished; the checks before it raise to the caller.
  if (FState != csReady) return;
  if (FID.isEmpty()) throw Exception(sNoCalcID);
  CheckConnection();
  FCancelRequested = false;
  FSaveResult = TCalcOpResult();
  // Remembers the state to return to if the save fails; after the check above it is csReady.
  FSaveResult.State = FState;
  SetState(csSaving);
  try {
    PrepareSave();
  } catch (const std::exception& e) {
    FSaveResult.Error = MessageOf(e);
    SaveFinished();
    return;
  } catch (...) {
    FSaveResult.Error = sUnknownError;
    SaveFinished();
    return;
  }
  if (inBackground) {
    try {
      new TCalcThread(this, ctoSave);
    } catch (const std::exception& e) {
      FSaveResult.Error = MessageOf(e);
      SaveFinished();
    }
  } else {
    DoSave();
  }
}

void TkvCalculation::TraceSQL(const QString& sql) {
  std::lock_guard<std::mutex> lock(FSaveLogLock);
  // The log exists only while DoSave runs; statements arriving at other times are dropped.
  if (FSaveLog) FSaveLog->append(sql);
}

void TkvCalculation::DoSave() {
  using namespace kv_calcserver_impl;
  {
    std::lock_guard<std::mutex> lock(FSaveLogLock);
    if (!FSaveLog) FSaveLog = std::make_unique<QStringList>();
  }
  try {
    // Done before anything is written, so a later load does not take the old data from the cache.
    // A failure here does not stop the save.
    DeleteCache();
  } catch (...) {
  }
  bool connected = false;
  try {
    if (!FConnection) throw Exception(sNoConnectionObject);
    SetProgress(sSaveCaption, sConnecting);
    connected = true;
    if (!FConnection->Connect(false, 0, false, nullptr)) throw Exception(sNoServerConnection);
    // Declared before the query and so destroyed after it, and it stays in place through the
    // rollback and the reload below: what they report on this thread goes to the save log too.
    TkvCalcSaveLogScope trace(this);
    TkvQuery query(nullptr, FConnection);
    try {
      {
        // The lock covers only this block. SaveData's statements reach TraceSQL, which takes the
        // same non-recursive mutex, so holding it across SaveData would deadlock; for the same
        // reason WriteSaveLogHeader must not call TraceSQL.
        std::lock_guard<std::mutex> lock(FSaveLogLock);
        FSaveLog->append(QStringLiteral("Save calc data"));
        WriteSaveLogHeader(*FSaveLog);
        FSaveLog->append(QString());
      }
      SaveData(&query);
    } catch (...) {
      // The model's writes are one transaction: never leave it open on the handle.
      try {
        TPGHandle* handle = FConnection->FindHandle(0, nullptr);
        // Rolls back only when a transaction is still open, as SaveData may have failed before
        // starting one or after ending it. A failing rollback is swallowed so that the original
        // error is the one rethrown.
        if (handle && handle->InTransaction) query.Rollback();
      } catch (...) {
      }
      throw;
    }
    // From here on the save counts as successful: a later exception is written to the log but no
    // longer becomes the save's error.
    FSaveResult.Done = true;
    RunFinishing([this] { SaveFinished(); });
    // Must follow SaveFinished, which clears the old data through PrepareLoad and counts the load
    // that LoadFinished will count down.
    if (FReloadAfterSave) DoLoad(true);
  } catch (const std::exception& e) {
    const QString message = MessageOf(e);
    TraceSQL(QStringLiteral("\r\nException: ") + message);
    if (!FSaveResult.Done) FSaveResult.Error = message;
  } catch (...) {
    TraceSQL(QStringLiteral("\r\nException: Unknown"));
    if (!FSaveResult.Done) FSaveResult.Error = sUnknownError;
  }
  if (connected) {
    try {
      FConnection->Disconnect(nullptr);
    } catch (...) {
    }
  }
  std::unique_ptr<QStringList> log;
  {
    std::lock_guard<std::mutex> lock(FSaveLogLock);
    // Taken out under the lock, so the file is written without holding it and later TraceSQL calls
    // find no log.
    log = std::move(FSaveLog);
  }
  if (log) {
    try {
      WriteSaveLogFooter(*log);
    } catch (...) {
    }
  }
  // The failure path reports only after the connection is released and the log written. Success
  // has already reported above, so SaveFinished runs once for each DoSave.
  if (!FSaveResult.Done) RunFinishing([this] { SaveFinished(); });
}

void TkvCalculation::WriteSaveLogFooter(QStringList& log) {
  TkvCalcTypeInfo info;
  GetFileType(info);
  // The file name is built from the model's type key, and the whole collected log is written at
  // once.
  KvWriteSaveLogFile(KvApplication()->MakeLogFileName(info.Key, QString()), log);
}

void TkvCalculation::SaveFinished() {
  TBusy busy(this);
  using namespace kv_calcserver_impl;
  try {
    if (FSaveResult.Done) {
      FIsNew = false;
      EndEdit();
      if (FReloadAfterSave) {
        // The reload on the save's thread ends with LoadFinished, which counts it down.
        FLoadCounter += 1;
        // Clears the model's data, so with a reload AfterSave and the cnSaved handlers below run
        // on an emptied calculation in the loading state.
        PrepareLoad();
        SetState(csLoading);
      } else {
        SetState(csReady);
      }
      AfterSave();
      Notify(cnSaved, nullptr);
    } else {
      SetState(FSaveResult.State);
      ShowCalcError(sSaveCaption, Format(sSaveError, {FSaveResult.Error}));
    }
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------
// Edit mode and the server edit session

void TkvCalculation::BeginEdit() {
  using namespace kv_calcserver_impl;
  if (FEditing) return;
  if (FReadOnly) throw Exception(sReadOnly);
  if (!CanBeginEdit()) throw Exception(sCannotEdit);
  // Switched on before the server session or the edit log is opened; the handler below switches it
  // off again if either fails.
  SetEditMode(true);
  try {
    if (FHasEditSession) {
      CheckConnection();
      FEditResult = TCalcOpResult();
      FEditResult.State = FState;
      SetState(csBeginEditing);
      new TCalcThread(this, ctoBeginEditOnServer);
    }
    if (FIsLocal) OpenEditLogEntry();
  } catch (const std::exception& e) {
    // With a worker running, BeginEditFinished restores the state, so it is touched here only when
    // no thread was started. If OpenEditLogEntry fails after the thread has started, only the edit
    // mode is undone here.
    if (FState == csBeginEditing && !Thread()) SetState(FEditResult.State);
    SetEditMode(false);
    throw Exception(ExceptionMessage(e));
  }
}

void TkvCalculation::EndEdit() { SetEditMode(false); }

void TkvCalculation::CancelEdit() {
  TBusy busy(this);
  SetEditMode(false);
  Notify(cnEditCancelled, nullptr);
  if (FIsLocal) CloseEditLogEntry(false);
  // With a cancel session the server does the undoing and no reload is started here. Otherwise the
  // edits are dropped by reading the calculation again, from its file or the server; a new one has
  // nothing to read.
  if (FHasCancelSession) {
    CheckConnection();
    FEditResult = TCalcOpResult();
    FEditResult.State = FState;
    SetState(csCancelEditing);
    try {
      new TCalcThread(this, ctoCancelEditOnServer);
    } catch (...) {
      // No worker will restore the state, so it is put back before the error goes to the caller.
      // The edit mode stays off.
      SetState(FEditResult.State);
      throw;
    }
  } else if (!FIsNew) {
    if (FIsLocal)
      ReloadFromFile();
    else
      Reload(true);
  }
}

void TkvCalculation::DoEditOnServer(int operation) {
  using namespace kv_calcserver_impl;
  try {
    SetProgressText(sConnecting);
    if (!FConnection) throw Exception(sNoConnectionObject);
    // Lives only inside the try, so a handle it opened is closed before the finishing step runs on
    // the main thread.
    TkvCalcHandleScope handle(FConnection, nullptr);
    TkvQuery query(nullptr, FConnection);
    if (operation == ctoBeginEditOnServer) {
      SetProgressText(sBeginEditProgress);
      BeginEditOnServer(&query);
    } else {
      SetProgressText(sCancelEditProgress);
      CancelEditOnServer(&query);
    }
    FEditResult.Done = true;
  } catch (const std::exception& e) {
    FEditResult.Error = MessageOf(e);
  } catch (...) {
    FEditResult.Error = sUnknownError;
  }
  // The finishing step runs on failure too, because it is what takes the calculation out of
  // csBeginEditing or csCancelEditing.
  if (operation == ctoBeginEditOnServer)
    RunFinishing([this] { BeginEditFinished(); });
  else
    RunFinishing([this] { CancelEditFinished(); });
}

void TkvCalculation::BeginEditFinished() {
  TBusy busy(this);
  using namespace kv_calcserver_impl;
  try {
    // Restored before CancelEdit, which records the current state as the one to return to;
    // otherwise the calculation would come back to csBeginEditing.
    SetState(FEditResult.State);
    if (FEditResult.Done) {
      if (FControl) FControl->DataLoaded();
    } else {
      // Shown before CancelEdit, which may reset FEditResult and with it the error text.
      ShowCalcError(sBeginEditCaption, Format(sBeginEditError, {FEditResult.Error}));
      CancelEdit();
    }
  } catch (...) {
  }
}

void TkvCalculation::CancelEditFinished() {
  TBusy busy(this);
  using namespace kv_calcserver_impl;
  try {
    SetState(FEditResult.State);
    // The control is told whether or not the server cancelled, since the edit mode has been off
    // since CancelEdit.
    if (FControl) FControl->DataLoaded();
    if (!FEditResult.Done) ShowCalcError(sCancelEditCaption, Format(sCancelEditError, {FEditResult.Error}));
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------
// Start, status, copy

void TkvCalculation::StartCalculation() {
  TBusy busy(this);
  // Only a ready, unshared calculation with status 0 that is not being edited is started; any
  // other call returns without an error or a notification.
  if (FState != csReady || StatusValue() != 0 || FEditing || FIsShared) return;
  CheckConnection();
  TkvCalcHandleScope handle(FConnection, nullptr);
  TkvQuery query(nullptr, FConnection);
  StartOnServer(&query);
  Notify(cnStarted, nullptr);
  // A model that learnt the new status from its start call is watched from now on.
  try {
    // The start has already succeeded, so a failure to watch must not look like a failed start. A
    // direct status read in WatchStatus reuses the handle opened above.
    WatchStatus(true);
  } catch (...) {
  }
}

void TkvCalculation::RefreshStatus(TkvQuery* query) {
  // The query runs on the calling thread; only the notification goes to the main thread, and only
  // when the status changed.
  if (ReadStatus(query)) RunInMainThread([this] { NotifyStatusChanged(); });
}

// Returns true only for a changed status; a failed query, no answer and an equal value all give
// false and leave the stored status alone.
bool TkvCalculation::ReadStatus(TkvQuery* query) {
  int status = 0;
  bool answered = false;
  try {
    answered = QueryStatus(query, status);
  } catch (...) {
    return false;
  }
  if (!answered) return false;
  const kvInt stored = Status();
  // A null stored status counts as different from any answer: null then 0 is stored and reported,
  // 1 then 7 too, while 1 then 1 is not.
  if (!stored.IsNull() && stored.Value() == status) return false;
  SetStatus(kvInt(status));
  return true;
}

void TkvCalculation::NotifyStatusChanged() {
  if (!FDestroying) Notify(cnStatusChanged, nullptr);
}

void TkvCalculation::WatchStatus(bool useThread) {
  const int status = StatusValue();
  if (status != 1 && status != 7) return;
  if (useThread) {
    if (IkvCalcOwner* owner = GetOwnerLink()) {
      // The owner takes over the watching, so no connection is used here. Without an owner, or
      // with useThread false, the status is read once, at once, on the calling thread.
      owner->WatchCalcStatus(this);
      return;
    }
  }
  CheckConnection();
  TkvCalcHandleScope handle(FConnection, nullptr);
  TkvQuery query(nullptr, FConnection);
  RefreshStatus(&query);
}

bool TkvCalculation::CopyOnServer(const QString& targetFileTypeKey, const QString& newName) {
  TkvQuery query(nullptr, FConnection);
  TkvApplication* app = KvApplication();
  TkvDBFields* fields = query.Fields();
  // The common parameters are put on the query before the model's DoCopyOnServer gets it.
  fields->SetUUID(QStringLiteral("oper_id_user"), app->UserId());
  fields->SetInet(QStringLiteral("oper_ip"), app->ClientIP());
  fields->SetUUID(QStringLiteral("id"), FID);
  fields->SetUUID(QStringLiteral("id_parent"), FParentID);
  fields->SetUUID(QStringLiteral("new_name"), newName);
  const bool ok = DoCopyOnServer(&query, targetFileTypeKey, newName);
  // The new identifier is read from the same query, so DoCopyOnServer must leave its result there.
  // FID itself is not changed here; the handlers are told the new value.
  if (ok) NotifyIDChanged(query.GetString(QStringLiteral("id")));
  return ok;
}

void TkvCalculation::NotifyIDChanged(const QString& newId) {
  TCalcNotifyData data;
  data.Text = newId;
  // The data lives on the stack, so a handler must copy the text and not keep the pointer.
  Notify(cnIDChanged, &data);
}

// ---------------------------------------------------------------------------------------

void KvWriteSaveLogFile(const QString& fileName, const QStringList& log) {
  QFile file(fileName);
  // Truncate replaces an earlier file of the same name. Without the Text flag the line ends go out
  // exactly as appended below.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw Exception(QStringLiteral("Не удалось создать файл \"%1\".").arg(fileName));
  // Collected first and written in one call, so one comparison of sizes detects a short write.
  // Each line gets its own ending: "a" and "b" give 6 bytes, and an empty log gives an empty file.
  QByteArray bytes;
  for (const QString& line : log) {
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  if (file.write(bytes) != bytes.size())
    throw Exception(QStringLiteral("Не удалось записать файл \"%1\".").arg(fileName));
}
