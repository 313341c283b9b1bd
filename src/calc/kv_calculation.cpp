/*
 * Holds the life cycle and shared state of a calculation: creation, clearing, deferred deletion,
 * status, progress, and links to its owner, its control and its edit log. State changes are stored
 * first and then passed on to the control and the owner, inside a TBusy scope that makes Free
 * postpone deletion. Destruction first stops the background thread, then detaches the control, and
 * leaves the owner last. Status and progress can be read from other threads, through an atomic and
 * a lock.
 */
#include "calc/kv_calculation.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>

#include <atomic>

#include "calc/kv_calceditlog.h"
#include "calc/kv_calcloads.h"
#include "calc/kv_calcfile.h"
#include "calc/kv_calcstatus.h"
#include "calc/kv_calcthread.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "core/kv_mainthread.h"
#include "core/kv_textutils.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

const QString CALC_START = QStringLiteral("CALC_START");

namespace kv_calculation_impl {

// The lock and the presenter are function-local statics, created on first use, so they work even
// when called during the start-up of other static objects.
std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
TCalcErrorPresenter& Presenter() {
  static TCalcErrorPresenter presenter;
  return presenter;
}

TDateTime NowLocal() { return NowAsDateTime(); }


}  // namespace kv_calculation_impl

void SetCalcErrorPresenter(TCalcErrorPresenter presenter) {
  std::lock_guard<std::mutex> guard(kv_calculation_impl::HookLock());
  kv_calculation_impl::Presenter() = std::move(presenter);
}

namespace {
std::atomic<bool> gCalcLoadsEnded{false};
}  // namespace

void EndCalcLoads(bool ended) { gCalcLoadsEnded = ended; }

bool CalcLoadsEnded() { return gCalcLoadsEnded; }

void ShowCalcError(const QString& caption, const QString& text) {
  TCalcErrorPresenter presenter;
  {
    // The presenter is copied under the lock and called after its release. A presenter that shows
    // a dialog thus does not block other threads, and it may itself call SetCalcErrorPresenter
    // without a deadlock.
    std::lock_guard<std::mutex> guard(kv_calculation_impl::HookLock());
    presenter = kv_calculation_impl::Presenter();
  }
  if (presenter)
    presenter(caption, text);
  else
    qWarning().noquote() << caption << ":" << text;
}

// ---- construction and destruction ------------------------------------------------------

TkvCalculation::TkvCalculation(QObject* owner) : QObject(owner), FErrors(std::make_unique<TkvErrorList>()) {
  // The owner is called from the base constructor, when the derived part does not exist yet, so
  // virtual calls made from CalcInserted reach only this class's versions.
  if (IkvCalcOwner* link = GetOwnerLink())
    link->CalcInserted(this);
}

void TkvCalculation::BeforeDestruction() {
  // Free calls this method and the destructor calls it again; the flag turns the second call into
  // a no-op.
  if (FDestroying)
    return;
  FDestroying = true;
  try {
    Notify(cnDestroying, nullptr);
  } catch (...) {
    // going away regardless
  }
  if (FThread.load()) {
    // The cancel request is set before the wait so that the running operation can notice it. A
    // wait that did not serve hand-offs would deadlock, because the thread itself waits for the
    // main thread.
    FCancelRequested = true;
    // the thread's finishing step runs on the main thread while we wait here
    WaitServing([this] { return FThread.load() == nullptr; });
  }
  SetControl(nullptr);
  if (IkvCalcOwner* link = GetOwnerLink()) {
    // Set before the call, so that anything CalcRemoved triggers gets no owner link and does not
    // call back into the owner.
    FLeftOwner = true;
    link->CalcRemoved(this);
  }
  FLeftOwner = true;
}

void TkvCalculation::Free(TkvCalculation* calculation) {
  if (!calculation)
    return;
  // Deletion is put off while a method of the object is still on the stack; otherwise that method
  // would return into freed memory.
  if (calculation->FreeMustWait()) {
    calculation->FreeLater(0);
    return;
  }
  calculation->BeforeDestruction();
  delete calculation;
}

bool TkvCalculation::FreeMustWait() const {
  // Two cases must wait: a TBusy scope is open, or this call comes from within the hand-off of the
  // calculation's own thread. In the second case BeforeDestruction would wait for a thread that is
  // itself waiting for this call to return.
  return FBusy.load() > 0 || (FThread.load() != nullptr && ServingHandOffOf(FThreadId));
}

void TkvCalculation::FreeLater(int delayMs) {
  // One scheduled attempt is enough, so repeated Free calls do not queue a second deletion.
  if (FFreeDeferred)
    return;
  FFreeDeferred = true;
  QPointer<TkvCalculation> self(this);
  RunInMainThreadLater(
      [self] {
        if (!self)
          return;  // its owner freed it meanwhile
        // Cleared before the new check, because FreeLater returns at once while the flag is set
        // and the retry would be lost.
        self->FFreeDeferred = false;
        if (self->FreeMustWait())
          self->FreeLater(10);  // a modal loop inside one of those calls: look again shortly
        else
          Free(self.data());
      },
      delayMs);
}

TkvCalculation::~TkvCalculation() {
  // Reached without BeforeDestruction only when the owner deleted the object directly;
  // the model's part is gone by now, so only the base's steps can still run.
  BeforeDestruction();
  FErrors.reset();
  FSaveLog.reset();
  FLogEntry.reset();
  FEditLog.reset();
  delete FSnapshots;
  FSnapshots = nullptr;
  delete FPendingAction;
  FPendingAction = nullptr;
}

// ---- content -------------------------------------------------------------------------------

void TkvCalculation::Clear() {
  TBusy busy(this);
  try {
    FAfterCalcMode = 0;
    ClearData();
    FDescription.clear();
    FName.clear();
    FEditLog.reset();
    FLogEntry.reset();
    // Views are told after the content is gone, so they redraw from the empty data. The ID and the
    // state are left as they were.
    if (FControl)
      FControl->DataLoaded();
    if (IkvCalcOwner* link = GetOwnerLink())
      link->DoStateChanged(this);
  } catch (...) {
    // Any failure leaves as an Exception carrying only the message text; its original type is lost
    // to the caller.
    throw Exception(ExceptionMessage(std::current_exception()));
  }
}

void TkvCalculation::NewCalculation(bool asLocal, const QString& fileName) {
  TBusy busy(this);
  try {
    Clear();
    // Catalogues are loaded after the clearing and before the file is read.
    LoadCatalogues();
    bool fromFile = false;
    if (!fileName.isEmpty()) {
      std::unique_ptr<TkvCalcFile> file(NewCalcFile());
      file->SetNewFromFile(true);
      file->LoadFromFile(fileName);
      file.reset();
      fromFile = true;
    } else if (asLocal) {
      ResetEditLog();
      // A calculation made from nothing has no source, hence the empty ID; MakeNew passes the ID
      // of the calculation it came from.
      SetEditLogSource(QString());
    }
    // The identity is set after the file was read, so the new ID and status 0 replace whatever the
    // file brought. SetDefaults follows and can rely on them.
    FIsNew = true;
    FIsLocal = asLocal;
    FID = NewGUIDText();
    SetStatus(kvInt(0));
    SetDefaults();
    if (fromFile) {
      PrepareData();
      AfterOpen();
    }
    // The state is assigned directly because SetState returns early on an equal value. The control
    // is thus told even if the calculation was already ready; the owner's DoStateChanged came
    // earlier, from Clear.
    FState = csReady;
    if (FControl) {
      FControl->StateChanged(csReady);
      FControl->DataLoaded();
    }
  } catch (...) {
    // The text is taken before the clean-up, whose own failure is swallowed. The state becomes
    // csEmpty before Clear, so the owner sees the empty state when Clear notifies it.
    const QString message = ExceptionMessage(std::current_exception());
    FState = csEmpty;
    try {
      Clear();
    } catch (...) {
      // the first failure is the one to report
    }
    throw Exception(message);
  }
}

void TkvCalculation::MakeNew(bool asLocal) {
  if (asLocal) {
    ResetEditLog();
    // Must come before the new ID is assigned, since the log has to name the calculation this one
    // was derived from.
    SetEditLogSource(FID);
  }
  FIsNew = true;
  FID = NewGUIDText();
  SetStatus(kvInt(0));
  FIsLocal = asLocal;
  FFileName.clear();
  FLoadResults = true;
  PrepareData();
}

// ---- binding and state --------------------------------------------------------------------

void TkvCalculation::SetControl(IkvCalculationControl* control) {
  if (control == FControl)
    return;
  IkvCalculationControl* previous = FControl;
  // Stored before either control is called, so a control that answers with SetControl for the same
  // pointer meets the early return.
  FControl = control;
  if (previous)
    previous->SetCalculation(nullptr);
  // The check ends the mutual calls: a control already bound to this calculation is not bound
  // again.
  if (control && control->GetCalculation() != this)
    control->SetCalculation(this);
}

void TkvCalculation::SetConnection(TkvConnection* connection) {
  if (connection == FConnection)
    return;
  FConnection = connection;
  if (FSnapshots)
    FSnapshots->SetConnection(connection);
  ConnectionChanged();
}

void TkvCalculation::SetState(int state) {
  if (state == FState)
    return;
  TBusy busy(this);
  // The new value is in place before anyone is told, so a listener reading the state sees it. The
  // control's StateChanged comes first, then Notify to owner and control, then the owner's
  // DoStateChanged.
  FState = state;
  if (FControl)
    FControl->StateChanged(state);
  Notify(cnStateChanged, nullptr);
  if (IkvCalcOwner* link = GetOwnerLink())
    link->DoStateChanged(this);
}

void TkvCalculation::SetEditMode(bool editing) {
  if (editing == FEditing)
    return;
  TBusy busy(this);
  FEditing = editing;
  if (FControl)
    FControl->EditModeChanged(editing);
  DoEditModeChanged();
  if (IkvCalcOwner* link = GetOwnerLink())
    link->DoEditModeChanged(this);
}

void TkvCalculation::Notify(int code, void* data) {
  TBusy busy(this);
  if (IkvCalcOwner* link = GetOwnerLink())
    link->DoNotify(this, code, data);
  if (FControl)
    FControl->Notify(code);
}

void TkvCalculation::SetProgress(const QString& caption, const QString& text) {
  {
    std::lock_guard<std::mutex> guard(FProgressLock);
    // Progress is skipped only if both texts are unchanged, which spares a trip to the main
    // thread. The lock is released before that trip because ProgressCaption and ProgressText take
    // it too and could block the main thread.
    if (caption == FProgressCaption && text == FProgressText)
      return;
    FProgressCaption = caption;
    FProgressText = text;
  }
  RunInMainThread([this, caption, text] { ShowProgressInEditor(caption, text); });
}

void TkvCalculation::ShowProgressInEditor(const QString& caption, const QString& text) {
  TBusy busy(this);
  try {
    if (FControl)
      FControl->ShowProgress(caption, text);
  } catch (...) {
    // a broken progress view must not stop the operation
  }
}

QString TkvCalculation::ProgressCaption() const {
  std::lock_guard<std::mutex> guard(FProgressLock);
  return FProgressCaption;
}

QString TkvCalculation::ProgressText() const {
  std::lock_guard<std::mutex> guard(FProgressLock);
  return FProgressText;
}

// ---- accessors ---------------------------------------------------------------------------

IkvCalcOwner* TkvCalculation::GetOwnerLink() const {
  // The Qt parent may still be set after the calculation has left its owner, so the flag decides,
  // not parent().
  if (FLeftOwner)
    return nullptr;
  return dynamic_cast<IkvCalcOwner*>(parent());
}

TkvCalcCollection* TkvCalculation::GetCollection() const {
  IkvCalcOwner* link = GetOwnerLink();
  return link ? link->AsCollection() : nullptr;
}

T_kv_Cache* TkvCalculation::GetCache() const {
  // A cache of its own takes precedence over the owner's.
  if (FCache)
    return FCache;
  IkvCalcOwner* link = GetOwnerLink();
  return link ? link->GetCache() : nullptr;
}

bool TkvCalculation::HasResults() const {
  const int status = StatusValue();
  // Reaching the time limit (5) counts as having results, just like a normal finish (3). A null
  // status reads as 0 and gives false.
  return status == 3 || status == 5;
}

void TkvCalculation::SetLocalFolder(const QString& path) {
  if (path == FLocalFolder)
    return;
  // a folder ending in a backslash came from a file written on Windows and stays as it is
  FLocalFolder = path.endsWith(QLatin1Char('\\')) ? path : WithTrailingSlash(path);
}

void TkvCalculation::CheckConnection() const {
  if (!FConnection)
    throw Exception(QStringLiteral("Не установлен объект подключения."));
}

QString TkvCalculation::GetAfterCalcModeText() const {
  switch (FAfterCalcMode) {
    case 0: return QStringLiteral("NOTIFY");
    case 1: return QStringLiteral("FULL");
    case 2: return QStringLiteral("NOTHING");
    // An unknown mode gives an empty text, which SetAfterCalcModeText reads back as mode 0.
    default: return QString();
  }
}

void TkvCalculation::SetAfterCalcModeText(const QString& text) {
  if (text.isEmpty() || text.compare(QLatin1String("NOTIFY"), Qt::CaseInsensitive) == 0)
    FAfterCalcMode = 0;
  else if (text.compare(QLatin1String("FULL"), Qt::CaseInsensitive) == 0)
    FAfterCalcMode = 1;
  else if (text.compare(QLatin1String("NOTHING"), Qt::CaseInsensitive) == 0)
    FAfterCalcMode = 2;
  else
    throw Exception(QStringLiteral("Неизвестный статус действия после окончания расчёта - ") + text);
}

kvInt TkvCalculation::Status() const {
  // The atomic is loaded once, so the null test and the returned number belong to the same moment
  // even if another thread changes the status.
  const int64_t value = FStatus.load();
  return value == StatusNull ? kvInt() : kvInt(static_cast<int>(value));
}

int TkvCalculation::StatusValue() const {
  const int64_t value = FStatus.load();
  return value == StatusNull ? 0 : static_cast<int>(value);
}

void TkvCalculation::SetStatus(const kvInt& status) {
  FStatus.store(status.IsNull() ? StatusNull : int64_t(status.Value()));
}

void TkvCalculation::SetPendingAction(TkvCalcAction* action) {
  if (action == FPendingAction)
    return;
  TkvCalcAction* previous = FPendingAction;
  // The calculation owns its action: the new one is stored first and the old one deleted after.
  // Passing the current pointer again returns early, or the live action would be deleted.
  FPendingAction = action;
  // an action that replaces itself while it runs is freed once it returned
  if (previous != FRunningAction)
    delete previous;
}

// ---- the base's answers of the overridable operations ---------------------------------------

void TkvCalculation::AfterSave() {
  if (OnSaved)
    OnSaved(this);
}

void TkvCalculation::DoEditModeChanged() {
  if (OnEditModeChanged)
    OnEditModeChanged(this);
}

void TkvCalculation::WriteSaveLogHeader(QStringList& log) {
  TkvCalcTypeInfo info;
  GetFileType(info);
  log << QStringLiteral("FT: ") + info.Key << QStringLiteral("ID: ") + FID
      << QStringLiteral("IsNew: ") + BoolToText(FIsNew) << QStringLiteral("Name: ") + FName;
}

bool TkvCalculation::CanBeginEdit() {
  // A null status passes as 0, while a queued (1) or finished (3) calculation cannot be edited.
  return !FEditing && !FReadOnly && !FIsShared && StatusValue() == 0 && FState == csReady;
}

void TkvCalculation::GetStatusText(QString& text) {
  const kvInt status = Status();
  if (status.IsNull()) {
    text.clear();
    return;
  }
  TkvCalcTypeInfo info;
  GetFileType(info);
  text = GetCalcStatusText(info.Code, status.Value(), false);
}

// ---- edit-log periods ------------------------------------------------------------------------

void TkvCalculation::ResetEditLog() {
  // An existing log object is emptied and kept rather than replaced.
  if (FEditLog)
    FEditLog->Clear();
  else
    FEditLog = std::make_unique<TkvFileEditLog>();
}

void TkvCalculation::SetEditLogSource(const QString& sourceCalcId) {
  if (!FEditLog)
    FEditLog = std::make_unique<TkvFileEditLog>();
  TkvCalcTypeInfo info;
  GetFileType(info);
  // Without an application object the workstation stays empty instead of causing a failure.
  TkvApplication* app = KvApplicationIfExists();
  FEditLog->SourceWorkstation = app ? app->WorkstationId() : QString();
  FEditLog->SourceUser = KvCurrentUserId();
  FEditLog->SourceCalcId = sourceCalcId;
  FEditLog->SourceFileType = info.Code;
}

void TkvCalculation::OpenEditLogEntry() {
  if (!FLogEntry)
    FLogEntry = std::make_unique<TkvFileEditLogItem>();
  TkvCalcTypeInfo info;
  GetFileType(info);
  TkvApplication* app = KvApplicationIfExists();
  FLogEntry->FileType = info.Code;
  FLogEntry->User = KvCurrentUserId();
  FLogEntry->Workstation = app ? app->WorkstationId() : QString();
  // Opening again while an entry is open restarts that entry with a new start time. The end equals
  // the start until the entry is closed.
  FLogEntry->Start = kv_calculation_impl::NowLocal();
  FLogEntry->End = FLogEntry->Start;
}

void TkvCalculation::CloseEditLogEntry(bool keep) {
  if (!FLogEntry)
    return;
  // Keeping the entry moves it into the log, after which the reset below finds an empty pointer.
  // If keep is false or there is no log, that reset discards the entry.
  if (keep && FEditLog) {
    FLogEntry->End = kv_calculation_impl::NowLocal();
    FEditLog->AddEntry(std::move(FLogEntry));
  }
  FLogEntry.reset();
}

void TkvCalculation::LogSave() {
  // A missing or empty log is not sent.
  if (FEditLog && !FEditLog->IsEmpty())
    FEditLog->SendToServer(this);
}
